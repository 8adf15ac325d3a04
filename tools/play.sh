#!/usr/bin/env bash
# Installs what is missing, builds the standalone DRV9 (only what it needs) and
# starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
tools/build.sh DRV9_Standalone
exec build/DRV9_artefacts/Release/Standalone/DRV9 "$@"
