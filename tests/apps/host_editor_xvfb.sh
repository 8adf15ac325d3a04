#!/usr/bin/env bash
# Runs the host test that opens the plug-in's editor in a real window: an X
# server of its own (Xvfb) with a window manager (twm), since JUCE's windows
# need one to be mapped.
# Usage: host_editor_xvfb.sh path/to/drv9_host_tests VST3|LV2
set -euo pipefail
tests="$1"
format="$2"
work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# A free display number: Xvfb writes the one it took to the given descriptor.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
exec 3>&-
if [ ! -s "$work/display" ]; then
    echo "Xvfb did not start:"
    cat "$work/xvfb.log"
    exit 1
fi
export DISPLAY=":$(head -n1 "$work/display")"

HOME="$work" twm >"$work/twm.log" 2>&1 &
pids+=($!)
sleep 0.5

# In a sanitizer build: the X libraries JUCE opens at run time (and closes
# again at shutdown) keep allocations of their own for the life of the
# display, which the leak checker reports from an unloaded module. Leaks of
# the instrument's own code are checked by the tests that need no display.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

status=0
DRV9_REQUIRE_DISPLAY=1 "$tests" --gtest_filter="Formats/HostTest.EditorOpensAndClosesInAWindow/$format" \
    >"$work/out.txt" 2>&1 || status=$?
cat "$work/out.txt"
# A filter that matches nothing passes quietly: demand the one test.
if [ "$status" -ne 0 ] || ! grep -q '^\[  PASSED  \] 1 test\.' "$work/out.txt"; then
    echo "the editor test did not run and pass (exit status $status)"
    exit 1
fi
