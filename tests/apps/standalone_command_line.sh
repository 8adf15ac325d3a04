#!/usr/bin/env bash
# The standalone app's command line, without a display or a JACK server:
# --help and --list-presets print and exit 0; every mistake says what is
# wrong on stderr and exits 2.
# Headless without JACK (--no-gui, ALSA, no sound card here) it runs,
# ends on SIGTERM with status 0 and keeps the state in its settings file.
# Usage: standalone_command_line.sh path/to/DRV9 path/to/drv9_realhost_probe
set -uo pipefail
app="$1"
probe="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY NSM_URL
export HOME="$work" JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER=drv9-no-such-server
fail=0

# Runs the app bounded; leaves $status, $out, $err.
run() {
    status=0
    timeout -k 2 20 "$app" "$@" >"$work/out" 2>"$work/err" || status=$?
    out="$(cat "$work/out")"
    err="$(cat "$work/err")"
}

# Mistakes: arguments | text stderr must hold.
while IFS='|' read -r args expected; do
    eval "set -- $args"
    run "$@"
    if [ "$status" -eq 2 ] && grep -qF -- "$expected" <<<"$err"; then
        echo "CHECK error ok [$args] -> 2: $(head -n1 <<<"$err")"
    else
        echo "CHECK error FAIL [$args] -> exit $status, stderr: $err"
        fail=1
    fi
done <<'CASES'
--bogus|unknown option "--bogus"
-x|unknown option "-x"
play|unknown option "play"
--jack-name|option --jack-name needs a value
--jack-name ""|option --jack-name needs a value
--preset|option --preset needs a value
--no-gui --preset|option --preset needs a value
--preset "No Such Preset"|no factory or user preset is named "No Such Preset"
--no-gui=1|option --no-gui takes no value
--help --bogus|unknown option "--bogus"
CASES

run --help
if [ "$status" -eq 0 ] && grep -q -- "--jack-name NAME" <<<"$out" && grep -q -- "--list-presets" <<<"$out"; then
    echo "CHECK help ok"
else
    echo "CHECK help FAIL exit $status: $out $err"
    fail=1
fi

# The 29 factory presets, "Init" first, and nothing else in an empty HOME.
run --list-presets
if [ "$status" -eq 0 ] && [ "$(wc -l <<<"$out")" -eq 29 ] && [ "$(head -n1 <<<"$out")" = Init ] &&
    grep -qx "Flute Lead" <<<"$out"; then
    echo "CHECK list-presets ok 29 presets"
else
    echo "CHECK list-presets FAIL exit $status, $(wc -l <<<"$out") lines: $out $err"
    fail=1
fi

# --no-gui without a JACK server: JUCE's devices (none here, so it says it
# plays silently), then SIGTERM; the settings file holds the preset's state.
"$app" --no-gui --preset "flute lead" >"$work/out" 2>"$work/err" &
app_pid=$!
for _ in $(seq 200); do
    grep -q "no audio device could be opened" "$work/err" && break
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
kill -TERM "$app_pid" 2>/dev/null
status=""
for _ in $(seq 100); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
        status=0
        wait "$app_pid" || status=$?
        break
    fi
    sleep 0.1
done
[ -n "$status" ] || { kill -KILL "$app_pid" 2>/dev/null; status=killed; }
state="$(sed -n 's/.*name="filterState" val="\([^"]*\)".*/\1/p' "$HOME/.config/DRV9.settings" 2>/dev/null |
    "$probe" juce-base64 2>/dev/null | tr -d '\0' || true)"
if [ "$status" = 0 ] && grep -q "no audio device could be opened" "$work/err" &&
    grep -q 'presetName="Flute Lead"' <<<"$state"; then
    echo "CHECK no-gui-without-jack ok exit status 0, state of \"Flute Lead\" saved"
else
    echo "CHECK no-gui-without-jack FAIL exit status $status, $(wc -c <<<"$state") bytes of state; stderr:"
    cat "$work/err"
    fail=1
fi
exit "$fail"
