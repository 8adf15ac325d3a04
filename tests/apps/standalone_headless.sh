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
rc=0
HOME="$work" timeout --foreground -k 5 6 "$app" 2>"$log" >/dev/null || rc=$?

if [ "$rc" != "124" ]; then
    echo "the standalone app ended by itself (exit status $rc) instead of running on:"
    cat "$log"
    check_x_session || true
    exit 1
fi
if ! grep -q "DRV9: no audio device could be opened" "$log"; then
    echo "the standalone app did not say that it runs without an audio device; its console:"
    cat "$log"
    exit 1
fi
check_x_session
echo "standalone ran 6 s without an audio device and said so"
