#!/usr/bin/env bash
# DRV9 in Ardour 7, headless (ardour7-lua on a JACK server of its own with the
# dummy driver): a session with a MIDI track playing DRV9 as its instrument,
# live notes in and sound out, Output set through the host and heard, a
# factory preset chosen in Ardour, a recorded region, saved, closed, reopened
# (plug-in, preset, values and cables back, the region plays), and exported
# (a non-silent, finite file). The plug-in is installed only into a
# temporary HOME (~/.lv2 or ~/.vst3): the user's folders stay untouched.
# Usage: ardour_session.sh LV2|VST3 path/to/bundle path/to/drv9_realhost_probe
set -euo pipefail
format="$1"
bundle="$(realpath "$2")"
probe="$(realpath "$3")"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../apps/run_guard.sh" 540 "$@"
source "$here/jack_dummy.sh"

export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
case "$format" in
    LV2)
        mkdir -p "$HOME/.lv2"
        cp -r "$bundle" "$HOME/.lv2/"
        plugin_id="$(sed -n 's/^<\(http[^>]*\)>$/\1/p' "$bundle/manifest.ttl" | head -n1)"
        ;;
    VST3)
        mkdir -p "$HOME/.vst3"
        cp -r "$bundle" "$HOME/.vst3/"
        plugin_id="DRV9"
        ;;
    *) echo "usage: $0 LV2|VST3 bundle probe"; exit 2 ;;
esac

start_jack
start_notes

failed=0
# Ardour's own JACK client can fail under it: while it starts it can trip
# over its own callbacks and then cannot register its own ports (and may
# crash a moment later), and on a busy machine the server can drop its
# connection (the server reads a request it does not know and closes the
# socket). Neither goes through the plug-in, which never talks to JACK. A step
# whose log shows one of them runs once more; any other failure stands.
host_trouble='Cannot callback the server in notification thread|Cannot start Audio/MIDI engine|JackSocketClientChannel read fail'
run_step() {
    local attempt log="$work/$1.log"
    for attempt in 1 2; do
        jack_alive "before the $1 step"
        # A session that a failed first attempt began is begun again.
        [ "$1" = create ] && rm -rf "$work/session"
        DRV9_STEP="$1" DRV9_FORMAT="$format" DRV9_PLUGIN_ID="$plugin_id" DRV9_SESSION_DIR="$work/session" \
            DRV9_SESSION_NAME=drv9 DRV9_MIDI_SOURCE=drv9notes:out DRV9_WORK="$work" DRV9_PROBE="$probe" \
            timeout --foreground -k 10 240 ardour7-lua "$here/ardour_session.lua" >"$log" 2>&1 || true
        if ! grep -q '^CHECK .* FAIL' "$log" && grep -q '^DONE' "$log"; then
            grep '^CHECK' "$log"
            return 0
        fi
        if [ "$attempt" -eq 1 ] && grep -Eq "$host_trouble" "$log"; then
            echo "NOTE the $1 step runs again: Ardour's own JACK client failed" \
                "($(grep -Eo "$host_trouble" "$log" | head -n1))"
            continue
        fi
        grep '^CHECK' "$log" || true
        echo "Ardour's $1 step failed; its log:"
        { grep -v '^CHECK' "$log" || true; } | tail -n 40
        echo "the JACK server's log:"
        tail -n 20 "$work/jackd.log"
        failed=1
        return 0
    done
}

# The plug-in's own state as Ardour stored it in snapshot $1: for LV2 the
# JUCE state string in the snapshot's state folder, for VST3 the base64 chunk
# in the snapshot file. Prints the state's XML.
plugin_state() {
    local snapshot="$work/session/$1.ardour"
    if [ "$format" = LV2 ]; then
        local dir id
        dir="$(grep -o 'state-dir="[^"]*"' "$snapshot" | head -n1 | cut -d'"' -f2)"
        id="$(grep -o '<Processor id="[0-9]*" name="DRV9"[^>]*type="lv2"' "$snapshot" | head -n1 | cut -d'"' -f2)"
        sed -n 's/.*StateString> "\([^"]*\)".*/\1/p' "$work/session/plugins/$id/$dir/state.ttl" |
            "$probe" juce-base64 | tr -d '\000'
    else
        sed -n 's/.*<chunk>\([^<]*\)<\/chunk>.*/\1/p' "$snapshot" | base64 -d | tr -d '\000'
    fi
}

# What the plug-in stored: the preset chosen in Ardour, its five cables, and
# the Output value set through the host.
check_state() {
    local xml
    xml="$(plugin_state "$1" || true)"
    local cables
    cables="$(grep -ao '&quot;src&quot;' <<<"$xml" | wc -l)"
    if grep -aq 'presetName="Berlin Five"' <<<"$xml" && [ "$cables" -eq 5 ] &&
        grep -aq '<PARAM id="output" value="-12.0"/>' <<<"$xml"; then
        echo "CHECK plugin-state-in-$1 ok Berlin Five, 5 cables, Output -12 dB"
    else
        echo "CHECK plugin-state-in-$1 FAIL preset '$(grep -ao 'presetName="[^"]*"' <<<"$xml")'," \
            "$cables cables, '$(grep -ao '<PARAM id="output"[^>]*>' <<<"$xml")'"
        failed=1
    fi
}

if [ "$format" = VST3 ]; then
    # Ardour loads a VST3 plug-in only from its scan cache, once its own
    # plug-in discovery has noted the bundle: a first look, then its scanner
    # indexes the bundle (Debian's scanner needs Ardour's library folder when
    # run by hand).
    run_step discover
    LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -q "$HOME/.vst3/$(basename "$bundle")"
fi
[ "$failed" -eq 0 ] && run_step create
[ "$failed" -eq 0 ] && check_state drv9
[ "$failed" -eq 0 ] && run_step reopen
# Saved again after the reopened plug-in restored its state: what it stores
# now is what came back.
[ "$failed" -eq 0 ] && check_state reopened

if [ "$failed" -eq 0 ]; then
    # Ardour 7's export utility can deadlock right after it loads a session,
    # before it exports anything (its main thread waits for its butler
    # thread, which waits for a lock); it does so with the plug-in missing
    # from the session as well. Such an attempt is ended and made again.
    for attempt in 1 2 3; do
        rm -f "$work/export.wav"
        status=0
        timeout --foreground -k 10 90 ardour7-export -b float -o "$work/export.wav" "$work/session" reopened \
            >"$work/export.log" 2>&1 || status=$?
        if [ "$attempt" -lt 3 ] && { [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; } &&
            ! grep -q 'Exporting Audio' "$work/export.log"; then
            echo "NOTE the export runs again: Ardour's export utility hung before exporting"
            continue
        fi
        break
    done
    stats="$("$probe" wav "$work/export.wav" 2>&1 || true)"
    read -r _ frames _ peak _ _ _ nonfinite <<<"$stats" || true
    if [ "${frames:-0}" -gt 48000 ] && [ "${nonfinite:-1}" -eq 0 ] && awk -v p="${peak:--999}" 'BEGIN { exit !(p > -60 && p <= 0.5) }'; then
        echo "CHECK export ok $stats"
    else
        echo "CHECK export FAIL $stats"
        tail -n 20 "$work/export.log"
        failed=1
    fi
fi
jack_alive "at the end"
[ "$failed" -eq 0 ] && echo "DRV9 ($format) plays, keeps its state and exports in Ardour 7"
exit "$failed"
