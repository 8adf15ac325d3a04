#!/usr/bin/env bash
# The editor in a real window, driven from inside the plug-in's own test
# program (drv9_plugin_tests, the EditorInAWindow tests): opened and closed
# repeatedly with audio running, with its menus, save dialog and manual open
# when it closes. An X server and window manager of its own (x_session.sh).
# Usage: editor_window_xvfb.sh path/to/drv9_plugin_tests
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/run_guard.sh" 260 "$@"
source "$here/x_session.sh"
tests="$1"
start_x_session

status=0
DRV9_REQUIRE_DISPLAY=1 HOME="$work" "$tests" --gtest_filter='EditorInAWindow.*' >"$work/out.txt" 2>&1 || status=$?
cat "$work/out.txt"
# A filter that matches nothing passes quietly: demand the tests.
if [ "$status" -ne 0 ] || ! grep -q '^\[  PASSED  \] [1-9][0-9]* tests\?\.' "$work/out.txt" \
    || grep -q '^\[  SKIPPED \]' "$work/out.txt"; then
    echo "the editor window tests did not run and pass (exit status $status)"
    check_x_session || true
    exit 1
fi
# The window manager must have lived through the windows' comings and goings.
check_x_session
