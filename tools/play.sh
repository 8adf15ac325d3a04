#!/usr/bin/env bash
# Installs what is missing, builds DRV9 and starts the standalone instrument.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
tools/build.sh
exec build/DRV9_artefacts/Release/Standalone/DRV9 "$@"
