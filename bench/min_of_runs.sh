#!/bin/sh
# ns per output sample of each benchmark, the minimum over repeated runs on
# one pinned core: on a shared machine the fastest run is the one least
# disturbed by other work, so it is the most repeatable figure.
#
#   bench/min_of_runs.sh build/bench/drv9_bench '^Perf/' [repetitions] [core]
set -eu
bench=${1:?path to drv9_bench}
filter=${2:?benchmark filter}
reps=${3:-10}
core=${4:-2}
taskset -c "$core" "$bench" --benchmark_filter="$filter" --benchmark_min_time=0.1 \
    --benchmark_repetitions="$reps" --benchmark_format=csv 2>/dev/null \
    | awk -F, 'NR > 1 && $1 !~ /_(mean|median|stddev|cv)"?$/ {
          name = $1; gsub("\"", "", name)
          for (i = 1; i <= NF; ++i) if (header[i] == "ns_per_sample") v = $i * 1e9
          if (!(name in best) || v < best[name]) { best[name] = v; order[++n] = name }
      }
      NR == 1 { for (i = 1; i <= NF; ++i) { header[i] = $i; gsub("\"", "", header[i]) } }
      END { for (k = 1; k <= n; ++k) if (!(order[k] in seen)) { seen[order[k]] = 1
                printf "%-34s %9.1f ns/sample %7.1fx real time\n", order[k], best[order[k]], 1e9 / (best[order[k]] * 48000) } }'
