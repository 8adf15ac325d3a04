#!/usr/bin/env bash
# The LV2 bundle as lilv (the library most Linux LV2 hosts use) reads it.
# Usage: lv2_lv2info.sh path/to/DRV9.lv2 plugin-uri
set -euo pipefail
bundle="$1"
uri="$2"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.lv2"
cp -r "$bundle" "$home/.lv2/"

info="$(HOME="$home" LV2_PATH="$home/.lv2" lv2info "$uri")"
fail=0
expect() {
    if ! grep -qE "$1" <<<"$info"; then
        echo "lv2info shows no line matching: $1"
        fail=1
    fi
}
expect "^[[:space:]]*Name:[[:space:]]+DRV9$"
expect "^[[:space:]]*Author:[[:space:]]+Quendal$"
expect "^[[:space:]]*Author Homepage:[[:space:]]+https://quendal.audio$"
# An instrument without the LV2 core vocabulary bundle (lv2core) installed (the
# manifest declares the class; see tools/lv2/FixLv2Ttl.cpp).
if [ -e /usr/lib/lv2/core.lv2 ] || [ -e /usr/local/lib/lv2/core.lv2 ]; then
    echo "note: the LV2 core bundle is installed here, so the class check proves less"
fi
expect "^[[:space:]]*Class:[[:space:]]+Instrument Plugin$"
if grep -q "Author Email" <<<"$info"; then
    echo "lv2info shows an author e-mail: $(grep "Author Email" <<<"$info")"
    fail=1
fi
expect "Symbol:[[:space:]]+audio_out_1"
expect "Symbol:[[:space:]]+audio_out_2"
expect "Symbol:[[:space:]]+audio_in_1"
expect "http://lv2plug.in/ns/ext/state#interface"

# The audio inputs must not be optional: JUCE's LV2 wrapper reads them on
# every run (see tools/lv2/FixLv2Ttl.cpp).
inputs="$(awk '/Symbol:[[:space:]]+audio_in_/{f=1} f&&/^$/{f=0} f' <<<"$info")"
if grep -q connectionOptional <<<"$inputs"; then
    echo "the audio input ports are still marked connectionOptional"
    fail=1
fi
# Choice parameters: scale point k carries the value k.
quality="$(awk '/plug:quality/,/\] \./' "$bundle/dsp.ttl")"
if ! grep -q "rdf:value 2 ;" <<<"$quality"; then
    echo "the Oversampling choices are not numbered 0, 1, 2 in dsp.ttl"
    fail=1
fi
# Declared defaults are what a new instance plays ("Init"), not the table's.
for pair in "master 0.664" "mix_vol1 0.6" "mix_vol3 0" "width 0.5" "output 0"; do
    set -- $pair
    declared="$(awk -v p="plug:$1" '$0 == p {f=1} f && /lv2:default/ {print $2; exit}' "$bundle/dsp.ttl")"
    if [ "$declared" != "$2" ]; then
        echo "dsp.ttl declares $1 with default '$declared', a new instance has $2"
        fail=1
    fi
done
[ "$fail" -eq 0 ] && echo "lv2info reads the bundle as expected"
exit "$fail"
