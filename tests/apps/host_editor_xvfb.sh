#!/usr/bin/env bash
# Runs the host test that opens the plug-in's editor in a real window, in an
# X server and window manager of its own (x_session.sh).
# Usage: host_editor_xvfb.sh path/to/drv9_host_tests VST3|LV2
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/run_guard.sh" 260 "$@"
source "$here/x_session.sh"
tests="$1"
format="$2"

start_x_session

status=0
DRV9_REQUIRE_DISPLAY=1 "$tests" --gtest_filter="Formats/HostTest.EditorOpensAndClosesInAWindow/$format" \
    >"$work/out.txt" 2>&1 || status=$?
cat "$work/out.txt"
# A filter that matches nothing passes quietly: demand the one test.
if [ "$status" -ne 0 ] || ! grep -q '^\[  PASSED  \] 1 test\.' "$work/out.txt"; then
    echo "the editor test did not run and pass (exit status $status)"
    check_x_session || true
    exit 1
fi
