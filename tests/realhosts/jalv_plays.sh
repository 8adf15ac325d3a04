#!/usr/bin/env bash
# DRV9's LV2 bundle in jalv, a minimal LV2 host, on a JACK server of its own
# with the dummy driver: a factory preset chosen through jalv's console,
# notes in from a JACK MIDI sequencer, the output recorded from its JACK
# ports (non-silent and finite), and the JACK server's DSP load while it
# plays. The bundle goes only into a temporary HOME's ~/.lv2.
# Usage: jalv_plays.sh path/to/DRV9.lv2 path/to/drv9_realhost_probe
set -euo pipefail
bundle="$(realpath "$1")"
probe="$(realpath "$2")"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../apps/run_guard.sh" 240 "$@"
source "$here/jack_dummy.sh"
# jalv's command pipe is closed before the processes end (run_guard.sh).
on_exit() {
    exec 7>&- 2>/dev/null || true
}

export HOME="$work/home"
mkdir -p "$HOME/.lv2"
cp -r "$bundle" "$HOME/.lv2/"
uri="$(sed -n 's/^<\(http[^>]*\)>$/\1/p' "$bundle/manifest.ttl" | head -n1)"

start_jack
start_notes

# jalv reads console commands from its standard input: a pipe kept open.
mkfifo "$work/commands"
jalv -x -n drv9jalv "$uri" <"$work/commands" >"$work/jalv.log" 2>&1 &
jalv_pid=$!
pids+=("$jalv_pid")
exec 7>"$work/commands"
for _ in $(seq 100); do
    jack_client 10 jack_lsp 2>/dev/null | grep -qx 'drv9jalv:in' && break
    sleep 0.1
done
fail=0
if ! kill -0 "$jalv_pid" 2>/dev/null || ! jack_client 10 jack_lsp | grep -qx 'drv9jalv:audio_out_2'; then
    echo "jalv did not start DRV9:"
    cat "$work/jalv.log"
    exit 1
fi

# "Flute Lead": a keyboard patch that sounds from the notes alone.
echo "preset $uri:preset21" >&7
sleep 1
jack_client 10 jack_connect drv9notes:out drv9jalv:in
# Bounded: a recorder whose client the server dropped never reaches its length.
jack_client 30 jack_rec -f "$work/take.wav" -d 3 -b 32 drv9jalv:audio_out_1 drv9jalv:audio_out_2 >"$work/rec.log" 2>&1 &
rec_pid=$!
# DSP load of the whole JACK graph (jalv and DRV9 are all that runs in it).
load="$(jack_client 2 stdbuf -oL jack_cpu_load 2>/dev/null | sed -n 's/^jack DSP load //p' | tail -n1 || true)"
wait "$rec_pid" || true
jack_alive "after playing"

stats="$("$probe" wav "$work/take.wav" 2>&1 || true)"
read -r _ frames _ peak _ _ _ nonfinite <<<"$stats" || true
if [ "${frames:-0}" -ge 120000 ] && [ "${nonfinite:-1}" -eq 0 ] && awk -v p="${peak:--999}" 'BEGIN { exit !(p > -60 && p <= 0.5) }'; then
    echo "CHECK jalv-plays ok $stats"
else
    echo "CHECK jalv-plays FAIL $stats"
    echo "--- jack_rec:"; cat "$work/rec.log"
    echo "--- jalv:"; cat "$work/jalv.log"
    fail=1
fi
if ! kill -0 "$jalv_pid" 2>/dev/null; then
    echo "CHECK jalv-alive FAIL jalv ended while playing:"
    cat "$work/jalv.log"
    fail=1
fi
if [ -n "$load" ]; then
    echo "CHECK dsp-load ok JACK DSP load ${load}% (48 kHz, 1024-frame periods, dummy driver)"
else
    echo "CHECK dsp-load FAIL jack_cpu_load reported nothing"
    fail=1
fi
[ "$fail" -eq 0 ] && echo "DRV9 plays in jalv"
exit "$fail"
