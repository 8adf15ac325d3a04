#!/usr/bin/env bash
# Builds the libFuzzer targets of the preset and state readers in build-san/
# (clang, AddressSanitizer, UndefinedBehaviorSanitizer, JUCE's assertions;
# tools/san-tree.sh) and runs each for a bounded time (FUZZ_SECONDS, default
# 60) from the seed corpus in tests/fuzz/corpus/. Exits non-zero when a target
# finds a crash.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-60}"
tools/san-tree.sh
cmake --build build-san --parallel "$(nproc)" --target drv9_fuzz_preset_json drv9_fuzz_state
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
failed=0
for target in preset_json state; do
    work="build-san/fuzz/corpus-$target"
    mkdir -p "$work" "build-san/fuzz/crashes-$target"
    echo "fuzzing $target for ${seconds} s"
    if ! "build-san/tests/fuzz/drv9_fuzz_$target" "$work" "tests/fuzz/corpus/$target" \
        -max_total_time="$seconds" -max_len=65536 -timeout=20 -rss_limit_mb=4096 \
        -artifact_prefix="build-san/fuzz/crashes-$target/" -print_final_stats=1 >"build-san/fuzz/$target.log" 2>&1; then
        echo "drv9_fuzz_$target found a failure: see build-san/fuzz/$target.log and build-san/fuzz/crashes-$target/"
        failed=1
    fi
    grep -E "^#[0-9]+.*DONE|stat::number_of_executed_units|stat::average_exec_per_sec|ERROR" "build-san/fuzz/$target.log" || true
done
exit "$failed"
