#!/usr/bin/env bash
# Checks drv9-render from the outside: a short render writes a WAV file of the
# right length, and every kind of mistake gives a message and a non-zero exit.
set -u
render="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failures=0

expect() { # expected-exit message-pattern args...
    local want="$1" pattern="$2"
    shift 2
    local out code
    out="$("$render" "$@" 2>&1)"
    code=$?
    if [ "$code" -ne "$want" ] || ! grep -q -- "$pattern" <<<"$out"; then
        echo "FAIL: drv9-render $* -> exit $code, output: $out (wanted exit $want and /$pattern/)"
        failures=$((failures + 1))
    fi
}

expect 0 "real-time factor" "Berlin Five" -o "$tmp/b5.wav" -l 1 -r 44100 -s 1 -d
# 24-bit stereo: 6 bytes per frame after the header.
size=$(stat -c %s "$tmp/b5.wav")
if [ "$size" -lt $((44100 * 6)) ] || [ "$size" -gt $((44100 * 6 + 200)) ]; then
    echo "FAIL: a 1 s render at 44.1 kHz is $size bytes"
    failures=$((failures + 1))
fi
expect 0 "Sequenced Plates" 24 -o "$tmp/p.wav" -l 0.5 -k "1 2" -b 64
cp "$(dirname "$0")/../../resources/presets/08_breathing_orbs.json" "$tmp/orbs.json"
expect 0 "Breathing Orbs" "$tmp/orbs.json" -o "$tmp/o.wav" -l 0.5 --demo
expect 0 "Crushed Choir" --list

expect 2 "neither a factory preset nor a file" "No Such Preset" -o "$tmp/x.wav"
expect 2 "no factory preset 29" 29 -o "$tmp/x.wav"
echo '{"name": ' > "$tmp/broken.json"
expect 2 "not a preset" "$tmp/broken.json" -o "$tmp/x.wav"
expect 2 "cannot read MIDI file" Init -o "$tmp/x.wav" -m "$tmp/missing.mid"
expect 1 "unknown option" Init -o "$tmp/x.wav" --loud
expect 1 "length" Init -o "$tmp/x.wav" -l -3
expect 1 "oversampling" Init -o "$tmp/x.wav" -s 3
expect 1 "rate" Init -o "$tmp/x.wav" -r fast
expect 1 "bad drone key" Init -o "$tmp/x.wav" -k "7"
expect 1 "no output file" Init
expect 1 "no preset given" -o "$tmp/x.wav"
expect 3 "cannot write" Init -o "$tmp/no/such/dir/x.wav" -l 0.1

if [ "$failures" -ne 0 ]; then
    echo "$failures drv9-render checks failed"
    exit 1
fi
echo "drv9-render checks passed"
