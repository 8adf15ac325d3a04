#!/usr/bin/env bash
# Configures DRV9 (Release) in build/ and builds the given targets, or
# everything (the plug-ins, the tests, the benchmarks and the tools) when none
# is named.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build --parallel "$(nproc)" "${targets[@]}"
