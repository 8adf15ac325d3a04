#!/bin/sh
# Instructions per output sample of the whole engine, counted by callgrind
# (stable on a loaded machine, unlike wall time), with the inclusive share of
# the engine's stages.
#
#   bench/callgrind_engine.sh build/bench/drv9_bench 'Perf/Whole/Dense/x:2'
#
# Build with -g for readable function names (any Release build works).
set -eu
bench=${1:?path to drv9_bench}
filter=${2:?benchmark filter, e.g. Perf/Whole/Dense/x:2}
out=$(mktemp /tmp/drv9_callgrind.XXXXXX)
valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect='nv::Engine9::render*' \
    "$bench" --benchmark_filter="$filter" --benchmark_min_time=0.01 >/dev/null 2>&1
total=$(callgrind_annotate "$out" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1; exit }')
calls=$(callgrind_annotate --tree=caller --inclusive=yes "$out" 2>/dev/null \
    | grep -B1 '\* .*nv::Engine9::render' | sed -n 's/.*(\([0-9,]*\)x).*/\1/p' | tr -d , | head -1)
echo "render calls: $calls (32 samples each), instructions: $total"
echo "instructions per output sample: $((total / (calls * 32)))"
callgrind_annotate --inclusive=yes "$out" 2>/dev/null \
    | grep -E '\.cpp:nv::(Engine9::(step|readJack|render)|ClassicVoice::process|EmberVoice::process|EffectEngine9::process|Decimator::process\(|Vco9::process|Adsr9::step|TouchKeys::step|Filter9::step|Verb9::process|Shifter9::process)' \
    | sed -E 's/^ *([0-9,]+) \([^)]*\) +[^:]*:(nv::[A-Za-z0-9_:]+).*/\1 \2/' \
    | awk -v n=$((calls * 32)) '!seen[$2]++ { gsub(",", "", $1); printf "%8d per sample  %s\n", $1 / n, $2 }'
rm -f "$out"
