#!/usr/bin/env bash
# JUCE's own assertions over the editor, panel, settings page, manual, state,
# preset and MIDI paths. JUCE logs an assertion and goes on when no debugger is
# attached, so the tests alone would pass: this reads what a test run of a tree
# with the assertions compiled in (tools/san-tree.sh) printed, and fails on any
# "JUCE Assertion failure" from those suites, naming the test it came from.
# Usage: juce_assertions.sh path/to/Testing/Temporary/LastTest.log
set -euo pipefail
log="$1"
[ -s "$log" ] || { echo "no test log at $log"; exit 1; }
# The suites, as globs on the test names: the processor tests' suites, and the
# checks that run the editor in a real window (its EditorInAWindow tests) and
# the standalone app.
suites=(Editor* TopBar9* LowerBar9* ExtView9* Snapshot9* Panel* Manual* *ManualParse* State* Preset* HostPatterns*
    MidiKeys* Learn* editor_in_a_window standalone_*)

matches_suite() {
    local name="$1" pattern
    for pattern in "${suites[@]}"; do
        # shellcheck disable=SC2053 # the pattern is a glob on purpose
        [[ "$name" == $pattern ]] && return 0
    done
    return 1
}

checked=0
found=()
test=""
while IFS= read -r line; do
    if [[ "$line" =~ ^[0-9]+/[0-9]+\ Test:\ (.*)$ ]]; then
        test="${BASH_REMATCH[1]}"
        matches_suite "$test" && checked=$((checked + 1))
    elif [[ "$line" == *"JUCE Assertion failure"* ]] && matches_suite "$test"; then
        found+=("$test: $line")
    fi
done <"$log"

if [ "$checked" -eq 0 ]; then
    echo "no test of the interface, state, preset or MIDI suites in $log"
    exit 1
fi
if [ ${#found[@]} -gt 0 ]; then
    echo "JUCE assertions:"
    printf '  %s\n' "${found[@]}"
    exit 1
fi
echo "$checked tests of the interface, state, preset and MIDI suites ran without a JUCE assertion"
