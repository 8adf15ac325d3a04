# Sourced by the checks that need a JACK server (after run_guard.sh): a server
# of the check's own with the dummy driver (no sound card), and a note
# sequencer playing into it.
#   start_jack     starts jackd, waits until it answers, exports
#                  JACK_DEFAULT_SERVER for every JACK client started after it
#   jack_alive WHEN  fails the check, with the server's log, once it has gone
#   start_notes    a looping note sequence on port drv9notes:out
#   jack_client SECONDS CMD...  runs a JACK client for at most SECONDS

# No client may start a server of its own (a client's default when it finds
# none), nor ask the desktop's session bus for the sound card.
export JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1

# A JACK client bounded in time: TERM after SECONDS, KILL 2 s later. Some of
# JACK's example clients close their connection from inside their signal
# handler and can deadlock there (jack_cpu_load was seen to hang for good on
# one CPU), so TERM alone does not always end them; a killed client is dropped
# by the server once its socket closes.
jack_client() {
    local seconds="$1"
    shift
    timeout -k 2 "$seconds" "$@"
}

# JACK keeps a machine-wide table of at most 8 servers (in jack-shm-registry)
# and frees the entry of a server that died without clearing it only when a
# server of the same name starts: the checks take their names from a pool of
# 8, tried in turn, so that starting them reclaims what earlier runs left.
jack_pool=(drv9check1 drv9check2 drv9check3 drv9check4 drv9check5 drv9check6 drv9check7 drv9check8)
jack_registry=/dev/shm/jack-shm-registry
jack_lock=/tmp/drv9-jack-start.lock

# Starts jackd as server $1; succeeds once it answers. Leaves $jack_pid.
# Without real-time scheduling, on a machine busy with a parallel test run, a
# client can miss JACK's default half second: the server would drop it as a
# zombie (a recorder then never reaches its length, a host crashes on its next
# call). The checks give their clients 10 s.
jack_try() {
    jackd --no-realtime -t 10000 -n "$1" -d dummy -r 48000 -p 1024 >"$work/jackd.log" 2>&1 9>&- &
    jack_pid=$!
    guard_note "$jack_pid"
    for _ in $(seq 100); do
        guard_alive "$jack_pid" || break
        if JACK_DEFAULT_SERVER="$1" jack_client 10 jack_lsp >/dev/null 2>&1; then
            # A server of that name that belongs to someone else answers
            # too, while ours gives up: ours must still be running.
            sleep 0.3
            guard_alive "$jack_pid" && return 0
            break
        fi
        sleep 0.1
    done
    guard_end "$jack_pid"
    return 1
}

# The table's entries, one a line: "pid name", for this user's servers.
jack_table() {
    [ "$(head -c 4 "$jack_registry" 2>/dev/null)" = KCAJ ] || return 0
    local i off pid name
    for i in 0 1 2 3 4 5 6 7; do
        off=$((24 + i * 264))
        pid="$(od -An -t d4 -j "$off" -N 4 "$jack_registry" | tr -d ' ')"
        name="$(dd if="$jack_registry" bs=1 skip=$((off + 4)) count=256 2>/dev/null | tr -d '\0')"
        name="$(sed -n "s/^jack-$(id -u):\(.*\):\$/\1/p" <<<"$name")"
        [ "${pid:-0}" -ne 0 ] && [ -n "$name" ] && echo "$pid $name"
    done
    return 0
}

# A full table can hold entries of dead servers under names outside the pool
# (from older versions of these checks): starting a server of each such name
# that begins with drv9 and stopping it again reclaims the entry. Entries of
# other names are left alone.
jack_reclaim() {
    local pid name
    while read -r pid name; do
        [ -d "/proc/$pid" ] && continue
        case "$name" in drv9check[1-8]) continue ;; drv9*) ;; *) continue ;; esac
        echo "reclaiming the JACK table's entry of the dead server $name (pid $pid)"
        jack_try "$name" && guard_end "$jack_pid"
    done <<<"$(jack_table)"
}

start_jack() {
    local name round
    # One check starts at a time: two starts under the same name at the same
    # moment could each take the other's server for their own.
    exec 9>"$jack_lock"
    flock -w 60 9 || true
    for round in 1 2; do
        for name in "${jack_pool[@]}"; do
            if jack_try "$name"; then
                exec 9>&-
                pids+=("$jack_pid")
                export JACK_DEFAULT_SERVER="$name"
                echo "JACK server $name (dummy driver) running"
                return 0
            fi
        done
        [ "$round" -eq 1 ] && jack_reclaim
    done
    exec 9>&-
    echo "no JACK server (dummy driver) could be started under any of the names ${jack_pool[*]}; its log:"
    cat "$work/jackd.log"
    echo "JACK's table of servers (pid, name):"
    jack_table
    exit 1
}

jack_alive() {
    if ! guard_alive "$jack_pid"; then
        echo "the JACK server stopped ($1):"
        cat "$work/jackd.log"
        exit 1
    fi
}

start_notes() {
    # C3 and G3 held for most of every second, so that a keyboard patch
    # sounds continuously.
    jack_midiseq drv9notes 48000 0 48 44000 0 55 44000 >"$work/midiseq.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do
        jack_client 10 jack_lsp 2>/dev/null | grep -qx 'drv9notes:out' && return 0
        sleep 0.1
    done
    echo "the note sequencer did not start:"
    cat "$work/midiseq.log"
    exit 1
}
