#!/usr/bin/env bash
# Installs the Debian packages DRV9 needs to build and test, when missing.
set -euo pipefail
packages=(build-essential cmake pkg-config ccache juce-modules-source juce-tools libgtest-dev libgmock-dev
          libbenchmark-dev libasound2-dev libjack-jackd2-dev libfreetype-dev libx11-dev libxrandr-dev
          libxinerama-dev libxcursor-dev libxcomposite-dev xvfb twm x11-utils lilv-utils clang
          fonts-dejavu-core)
# Real hosts the checks play DRV9 in: Ardour 7 (headless), jalv, JACK with its dummy driver.
packages+=(ardour jackd2 jalv)
# The Debian package: CPack's dependency list needs dpkg-shlibdeps and file.
packages+=(dpkg-dev file)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
