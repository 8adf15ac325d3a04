#!/bin/sh
# The factory bank measured: builds drv9-bank-report and plays every factory
# preset with its demo gestures (20 s at 48 kHz, 2x oversampling, keys and
# notes let go at 10 s). Writes bank.md, bank.csv and contact-sheet.png into
# the folder given (default: bank-report/). Further options go to the tool
# (e.g. --from resources/presets to measure the preset files without
# rebuilding the embedded bank).
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-bank-report}
[ $# -gt 0 ] && shift
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
[ -f "$root/build/CMakeCache.txt" ] || cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" --target drv9-bank-report -j"$(nproc)" >/dev/null
exec "$root/build/tools/bank/drv9-bank-report" -o "$out" "$@"
