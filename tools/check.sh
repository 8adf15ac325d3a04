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
declare -A tree_pid=() tree_started=()
stop_background() {
    local pid
    for pid in "${tree_pid[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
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
tsan_build='CC=clang CXX=clang++ cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Release -DDRV9_TSAN=ON -DDRV9_BUILD_BENCH=OFF >/dev/null &&
    cmake --build build-tsan --target drv9_plugin_tests --parallel "$0"'
tsan_tests() {
    ctest --test-dir build-tsan --output-on-failure -R '^(MidiLearnAcrossThreads|ThreadsAcrossThePatch)\.'
}

# A tree built in the background at the lowest priority (name, then the
# command); wait_for_tree name reports its wall time once it is needed.
background_tree() {
    local name=$1
    shift
    mkdir -p "$name"
    setsid nice -n 19 bash -c 'started=$SECONDS; "$@"; status=$?
        echo "$((SECONDS - started))" >"'"$name"'/build-seconds"; exit $status' "$name" "$@" >"$name/build.log" 2>&1 &
    tree_pid[$name]=$!
    tree_started[$name]=$SECONDS
}
wait_for_tree() {
    local name=$1 stage_name=$2 waited=$SECONDS status=0
    wait "${tree_pid[$name]}" || status=$?
    unset "tree_pid[$name]"
    stage_report+=("$(printf '%-12s %4d s  (built in %s s, started %s s before)%s' "$stage_name" $((SECONDS - waited)) \
        "$(cat "$name/build-seconds" 2>/dev/null || echo ?)" $((waited - tree_started[$name])) \
        "$([ "$status" -ne 0 ] && echo "  FAILED")")")
    if [ "$status" -ne 0 ]; then
        tail -n 60 "$name/build.log"
        echo "the build of $name/ failed (log: $name/build.log)"
        exit 1
    fi
    grep -E 'warning:|error:' "$name/build.log" || true
}

stage deps tools/deps.sh
stage build tools/build.sh
stage tests plain_tests
# The instrumented tree compiles at the lowest priority while the real hosts
# and the package check run: they mostly wait on JACK's clock and keep the
# processor they need, and the compiler takes the rest.
background_tree build-san bash -c 'tools/san-tree.sh && cmake --build build-san --parallel "$0"' "$jobs"
stage real-hosts real_hosts
stage package package
wait_for_tree build-san san-build
# The ThreadSanitizer tree takes what the sanitizer pass and the fuzzers leave
# of the processors (windows opening, servers starting, one fuzzer at a time).
background_tree build-tsan bash -c "$tsan_build" "$jobs"
# The plain pass's test times let ctest start the longest tests first.
mkdir -p build-san/Testing/Temporary
cp build/Testing/Temporary/CTestCostData.txt build-san/Testing/Temporary/ 2>/dev/null || true
stage san-tests san_tests
# DRV9_FUZZ_SECONDS=0 skips the fuzzing run.
if [ "${DRV9_FUZZ_SECONDS:-30}" -gt 0 ]; then
    stage fuzz fuzz
fi
wait_for_tree build-tsan tsan-build
stage tsan tsan_tests
