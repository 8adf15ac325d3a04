#!/usr/bin/env bash
# The snapshot mode of the standalone app in a real window: an X server of its
# own (Xvfb) with a window manager (twm), both checked alive, and a JACK server
# on its dummy driver so that audio runs. Three runs write the synth panel, the
# settings page and the manual view as PNG files, each checked by
# drv9_png_check (decoded, sized as the snapshot mode says, not blank). The app
# opens its window once per run. Two more runs check that the window opens at
# the size kept in the app's settings file (xwininfo).
# Usage: snapshot_xvfb.sh path/to/DRV9 path/to/drv9_png_check with-manual|no-manual [folder to keep the pictures in]
# ("no-manual": the build embeds no manual text, so the manual view is empty.)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/run_guard.sh" 200 "$@"
source "$here/x_session.sh"
source "$here/../realhosts/jack_dummy.sh"
app="$1"
check="$2"
manual="$3"
keep="${4:-}"
start_x_session
# Audio runs meanwhile, through a JACK server on its dummy driver.
start_jack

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
    guard_end "$app_pid"
    if ! check_x_session >/dev/null; then
        echo "the X session died during the $name snapshot:"
        check_x_session || true
        return 1
    fi
    # With the JACK server up the app has an audio device and says nothing.
    if grep -q "no audio device" "$work/$name.log"; then
        echo "the app ran without audio during the $name snapshot:"
        cat "$work/$name.log"
        return 1
    fi
    if [ ! -s "$out" ]; then
        echo "no $name snapshot written; the app's console:"
        cat "$work/$name.log"
        return 1
    fi
}

# The size of the app's window, "W H", while it runs.
window_size() {
    xwininfo -root -tree | sed -n 's/.*"DRV9": ("DRV9" "DRV9")  \([0-9]*\)x\([0-9]*\)+.*/\1 \2/p' | head -n1
}

# The window opens at the size kept in the app's settings file: once with none
# (the editor's 1099 x 768 plus the wrapper's frame), once with 1300 x 909 kept.
size_run() {
    local home="$1"
    HOME="$home" "$app" >/dev/null 2>&1 &
    local app_pid=$!
    # The window first maps small; wait until it has its size and keeps it.
    local size="" last=""
    for _ in $(seq 200); do
        sleep 0.25
        size="$(window_size)"
        if [ -n "$size" ] && [ "${size%% *}" -ge 400 ] && [ "$size" = "$last" ]; then
            break
        fi
        last="$size"
    done
    guard_end "$app_pid"
    echo "$size"
}
mkdir -p "$work/size-default" "$work/size-kept/.config"
cat >"$work/size-kept/.config/DRV9.settings" <<'SETTINGS'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="drv9EditorWidth" val="1300"/>
  <VALUE name="drv9EditorHeight" val="909"/>
</PROPERTIES>
SETTINGS
read -r w0 h0 <<<"$(size_run "$work/size-default")"
read -r w1 h1 <<<"$(size_run "$work/size-kept")"
# Within two pixels: the fixed aspect ratio may round the kept height.
near() { [ "$1" -ge $(($2 - 2)) ] && [ "$1" -le $(($2 + 2)) ]; }
if [ -z "${w0:-}" ] || [ -z "${w1:-}" ] || ! near $((w1 - w0)) $((1300 - 1099)) || ! near $((h1 - h0)) $((909 - 768)); then
    echo "the window did not open at the kept size: ${w0:-?} x ${h0:-?} without, ${w1:-?} x ${h1:-?} with 1300 x 909 kept"
    exit 1
fi
echo "window: $w0 x $h0 by default, $w1 x $h1 with 1300 x 909 kept"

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
