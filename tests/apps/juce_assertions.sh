#!/usr/bin/env bash
# JUCE's own assertions over the editor, panel, settings page, manual, state,
# preset and MIDI paths: the processor test binary of a debug build runs those
# suites, and any "JUCE Assertion failure" it prints fails the check (JUCE
# logs an assertion and goes on when no debugger is attached, so the tests
# alone would pass). Release builds compile the assertions out.
# Usage: juce_assertions.sh path/to/debug/drv9_plugin_tests
set -euo pipefail
binary="$1"
filter='Editor*:TopBar9*:LowerBar9*:ExtView9*:Snapshot9*:Panel*:Manual*:*ManualParse*:State*:Preset*:HostPatterns*:MidiKeys*:Learn*'
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
rc=0
timeout -k 10 900 "$binary" --gtest_filter="$filter" >"$log" 2>&1 || rc=$?
# Each assertion with the test it came from.
found="$(awk '/^\[ RUN/ { test = $4 } /JUCE Assertion failure/ { print test ": " $0 }' "$log")"
if [ "$rc" -ne 0 ] || [ -n "$found" ]; then
    [ "$rc" -ne 0 ] && { echo "the debug test run failed (exit status $rc):"; grep -E '^\[  FAILED|Failure' "$log" | head -n 40; }
    [ -n "$found" ] && { echo "JUCE assertions:"; echo "$found"; }
    exit 1
fi
echo "$(grep -m1 -o '[0-9]* tests from [0-9]* test suites ran' "$log") in a debug build without a JUCE assertion"
