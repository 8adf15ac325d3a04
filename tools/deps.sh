#!/usr/bin/env bash
# Installs the Debian packages DRV9 needs to build and test, when missing.
# Everything the build and every program a test starts need is listed here:
# CI runs on a fresh Debian 12 with nothing else.
set -euo pipefail
packages=(
    # Build: compilers, CMake, JUCE and the libraries its modules link.
    build-essential cmake pkg-config ccache patch
    juce-modules-source juce-tools
    libasound2-dev libjack-jackd2-dev liblo-dev libfreetype-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev
    fonts-dejavu-core
    # Chinese and Japanese in preset names: a font the framework reads (.ttf) with
    # those characters, 1.8 MB.
    fonts-droid-fallback
    # Tests and benchmarks.
    libgtest-dev libgmock-dev libbenchmark-dev
    # The instrumented trees and fuzzing: clang with its sanitizer and
    # libFuzzer runtimes, and llvm-symbolizer (package llvm), which clang's
    # runtimes need for readable reports and for the suppressions, which
    # match function and file names.
    clang libclang-rt-14-dev llvm
    # Windows under test: an X server (and xauth, for the README's xvfb-run recipe), twm and the X fonts
    # twm opens at start-up.
    xvfb xauth twm xfonts-base xfonts-75dpi
    # xwininfo, which reads the standalone window's size.
    x11-utils
    # The LV2 bundle as lilv reads it.
    lilv-utils
    # Real hosts the checks play DRV9 in: Ardour 7 (headless), jalv, JACK with
    # its dummy driver.
    ardour jackd2 jalv
    # The speed peer of bench/peer_bench.sh (loaded only as a black-box LV2 plug-in).
    synthv1-lv2
    # The Debian package: CPack's dependency list needs dpkg-shlibdeps and file.
    dpkg-dev file
)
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
