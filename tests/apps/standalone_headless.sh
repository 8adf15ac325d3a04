#!/usr/bin/env bash
# The standalone app on a machine with no sound card and no JACK server: it
# must start, keep running, and say on the console that it plays silently.
# Its window opens in an X server and window manager of the test's own
# (x_session.sh).
# Usage: standalone_headless.sh path/to/DRV9
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/run_guard.sh" 60 "$@"
source "$here/x_session.sh"
app="$1"
log="$work/stderr.txt"

start_x_session
# The notice comes 1.5 s after the app's message loop starts, which on a
# machine busy with a parallel test run can take several seconds: it gets up
# to 30 s to say it, and must be running 6 s after its start in any case.
HOME="$work" "$app" 2>"$log" >/dev/null &
app_pid=$!
pids+=("$app_pid")
said=0
for tenth in $(seq 300); do
    if ! guard_alive "$app_pid"; then
        rc=0
        wait "$app_pid" || rc=$?
        echo "the standalone app ended by itself (exit status $rc) instead of running on:"
        cat "$log"
        check_x_session || true
        exit 1
    fi
    grep -q "DRV9: no audio device could be opened" "$log" && said=1
    [ "$said" -eq 1 ] && [ "$tenth" -ge 60 ] && break
    sleep 0.1
done
if [ "$said" -ne 1 ]; then
    echo "the standalone app did not say within 30 s that it runs without an audio device; its console:"
    cat "$log"
    exit 1
fi
check_x_session
echo "standalone ran $((tenth / 10)) s without an audio device and said so"
