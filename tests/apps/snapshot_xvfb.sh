#!/usr/bin/env bash
# The snapshot mode of the standalone app in a real window: an X server of its
# own (Xvfb) with a window manager (twm), both checked alive. Three runs write
# the synth panel, the settings page and the manual view as PNG files, each
# checked by drv9_png_check (decoded, sized as the snapshot mode says, not
# blank). The app opens and closes its window once per run.
# Usage: snapshot_xvfb.sh path/to/DRV9 path/to/drv9_png_check with-manual|no-manual [folder to keep the pictures in]
# ("no-manual": the build embeds no manual text, so the manual view is empty.)
set -euo pipefail
app="$1"
check="$2"
manual="$3"
keep="${4:-}"
work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# A display number of its own (see host_editor_xvfb.sh): the X server's lock
# file makes the choice atomic.
display=""
for n in $(seq 200 259); do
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

LANG=C HOME="$work" twm >"$work/twm.log" 2>&1 &
twm_pid=$!
pids+=("$twm_pid")
sleep 0.5
if ! kill -0 "$twm_pid" 2>/dev/null; then
    echo "twm ended at once:"
    cat "$work/twm.log"
    exit 1
fi
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# One run: name, then the snapshot variables. A fresh home each time, so that
# no saved state or window size of an earlier run is picked up.
shoot() {
    local name="$1"
    shift
    local home="$work/home-$name"
    mkdir -p "$home"
    local out="$work/$name.png"
    env HOME="$home" DRV9_SNAPSHOT="$out" "$@" "$app" >"$work/$name.log" 2>&1 &
    local app_pid=$!
    for _ in $(seq 150); do
        [ -s "$out" ] && break
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    sleep 0.3
    if ! kill -0 "$app_pid" 2>/dev/null; then
        echo "the app ended by itself during the $name snapshot:"
        cat "$work/$name.log"
        return 1
    fi
    kill "$app_pid"
    wait "$app_pid" 2>/dev/null || true
    if ! kill -0 "$twm_pid" 2>/dev/null; then
        echo "twm died during the $name snapshot"
        return 1
    fi
    if [ ! -s "$out" ]; then
        echo "no $name snapshot written; the app's console:"
        cat "$work/$name.log"
        return 1
    fi
}

status=0
shoot panel DRV9_PRESET=17 DRV9_KEYS=1 DRV9_TAB=0 || status=1
shoot settings DRV9_TAB=1 DRV9_PANEL=1 || status=1
shoot manual DRV9_MANUAL=1 || status=1
[ "$status" -eq 0 ] || exit 1

# The content at twice its natural size; the manual view is the whole editor
# at the same width (its height follows the window's rounding).
"$check" "$work/panel.png" 3054 2136 || status=1
"$check" "$work/settings.png" 3054 2136 || status=1
if [ "$manual" = "with-manual" ]; then
    "$check" "$work/manual.png" 3054 2136 4 || status=1
else
    "$check" "$work/manual.png" 3054 2136 4 size-only || status=1
fi
if [ -n "$keep" ]; then
    # Pictures that passed go to the folder, the others beside them for a look.
    [ "$status" -eq 0 ] && dest="$keep" || dest="$keep/failed"
    mkdir -p "$dest"
    cp "$work/panel.png" "$work/settings.png" "$work/manual.png" "$dest/"
    echo "pictures copied to $dest"
fi
exit "$status"
