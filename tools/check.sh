#!/usr/bin/env bash
# Installs what is missing, builds DRV9 with its tests and runs the whole suite.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
tools/build.sh
ctest --test-dir build --output-on-failure --parallel "$(nproc)"
