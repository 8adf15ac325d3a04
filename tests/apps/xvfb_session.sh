# Sourced by the scripts that need a real window: starts an X server of their
# own (Xvfb) and a window manager (twm), checks both are alive, and stops them
# on exit. Sets DISPLAY, $work (a scratch folder removed on exit) and
# $twm_pid; `session_pids+=(pid)` adds a process to stop on exit.
#     source xvfb_session.sh FIRST_DISPLAY_NUMBER
work="$(mktemp -d)"
session_pids=()
session_cleanup() {
    for pid in "${session_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap session_cleanup EXIT

# A display number of its own, far from :0 (with DISPLAY unset JUCE falls back
# to :0, so a server there would be picked up by tests running beside this
# one). The X server's lock file makes the choice atomic: a taken number makes
# it exit, a free one makes it write the number to descriptor 3 once ready.
first_display="${1:-200}"
display=""
for n in $(seq "$first_display" $((first_display + 59))); do
    rm -f "$work/display"
    Xvfb ":$n" -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    pid=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -s "$work/display" ]; then
        session_pids+=("$pid")
        display="$(head -n1 "$work/display")"
        break
    fi
    kill "$pid" 2>/dev/null || true
done
if [ -z "$display" ]; then
    echo "Xvfb did not start:"
    cat "$work/xvfb.log"
    exit 1
fi
export DISPLAY=":$display"

# twm ends at once without its fonts unless LANG=C: check that it stays up.
LANG=C HOME="$work" twm >"$work/twm.log" 2>&1 &
twm_pid=$!
session_pids+=("$twm_pid")
sleep 0.5
if ! kill -0 "$twm_pid" 2>/dev/null; then
    echo "twm ended at once:"
    cat "$work/twm.log"
    exit 1
fi

# In a sanitizer build: the X libraries keep allocations of their own for the
# life of the display; leaks of the instrument's code are checked without one.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

twm_alive() {
    kill -0 "$twm_pid" 2>/dev/null
}

# A JACK server of the session's own on the dummy driver (no sound card
# needed), so that the standalone app runs with audio; JACK clients started
# from here find it through JACK_DEFAULT_SERVER.
start_dummy_jack() {
    export JACK_DEFAULT_SERVER="drv9-$$-$display"
    jackd -r -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$work/jack.log" 2>&1 &
    session_pids+=("$!")
    for _ in $(seq 50); do
        grep -q "starting" "$work/jack.log" 2>/dev/null && break
        sleep 0.1
    done
    sleep 0.5
    if ! kill -0 "${session_pids[-1]}" 2>/dev/null; then
        echo "jackd did not start:"
        cat "$work/jack.log"
        exit 1
    fi
}
