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

# A display number of its own, far from :0: with DISPLAY unset, JUCE falls
# back to :0, so a server there would be picked up by the other test
# processes running beside this one (and its end would kill them). The X
# server's lock file makes the choice atomic: a taken number makes it exit,
# a free one makes it write the number to descriptor 3 once it is ready.
display=""
for n in $(seq 140 199); do
    rm -f "$work/display"
    Xvfb ":$n" -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    pid=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -s "$work/display" ]; then
        pids+=("$pid")
        display="$(head -n1 "$work/display")"
        break
    fi
    kill "$pid" 2>/dev/null || true
done
if [ -z "$display" ]; then
    echo "Xvfb did not start:"
    cat "$work/xvfb.log"
    exit 1
fi
export DISPLAY=":$display"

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
