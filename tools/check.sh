#!/usr/bin/env bash
# Installs what is missing, builds DRV9 with its tests and runs the whole suite,
# then builds and runs the suite once more with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-san/), the MIDI-learn test with
# ThreadSanitizer (build-tsan/), and the interface suites in a Debug build,
# where JUCE's assertions are on (build-debug/).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
tools/build.sh
# A bounded fuzzing run of the preset and state readers (clang, libFuzzer,
# AddressSanitizer); DRV9_FUZZ_SECONDS=0 skips it.
if [ "${DRV9_FUZZ_SECONDS:-30}" -gt 0 ] && command -v clang++ >/dev/null; then
    FUZZ_SECONDS="${DRV9_FUZZ_SECONDS:-30}" tools/fuzz.sh
fi
# The real hosts (Ardour, jalv, the standalone app on JACK) run after the rest, one at a time on an idle
# machine: on a dummy JACK server without real-time scheduling, a host starved
# by a full parallel run now and then loses its JACK connection. Such a loss
# gets a second try; a check that fails twice fails the run.
realhosts='^(ardour_session/|jalv_|jack_standalone_)'
ctest --test-dir build --output-on-failure --parallel "$(nproc)" -E "$realhosts"
ctest --test-dir build --output-on-failure -R "$realhosts" --repeat until-pass:2
# The Debian package: built, installed for real, checked where hosts look and
# in Ardour, removed again (tests/realhosts/package_check.sh).
deb="$(tools/package.sh | tail -n1)"
tests/realhosts/package_check.sh "$deb"

cmake -S . -B build-san -DCMAKE_BUILD_TYPE=Release -DDRV9_SANITIZE=ON -DDRV9_BUILD_BENCH=OFF >/dev/null
cmake --build build-san --parallel "$(nproc)"
# The LV2 host tests stay out of this pass: JUCE's own LV2 wrapper races its
# parameter timer against the host's teardown now and then, which
# AddressSanitizer reports; they run in the normal pass above.
ctest --test-dir build-san --output-on-failure --parallel "$(nproc)" -E 'HostTest.*/LV2|host_editor_in_a_window/LV2'

# ThreadSanitizer over the MIDI-learn path, the message thread against the
# audio thread (build-tsan/; only the processor test binary is built, and only
# that suite runs).
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Release -DDRV9_TSAN=ON -DDRV9_BUILD_BENCH=OFF >/dev/null
cmake --build build-tsan --target drv9_plugin_tests --parallel "$(nproc)"
ctest --test-dir build-tsan --output-on-failure -R '^MidiLearnAcrossThreads\.'

# JUCE's own assertions (compiled out of the builds above) over the editor,
# panel, settings, manual, state, preset and MIDI paths: a Debug build of the
# processor tests (build-debug/), failing on any assertion it prints.
cmake -S . -B build-debug -DCMAKE_BUILD_TYPE=Debug -DDRV9_BUILD_BENCH=OFF >/dev/null
cmake --build build-debug --target drv9_plugin_tests --parallel "$(nproc)"
tests/apps/juce_assertions.sh build-debug/tests/drv9_plugin_tests
