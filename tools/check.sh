#!/usr/bin/env bash
# Installs what is missing, builds DRV9 with its tests and runs the whole suite.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
tools/build.sh
# A bounded fuzzing run of the preset and state readers (clang, libFuzzer,
# AddressSanitizer); DRV9_FUZZ_SECONDS=0 skips it.
if [ "${DRV9_FUZZ_SECONDS:-30}" -gt 0 ] && command -v clang++ >/dev/null; then
    FUZZ_SECONDS="${DRV9_FUZZ_SECONDS:-30}" tools/fuzz.sh
fi
ctest --test-dir build --output-on-failure --parallel "$(nproc)"
