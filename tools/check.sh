#!/usr/bin/env bash
# Installs what is missing, builds DRV9 with its tests and runs the whole suite
# in two trees and one more pass:
# - build/ (GCC, Release): the suite, the real hosts (Ardour, jalv) and the
#   Debian package, as users get them;
# - build-san/ (clang, tools/san-tree.sh): the suite again with
#   AddressSanitizer and UndefinedBehaviorSanitizer over everything and JUCE's
#   own assertions on, failing on any "JUCE Assertion failure" that the
#   interface, state, preset and MIDI suites print; then a bounded fuzzing run
#   of the preset and state readers (libFuzzer, same tree);
# - build-tsan/ (clang): the processor tests with ThreadSanitizer, running the
#   suites whose threads share a processor.
# Each stage's wall time is printed at the end, also when one fails.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"

stage_report=()
run_started=$SECONDS
print_stages() {
    local status=$?
    echo
    echo "check.sh stages (wall time):"
    local line
    for line in "${stage_report[@]}"; do echo "  $line"; done
    echo "  total: $(((SECONDS - run_started) / 60)) min $(((SECONDS - run_started) % 60)) s$([ "$status" -ne 0 ] && echo ", FAILED")"
}
# A build left running in the background when a stage fails ends with the run.
san_build_pid=""
stop_background() {
    [ -n "$san_build_pid" ] && kill -- "-$san_build_pid" 2>/dev/null || true
}
trap 'print_stages; stop_background' EXIT
# stage NAME COMMAND...: runs the command and notes its wall time.
stage() {
    local name="$1" started=$SECONDS status
    shift
    echo "== $name"
    # A subshell of its own, so that errexit holds inside the stage's
    # functions (it would not under "||").
    set +e
    (set -e; "$@")
    status=$?
    set -e
    stage_report+=("$(printf '%-12s %4d s%s' "$name" $((SECONDS - started)) "$([ "$status" -ne 0 ] && echo "  FAILED")")")
    return "$status"
}

plain_tests() {
    ctest --test-dir build --output-on-failure --parallel "$jobs" -E "$realhosts"
}
# The real hosts (Ardour, jalv, the standalone app as a JACK client) run after
# the rest, one at a time: on a dummy JACK server without real-time
# scheduling, a host starved by a full parallel run now and then loses its JACK
# connection. Such a loss gets a second try; a check that fails twice fails the
# run.
realhosts='^(ardour_session/|jalv_|jack_standalone_)'
real_hosts() {
    ctest --test-dir build --output-on-failure -R "$realhosts" --repeat until-pass:2
}
# The Debian package: built, installed for real, checked where hosts look and
# in Ardour, removed again (tests/realhosts/package_check.sh).
package() {
    local deb
    deb="$(tools/package.sh | tail -n1)"
    tests/realhosts/package_check.sh "$deb"
}

# The LV2 editor in a real window stays out of this pass: the test host's own
# JUCE (its LV2 editor embedding, juce_linux_XEmbedComponent.cpp) posts a
# resize callback that holds its embedding object, which may be gone when the
# window closes at once; UndefinedBehaviorSanitizer then reports an object of
# the host's past its lifetime. The LV2 host tests themselves run here.
san_tests() {
    ctest --test-dir build-san --output-on-failure --parallel "$jobs" -E '^host_editor_in_a_window/LV2$'
    tests/apps/juce_assertions.sh build-san/Testing/Temporary/LastTest.log
}
fuzz() {
    FUZZ_SECONDS="${DRV9_FUZZ_SECONDS:-30}" tools/fuzz.sh
}

# ThreadSanitizer over the paths where the message thread and the audio
# thread work on one processor (only the processor test binary is built).
# The Realtime suite stays in the plain pass: its check that the audio thread
# never waits holds a lock while the audio thread renders three blocks within
# 5 s, which ThreadSanitizer's slowdown on two cores can miss.
tsan() {
    CC=clang CXX=clang++ cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Release -DDRV9_TSAN=ON -DDRV9_BUILD_BENCH=OFF >/dev/null
    cmake --build build-tsan --target drv9_plugin_tests --parallel "$jobs"
    ctest --test-dir build-tsan --output-on-failure -R '^(MidiLearnAcrossThreads|ThreadsAcrossThePatch)\.'
}

stage deps tools/deps.sh
stage build tools/build.sh
stage tests plain_tests
# The instrumented tree compiles at the lowest priority while the real hosts
# and the package check run: they mostly wait on JACK's clock and keep the
# processor they need, and the compiler takes the rest.
mkdir -p build-san
setsid nice -n 19 bash -c 'started=$SECONDS; tools/san-tree.sh && cmake --build build-san --parallel "$1"
    status=$?; echo "$((SECONDS - started))" >build-san/build-seconds; exit $status' san-build "$jobs" \
    >build-san/build.log 2>&1 &
san_build_pid=$!
stage real-hosts real_hosts
stage package package
# The instrumented tree's build: what is left of it after the package check
# (its own wall time, from its start beside the real hosts, in parentheses).
waited=$SECONDS
san_status=0
wait "$san_build_pid" || san_status=$?
san_build_pid=""
stage_report+=("$(printf '%-12s %4d s  (built in %s s, from the start of real-hosts)%s' san-build $((SECONDS - waited)) \
    "$(cat build-san/build-seconds 2>/dev/null || echo ?)" "$([ "$san_status" -ne 0 ] && echo "  FAILED")")")
if [ "$san_status" -ne 0 ]; then
    tail -n 60 build-san/build.log
    echo "the build of build-san/ failed (log: build-san/build.log)"
    exit 1
fi
grep -E 'warning:|error:' build-san/build.log || true
stage san-tests san_tests
# DRV9_FUZZ_SECONDS=0 skips the fuzzing run.
if [ "${DRV9_FUZZ_SECONDS:-30}" -gt 0 ]; then
    stage fuzz fuzz
fi
stage tsan tsan
