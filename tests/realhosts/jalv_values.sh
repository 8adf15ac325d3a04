#!/usr/bin/env bash
# The parameter values an LV2 host sees: DRV9's LV2 bundle in jalv's GTK
# front end (generic controls, on an X server of the check's own) on a JACK
# server of its own with the dummy driver. jalv learns the values of LV2
# parameters only from the plug-in's patch:Set messages, which it prints with
# --dump; its console front end cannot show them (its `controls` command prints
# a port's value, 0, for every parameter). Two starts: a new instance must
# announce every parameter with "Init"'s values, and an instance started with
# the factory preset "Flute Lead" chosen in jalv must announce that preset's.
# The bundle goes only into a temporary HOME's ~/.lv2.
# Usage: jalv_values.sh path/to/DRV9.lv2
set -euo pipefail
bundle="$(realpath "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../apps/run_guard.sh" 240 "$@"
source "$here/../apps/x_session.sh"
source "$here/jack_dummy.sh"
start_x_session
# jalv's window needs no window manager, and twm would place it interactively,
# holding the X server (and with it the plug-in's own X connection) until a
# click that never comes.
guard_end "$x_wm_pid"

export HOME="$work/home"
mkdir -p "$HOME/.lv2"
cp -r "$bundle" "$HOME/.lv2/"
uri="$(sed -n 's/^<\(http[^>]*\)>$/\1/p' "$bundle/manifest.ttl" | head -n1)"
# The parameters the bundle declares (patch:writable on the plug-in).
declared="$(awk '/patch:writable/ { on = 1 } on && /plug:/ { n++ } on && /;/ { exit } END { print n + 0 }' "$bundle/dsp.ttl")"

# Runs jalv.gtk3 with the given options, on a JACK server of its own, until it
# has printed a message for every declared parameter (or 20 s), then ends both;
# its dump is in $work/$1.log.
run_jalv() {
    local name="$1"
    shift
    start_jack
    stdbuf -oL jalv.gtk3 --generic-ui --dump "$@" "$uri" \
        >"$work/$name.log" 2>&1 &
    local pid=$!
    pids+=("$pid")
    for _ in $(seq 200); do
        kill -0 "$pid" 2>/dev/null || break
        [ "$(announced "$name")" -ge "$declared" ] && break
        sleep 0.1
    done
    # Messages still on their way (a preset's values come twice) settle.
    sleep 1
    jack_alive "after jalv ($name)"
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "jalv.gtk3 ($name) ended early:"
        cat "$work/$name.log"
        exit 1
    fi
    stop_jalv "$pid"
    guard_end "$jack_pid"
}

# Ends jalv.gtk3, killing it if SIGTERM has not ended it within 5 s.
stop_jalv() {
    kill "$1" 2>/dev/null || true
    for _ in $(seq 50); do
        kill -0 "$1" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$1" 2>/dev/null; then
        echo "(jalv.gtk3 did not end within 5 s of SIGTERM: killed)"
        kill -9 "$1" 2>/dev/null || true
    fi
    wait "$1" 2>/dev/null || true
}

# How many different parameters the plug-in announced in run $1.
announced() {
    { grep -o "patch:property <$uri:[a-z0-9_]*>" "$work/$1.log" 2>/dev/null || true; } | sort -u | wc -l
}

# The last value the plug-in announced for parameter $2 in run $1.
value_of() {
    awk -v prop="patch:property <$uri:$2>" '
        index($0, prop) { want = 1; next }
        want && /patch:value/ { split($0, quoted, "\""); last = quoted[2]; want = 0 }
        END { print (last == "" ? "none" : last) }' "$work/$1.log"
}

fail=0
# expect RUN PARAMETER VALUE: the host's last value is VALUE (to 0.0005).
expect() {
    local got
    got="$(value_of "$1" "$2")"
    if [ "$got" != none ] && awk -v g="$got" -v w="$3" 'BEGIN { d = g - w; exit !(d < 0.0005 && d > -0.0005) }'; then
        echo "CHECK jalv-value ok $1: $2 = $got (expected $3)"
    else
        echo "CHECK jalv-value FAIL $1: $2 = $got, expected $3"
        fail=1
    fi
}
expect_all() {
    local n
    n="$(announced "$1")"
    if [ "$n" -eq "$declared" ]; then
        echo "CHECK jalv-all ok $1: $n of $declared parameters announced"
    else
        echo "CHECK jalv-all FAIL $1: $n of $declared parameters announced"
        fail=1
    fi
}

if [ "$declared" -lt 200 ]; then
    echo "CHECK jalv-declared FAIL only $declared parameters found in dsp.ttl"
    exit 1
fi

# A new instance plays "Init": Master 0.664, Vibrato Speed 0.4, Output 0 dB
# and Keys Tempo 120 BPM (values as the host shows them, in their own ranges).
run_jalv new
expect_all new
expect new master 0.664
expect new kb_vibspd 0.4
expect new kb_bpm 120
expect new output 0

# "Flute Lead" (preset 21 of the bundle): Master 0.576, Vibrato Speed 0.5.
run_jalv preset --preset "$uri:preset21"
expect_all preset
expect preset master 0.576
expect preset kb_vibspd 0.5
expect preset kb_bpm 120

if [ "$fail" -ne 0 ]; then
    for name in new preset; do
        echo "--- jalv's output ($name), first lines:"
        head -n 40 "$work/$name.log"
    done
fi
[ "$fail" -eq 0 ] && echo "jalv sees DRV9's parameter values"
exit "$fail"
