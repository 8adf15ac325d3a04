# Sourced by the test scripts that need real windows: an X server of the
# script's own (Xvfb) and a window manager (twm), since JUCE's windows need one
# to be mapped, both checked alive before the test runs.
#   start_x_session DIR   starts both (logs in DIR), exports DISPLAY; fails
#                         with the server's or the window manager's log
#   check_x_session       fails unless both still run
#   stop_x_session        ends both
x_server_pid=""
x_wm_pid=""
x_dir=""

# A process that has exited but not yet been reaped still answers kill -0.
x_alive() {
    [ -n "$1" ] && [ -r "/proc/$1/stat" ] && ! awk '{ exit ($3 == "Z") ? 0 : 1 }' "/proc/$1/stat"
}

start_x_session() {
    x_dir="$1"
    # A display number of its own, far from :0: with DISPLAY unset, JUCE falls
    # back to :0, so a server there would be picked up by the other test
    # processes running beside this one (and its end would kill them). The X
    # server's lock file makes the choice atomic: a taken number makes it exit,
    # a free one makes it write the number to descriptor 3 once it is ready.
    local display="" n pid
    for n in $(seq 140 199); do
        rm -f "$x_dir/display"
        Xvfb ":$n" -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$x_dir/display" 2>"$x_dir/xvfb.log" &
        pid=$!
        for _ in $(seq 100); do
            [ -s "$x_dir/display" ] && break
            x_alive "$pid" || break
            sleep 0.1
        done
        if [ -s "$x_dir/display" ]; then
            x_server_pid="$pid"
            display="$(head -n1 "$x_dir/display")"
            break
        fi
        kill "$pid" 2>/dev/null || true
    done
    if [ -z "$display" ]; then
        echo "the X server (Xvfb) did not start:"
        cat "$x_dir/xvfb.log"
        return 1
    fi
    export DISPLAY=":$display"

    # twm ends within moments when it cannot start (no fonts for its menus, no
    # display): watch it for a second before relying on it.
    HOME="$x_dir" twm >"$x_dir/twm.log" 2>&1 &
    x_wm_pid=$!
    for _ in $(seq 10); do
        sleep 0.1
        x_alive "$x_wm_pid" || break
    done
    check_x_session
}

check_x_session() {
    if ! x_alive "$x_server_pid"; then
        echo "the X server (Xvfb on $DISPLAY) is not running; its log:"
        cat "$x_dir/xvfb.log"
        return 1
    fi
    if ! x_alive "$x_wm_pid"; then
        echo "the window manager (twm on $DISPLAY) is not running; its log:"
        cat "$x_dir/twm.log"
        return 1
    fi
    echo "X server Xvfb and window manager twm running on $DISPLAY"
}

stop_x_session() {
    local pid
    for pid in "$x_wm_pid" "$x_server_pid"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    done
}
