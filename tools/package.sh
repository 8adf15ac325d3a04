#!/usr/bin/env bash
# Installs what is missing, builds DRV9 (Release) and makes its Debian
# package: build/drv9_<version>_<arch>.deb. Install it with
#   sudo apt install ./build/drv9_1.0.3_amd64.deb
# and remove it with "sudo apt remove drv9" (or "sudo dpkg -r drv9").
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --parallel "$(nproc)" --target DRV9_Standalone DRV9_VST3 DRV9_LV2
(cd build && cpack -G DEB >/dev/null)
deb="$(ls -t build/drv9_*.deb | head -n1)"
echo "$deb"
