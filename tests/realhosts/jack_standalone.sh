#!/usr/bin/env bash
# The standalone app as a JACK client of its own, on a JACK server of the
# check's own with the dummy driver, without a display (DISPLAY unset) unless
# the mode says otherwise:
#   plays        notes from jack_midiseq into its MIDI port are heard on its
#                outputs (silent before them)
#   bufsize      it keeps playing through period size changes (jack_bufsize)
#   server_gone  the server stopping ends it cleanly within a few seconds,
#                its state kept in its settings file
#   nsm          a session manager's exchange (drv9_fake_nsm): open, dirty,
#                save, quit, reopen, the state back
#   nsm_gui      the same with a display (Xvfb and twm of its own): the
#                window shows and hides on the manager's request
#   midi_timing  JACK MIDI reaches the processor at its frames
#                (drv9_jack_midi_timing in place of the app)
# Usage: jack_standalone.sh MODE path/to/DRV9 path/to/drv9_realhost_probe [path/to/drv9_fake_nsm]
set -euo pipefail
mode="$1"
app="$(realpath "$2")"
probe="$(realpath "$3")"
fake_nsm="${4:+$(realpath "$4")}"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../apps/run_guard.sh" 90 "$@"
source "$here/jack_dummy.sh"
unset DISPLAY WAYLAND_DISPLAY NSM_URL
export HOME="$work/home"
mkdir -p "$HOME"

start_jack

if [ "$mode" = midi_timing ]; then
    # $app is drv9_jack_midi_timing here. One note every 1500 frames, with
    # 1024-frame periods: each note at another offset in its period.
    "$app" drv9timing 1500 8 &
    timing_pid=$!
    pids+=("$timing_pid")
    for _ in $(seq 100); do
        jack_client 10 jack_lsp 2>/dev/null | grep -qx 'drv9timing:midi_in' && break
        sleep 0.1
    done
    jack_midiseq drv9notes 1500 0 60 500 >"$work/midiseq.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do
        jack_client 10 jack_lsp 2>/dev/null | grep -qx 'drv9notes:out' && break
        sleep 0.1
    done
    jack_client 10 jack_connect drv9notes:out drv9timing:midi_in
    status=0
    wait "$timing_pid" || status=$?
    exit "$status"
fi

if [ "$mode" = nsm ] || [ "$mode" = nsm_gui ]; then
    mkdir -p "$work/session"
    display=""
    if [ "$mode" = nsm_gui ]; then
        source "$here/../apps/x_session.sh"
        start_x_session
        display=with-display
    fi
    status=0
    timeout -k 2 75 "$fake_nsm" "$app" "$work/session" $display || status=$?
    [ -z "$display" ] || check_x_session
    exit "$status"
fi

# "Flute Lead": a keyboard patch, silent until a note comes.
"$app" --no-gui --jack-name drv9sa --preset "Flute Lead" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
for _ in $(seq 150); do
    jack_client 10 jack_lsp 2>/dev/null | grep -qx 'drv9sa:out_2' && break
    guard_alive "$app_pid" || break
    sleep 0.1
done
if ! jack_client 10 jack_lsp -t 2>/dev/null | grep -A1 -x 'drv9sa:midi_in' | grep -q 'midi'; then
    echo "DRV9 did not come up as JACK client drv9sa with a MIDI input:"
    cat "$work/app.log"
    jack_client 10 jack_lsp -t || true
    exit 1
fi

fail=0
# Records SECONDS of DRV9's outputs into NAME.wav; leaves its level in $stats.
record() {
    jack_client $(($2 + 20)) jack_rec -f "$work/$1.wav" -d "$2" -b 32 drv9sa:out_1 drv9sa:out_2 >"$work/rec.log" 2>&1 || true
    stats="$("$probe" wav "$work/$1.wav" 2>&1 || true)"
}
# Asserts that the last recording is sound: long enough, finite, its peak
# between -40 and 0 dBFS.
expect_sound() {
    local frames peak rms nonfinite
    read -r _ frames _ peak _ rms _ nonfinite <<<"$stats" || true
    if [ "${frames:-0}" -ge $(($2 * 48000 - 1024)) ] && [ "${nonfinite:-1}" -eq 0 ] &&
        awk -v p="${peak:--999}" 'BEGIN { exit !(p > -40 && p <= 0) }'; then
        echo "CHECK $1 ok $stats"
    else
        echo "CHECK $1 FAIL $stats"
        cat "$work/rec.log"
        fail=1
    fi
}

case "$mode" in
plays)
    record before 1
    read -r _ frames _ peak _ _ _ _ <<<"$stats" || true
    if [ "${frames:-0}" -ge 47000 ] && awk -v p="${peak:-0}" 'BEGIN { exit !(p < -90) }'; then
        echo "CHECK silent-before-notes ok $stats"
    else
        echo "CHECK silent-before-notes FAIL $stats"
        fail=1
    fi
    start_notes
    jack_client 10 jack_connect drv9notes:out drv9sa:midi_in
    record notes 3
    expect_sound jack-midi-heard 3
    ;;
bufsize)
    start_notes
    jack_client 10 jack_connect drv9notes:out drv9sa:midi_in
    record first 2
    expect_sound sound-at-1024 2
    for size in 2048 128; do
        jack_client 10 jack_bufsize "$size" >/dev/null
        sleep 0.5
        record "at$size" 2
        expect_sound "sound-after-bufsize-$size" 2
    done
    ;;
server_gone)
    guard_end "$jack_pid"
    status=""
    for _ in $(seq 50); do
        if ! guard_alive "$app_pid"; then
            status=0
            wait "$app_pid" || status=$?
            break
        fi
        sleep 0.1
    done
    # It keeps its state in its settings file on the way out.
    state="$(sed -n 's/.*name="filterState" val="\([^"]*\)".*/\1/p' "$HOME/.config/DRV9.settings" 2>/dev/null |
        "$probe" juce-base64 2>/dev/null | tr -d '\0' || true)"
    if [ "$status" = 0 ] && grep -q "JACK server has gone away" "$work/app.log" &&
        grep -q 'presetName="Flute Lead"' <<<"$state"; then
        echo "CHECK ends-with-server ok exit status 0, state saved"
    else
        echo "CHECK ends-with-server FAIL exit status ${status:-none (still running after 5 s)}, $(wc -c <<<"$state") bytes of state"
        fail=1
    fi
    ;;
esac

if [ "$mode" != server_gone ] && ! guard_alive "$app_pid"; then
    echo "CHECK app-alive FAIL DRV9 ended while playing"
    fail=1
fi
[ "$fail" -eq 0 ] || { echo "--- DRV9:"; cat "$work/app.log"; }
exit "$fail"
