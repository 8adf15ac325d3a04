#!/usr/bin/env bash
# The standalone app on a machine with no sound card and no JACK server: it
# must start, keep running, and say on the console that it plays silently.
# Usage: standalone_headless.sh path/to/DRV9
set -euo pipefail
app="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
log="$home/stderr.txt"

# timeout runs inside the X server's session so that it signals the app itself.
HOME="$home" xvfb-run -a -s "-screen 0 1280x1024x24" \
    sh -c 'timeout -k 5 6 "$1" 2>"$2"; echo $? > "$3"' _ "$app" "$log" "$home/rc" >/dev/null || true
rc="$(cat "$home/rc" 2>/dev/null || echo missing)"

if [ "$rc" != "124" ]; then
    echo "the standalone app ended by itself (exit status $rc) instead of running on:"
    cat "$log"
    exit 1
fi
if ! grep -q "DRV9: no audio device could be opened" "$log"; then
    echo "the standalone app did not say that it runs without an audio device; its console:"
    cat "$log"
    exit 1
fi
echo "standalone ran 6 s without an audio device and said so"
