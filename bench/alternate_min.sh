#!/bin/sh
# ns per output sample of the processor benchmarks for one or more builds,
# run in turn on one pinned core and the minimum kept per build and case. On a
# shared or virtual machine the speed of a core drifts by tens of percent
# within minutes; alternating the builds exposes them to the same drift, and
# the fastest run of each is the least disturbed.
#
#   bench/alternate_min.sh 'Init|Dense' 8 3 build/bench/drv9_processor_bench [old/build/bench/drv9_processor_bench ...]
set -eu
filter=${1:?benchmark filter, e.g. 'Init|Dense'}
rounds=${2:-8}
core=${3:-2}
shift 3
[ $# -gt 0 ] || { echo "give at least one drv9_processor_bench" >&2; exit 2; }
out=$(mktemp)
trap 'rm -f "$out"' EXIT
i=0
while [ "$i" -lt "$rounds" ]; do
    for bench in "$@"; do
        taskset -c "$core" "$bench" --benchmark_filter="$filter" --benchmark_min_time=0.3 --benchmark_format=csv \
            2>/dev/null | awk -F, -v b="$bench" 'NR > 1 { gsub("\"", "", $1); print b, $1, $4 }' >>"$out"
    done
    i=$((i + 1))
done
# cpu_time is per 512-sample block, in microseconds.
awk '{ k = $1 " " $2; v = $3 * 1000 / 512; if (!(k in m) || v < m[k]) m[k] = v }
     END { for (k in m) { split(k, p, " "); printf "%-48s %-10s %8.1f ns/sample %6.1fx real time\n", p[1], p[2], m[k], 1e9 / (48000 * m[k]) } }' \
    "$out" | sort
