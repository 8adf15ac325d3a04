#!/bin/sh
# DRV9 against Debian's synthv1 (apt-get install synthv1-lv2), both as LV2
# plug-ins through JUCE's hosting, pinned to one core.
#
#   bench/peer_bench.sh [build dir] [core] [rounds] [seconds per round]
#
# Needs a build configured with -DDRV9_PEER_BENCH=ON.
set -eu
build=${1:-build}
core=${2:-7}
rounds=${3:-20}
seconds=${4:-1}
cmake --build "$build" --target drv9_peer_bench --parallel 3 >/dev/null
exe=$(find "$build" -type f -name drv9_peer_bench -perm -u+x | head -n 1)
[ -n "$exe" ] || { echo "no drv9_peer_bench in $build (configure with -DDRV9_PEER_BENCH=ON)" >&2; exit 2; }
# synthv1 links Qt, which needs a platform even without a window.
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} exec taskset -c "$core" "$exe" "$rounds" "$seconds"
