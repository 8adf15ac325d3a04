#!/usr/bin/env bash
# The standalone app with its window open and nothing happening: its CPU time
# over a stretch of wall time (from /proc/PID/stat) and its resident memory
# (VmRSS), in an X server and window manager of its own (Xvfb and twm on a
# display number far from :0), with no JACK server and no sound card (the app
# plays silently). Optionally shows the settings page first (tab 2) by a
# click on the top bar.
# Usage: bench/standalone_idle.sh path/to/DRV9 [seconds=30] [display=351] [cpu=7] [settings]
# Also prints the split by thread (from /proc/PID/task).
# DRV9_ARGS adds arguments to the app's command line (--no-gui: the floor
# without a window).
set -euo pipefail
app="$1"
seconds="${2:-30}"
display="${3:-351}"
cpu="${4:-7}"
page="${5:-panel}"
work="$(mktemp -d)"
Xvfb ":$display" -screen 0 1920x1200x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xpid=$!
cleanup() {
    [ -n "${apid:-}" ] && kill "$apid" 2>/dev/null || true
    [ -n "${wpid:-}" ] && kill "$wpid" 2>/dev/null || true
    kill "$xpid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
sleep 1
DISPLAY=":$display" twm >/dev/null 2>&1 &
wpid=$!
sleep 0.5
DISPLAY=":$display" HOME="$work" JACK_NO_START_SERVER=1 taskset -c "$cpu" "$app" ${DRV9_ARGS:-} >/dev/null 2>"$work/app.log" &
apid=$!
sleep 8 # the window opens, the first paints fill the caches
if [ "$page" = settings ] && command -v xdotool >/dev/null; then
    # The settings tab sits in the top bar, 985 px from the window's left edge
    # inside its border (the content drawn at 0.72, the opening size); twm
    # places the window where it likes and the window's own title bar varies,
    # so the click walks down the column from the title bar through the top
    # bar (above the tab nothing answers a click). The mouse then leaves.
    eval "$(DISPLAY=":$display" xdotool search --name '^DRV9$' getwindowgeometry --shell | head -5)"
    for dy in 20 27 34 41 48 55 62 69; do
        DISPLAY=":$display" xdotool mousemove --sync $((X + (WIDTH - 1099) / 2 + 985)) $((Y + dy)) sleep 0.2 click 1 sleep 0.3 || true
    done
    DISPLAY=":$display" xdotool mousemove 1900 1190
    sleep 2
fi
ticks() { awk '{ print $14 + $15 }' "/proc/$apid/stat"; }
# Each thread's CPU ticks, a line per thread: tid name ticks.
threads() {
    for t in /proc/$apid/task/*; do
        printf '%s %s %s\n' "${t##*/}" "$(tr ' ' _ <"$t/comm")" "$(sed 's/.*) //' "$t/stat" | awk '{ print $12 + $13 }')"
    done
}
hz=$(getconf CLK_TCK)
threads >"$work/threads0"
t0=$(ticks)
w0=$(date +%s.%N)
sleep "$seconds"
t1=$(ticks)
w1=$(date +%s.%N)
threads >"$work/threads1"
rss=$(awk '/VmRSS/ { print $2 }' "/proc/$apid/status")
hwm=$(awk '/VmHWM/ { print $2 }' "/proc/$apid/status")
awk -v t="$((t1 - t0))" -v hz="$hz" -v w0="$w0" -v w1="$w1" -v rss="$rss" -v hwm="$hwm" 'BEGIN {
    cpu = t / hz; wall = w1 - w0;
    printf "cpu_s %.2f over %.1f s wall: %.2f %% of a core; VmRSS %.1f MB, VmHWM %.1f MB\n",
        cpu, wall, 100 * cpu / wall, rss / 1024, hwm / 1024 }'
# The threads that used time, busiest first (threads started during the
# stretch count from zero).
awk -v hz="$hz" -v w0="$w0" -v w1="$w1" 'NR == FNR { before[$1] = $3; next }
    { d = $3 - before[$1]; if (d > 0) printf "  thread %s (%s): %.2f %% of a core\n", $1, $2, 100 * d / hz / (w1 - w0) }' \
    "$work/threads0" "$work/threads1" | sort -t: -k2 -rn
