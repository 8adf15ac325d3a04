#!/usr/bin/env bash
# Configures build-san/, the one instrumented tree of the suite: clang with
# AddressSanitizer and UndefinedBehaviorSanitizer over everything (the JUCE
# modules and the plug-in bundles included), JUCE's own assertions and debug
# checks on (JUCE_FORCE_DEBUG, optimised), and the libFuzzer targets with
# their coverage. tools/check.sh runs the suite and the fuzzers from it;
# tools/fuzz.sh builds just the fuzzers.
set -euo pipefail
cd "$(dirname "$0")/.."
CC=clang CXX=clang++ cmake -S . -B build-san -DCMAKE_BUILD_TYPE=Release -DDRV9_SANITIZE=ON -DDRV9_BUILD_FUZZERS=ON \
    -DDRV9_JUCE_ASSERTIONS=ON -DDRV9_BUILD_BENCH=OFF >/dev/null
