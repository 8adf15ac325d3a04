# Sourced first by every test script that starts servers or other programs in
# the background (X server, window manager, JACK server, hosts), so that
# nothing of a run is left behind, however it ends:
#     source run_guard.sh SECONDS "$@"
# - The script runs again under `timeout SECONDS`: an overrun ends it with TERM
#   (and KILL 10 s later) well before the test driver's own limit. timeout
#   makes the script's process group its own.
# - $work: a scratch folder of the run. `pids`: the processes to end when the
#   script ends (newest first, TERM, then KILL after 5 s); `guard_track PID`
#   adds one that leaves the script's process group (jackd makes a session of
#   its own) so that the watchdog below finds it too.
# - On exit, INT or TERM: the script's `on_exit` (when it defines one), then
#   the processes in `pids` end and $work is removed.
# - A watchdog outside the script's process group and session waits for the
#   script to end; then it ends whatever is left of the group and the tracked
#   processes, and removes $work. It is what cleans up when the script is
#   killed outright (SIGKILL), where no trap runs.

# (Re)start under timeout unless this is already the bounded run.
guard_limit="$1"
shift
if [ "${DRV9_GUARD_PARENT:-}" != "$PPID" ]; then
    export DRV9_GUARD_PARENT=$$
    exec timeout -k 10 "$guard_limit" "$BASH" "$0" "$@"
fi
unset DRV9_GUARD_PARENT

# A process's start time (clock ticks since boot): with the pid it names the
# process without mistaking a later one that got the same pid.
guard_start_time() {
    local stat
    stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 1
    stat="${stat##*) }"
    set -- $stat
    echo "${20}"
}

# Alive and not an unreaped zombie (which still answers kill -0).
guard_alive() {
    local stat
    stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 1
    stat="${stat##*) }"
    [ "${stat:0:1}" != Z ]
}

work="$(mktemp -d)"
pids=()

# The process group of the bounded run is timeout's (the parent's) when
# timeout made it; the watchdog ends only a group that is the run's own.
guard_group=""
guard_self="$(cat /proc/$$/stat)"
read -r -a guard_self <<<"${guard_self##*) }"
[ "${guard_self[2]}" = "$PPID" ] && guard_group="$PPID"

# The process PID, started at START, still runs (an unreaped zombie does not).
guard_running() {
    guard_alive "$1" && [ "$(guard_start_time "$1")" = "$2" ]
}

guard_watch() {
    local script="$1" script_start="$2" leader="$3" leader_start="$4" group="$5" dir="$6"
    while guard_running "$script" "$script_start" || guard_running "$leader" "$leader_start"; do
        sleep 1
    done
    local list=() pid start
    if [ -r "$dir/.guard-pids" ]; then
        while read -r pid start; do
            guard_running "$pid" "$start" && list+=("$pid")
        done <"$dir/.guard-pids"
    fi
    # The script's group first (JACK clients among it), then the tracked
    # servers, each given a moment to end cleanly before KILL.
    if [ -n "$group" ]; then
        kill -TERM -- "-$group" 2>/dev/null
        for _ in $(seq 20); do
            kill -0 -- "-$group" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL -- "-$group" 2>/dev/null
    fi
    if [ "${#list[@]}" -gt 0 ]; then
        kill -TERM "${list[@]}" 2>/dev/null
        for _ in $(seq 50); do
            local left=0
            for pid in "${list[@]}"; do guard_alive "$pid" && left=1; done
            [ "$left" -eq 0 ] && break
            sleep 0.1
        done
        kill -KILL "${list[@]}" 2>/dev/null
    fi
    rm -rf "$dir"
}
# setsid -f: a new session, and a parent that returns at once, so that neither
# a signal to the script's group nor a kill of its process tree reaches it.
# Its output goes nowhere: an open pipe would keep the test driver waiting.
setsid -f bash -c "$(declare -f guard_start_time guard_alive guard_running guard_watch)"'; guard_watch "$@"' guard-watch \
    "$$" "$(guard_start_time $$)" "$PPID" "$(guard_start_time "$PPID")" "$guard_group" "$work" \
    </dev/null >/dev/null 2>&1

# For the watchdog only (guard_note), or for the watchdog and stop_all.
guard_note() {
    echo "$1 $(guard_start_time "$1")" >>"$work/.guard-pids"
}
guard_track() {
    pids+=("$1")
    guard_note "$1"
}

# Ends one process: TERM, up to 5 s to go, then KILL; reaps it.
guard_end() {
    kill -TERM "$1" 2>/dev/null || true
    for _ in $(seq 50); do
        guard_alive "$1" || break
        sleep 0.1
    done
    kill -KILL "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# Ends every process in `pids`, newest first (JACK clients before their
# server, so that the server clears its entry as it stops).
stop_all() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        guard_end "${pids[$i]}"
    done
    pids=()
}

guard_exit() {
    local status=$?
    trap - EXIT INT TERM
    if declare -F on_exit >/dev/null; then on_exit || true; fi
    stop_all
    rm -rf "$work"
    exit "$status"
}
trap guard_exit EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
