# Sourced (after run_guard.sh) by the scripts that need real windows: an X
# server of the script's own (Xvfb) and a window manager (twm), since JUCE's
# windows need one to be mapped. Both end with the script (run_guard.sh).
#   start_x_session   starts both, checks both alive and says so, exports
#                     DISPLAY; fails with the server's or the manager's log
#   check_x_session   says whether both still run; fails unless they do
#                     (scripts call it again when a test fails, to tell a
#                     dead X session from a fault of the instrument)
#   stop_x_session    ends both before the script ends
x_server_pid=""
x_wm_pid=""

start_x_session() {
    # A display number of its own, far from :0: with DISPLAY unset, JUCE falls
    # back to :0, so a server there would be picked up by the other test
    # processes running beside this one (and its end would kill them). The X
    # server's lock file makes the choice atomic: a taken number makes it exit,
    # a free one makes it write the number to descriptor 3 once it is ready.
    local display="" n pid
    for n in $(seq 140 299); do
        rm -f "$work/display"
        Xvfb ":$n" -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
        pid=$!
        for _ in $(seq 100); do
            [ -s "$work/display" ] && break
            guard_alive "$pid" || break
            sleep 0.1
        done
        if [ -s "$work/display" ]; then
            x_server_pid="$pid"
            pids+=("$pid")
            display="$(head -n1 "$work/display")"
            break
        fi
        guard_end "$pid"
    done
    if [ -z "$display" ]; then
        echo "the X server (Xvfb) did not start on any display from :140 to :299; its log:"
        cat "$work/xvfb.log"
        return 1
    fi
    export DISPLAY=":$display"

    # twm ends within moments when it cannot start (without LANG=C it finds no
    # fonts for its menus): watch it for a second before relying on it.
    LANG=C HOME="$work" twm >"$work/twm.log" 2>&1 &
    x_wm_pid=$!
    pids+=("$x_wm_pid")
    for _ in $(seq 10); do
        sleep 0.1
        guard_alive "$x_wm_pid" || break
    done
    check_x_session

    # In a sanitizer build: the X libraries JUCE opens at run time (and closes
    # again at shutdown) keep allocations of their own for the life of the
    # display, which the leak checker reports from an unloaded module. Leaks of
    # the instrument's own code are checked by the tests that need no display.
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
}

check_x_session() {
    if ! guard_alive "$x_server_pid"; then
        echo "the X server (Xvfb on ${DISPLAY:-?}) is not running; its log:"
        cat "$work/xvfb.log"
        return 1
    fi
    if ! guard_alive "$x_wm_pid"; then
        echo "the window manager (twm on $DISPLAY) is not running; its log:"
        cat "$work/twm.log"
        return 1
    fi
    echo "X server Xvfb and window manager twm running on $DISPLAY"
}

stop_x_session() {
    local pid kept=()
    for pid in "$x_wm_pid" "$x_server_pid"; do
        [ -n "$pid" ] && guard_end "$pid"
    done
    for pid in "${pids[@]}"; do
        [ "$pid" != "$x_wm_pid" ] && [ "$pid" != "$x_server_pid" ] && kept+=("$pid")
    done
    pids=("${kept[@]}")
    x_wm_pid=""
    x_server_pid=""
    unset DISPLAY
}
