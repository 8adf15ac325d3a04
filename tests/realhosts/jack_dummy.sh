# Sourced by the real-host checks: a JACK server of the check's own, with the
# dummy driver (no sound card), and a note sequencer playing into it.
# Needs: $work (a scratch folder) and the array pids=() of processes to end.

# Starts jackd under a server name of its own (so that checks running side by
# side, or a user's own JACK, never meet) and waits until it answers.
start_jack() {
    export JACK_DEFAULT_SERVER="drv9check$$"
    export JACK_NO_AUDIO_RESERVATION=1
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 1024 >"$work/jackd.log" 2>&1 &
    jack_pid=$!
    pids+=("$jack_pid")
    for _ in $(seq 100); do
        jack_lsp >/dev/null 2>&1 && return 0
        kill -0 "$jack_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "the JACK server (dummy driver) did not start:"
    cat "$work/jackd.log"
    exit 1
}

# Fails the check when the JACK server has gone, saying what it printed.
jack_alive() {
    if ! kill -0 "$jack_pid" 2>/dev/null; then
        echo "the JACK server stopped ($1):"
        cat "$work/jackd.log"
        exit 1
    fi
}

# A looping note sequence on port drv9notes:out: C3 and G3 held for most of
# every second, so that a keyboard patch sounds continuously.
start_notes() {
    jack_midiseq drv9notes 48000 0 48 44000 0 55 44000 >"$work/midiseq.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do
        jack_lsp 2>/dev/null | grep -qx 'drv9notes:out' && return 0
        sleep 0.1
    done
    echo "the note sequencer did not start:"
    cat "$work/midiseq.log"
    exit 1
}

stop_all() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
