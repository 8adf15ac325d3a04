#!/usr/bin/env bash
# The Debian package installed for real (apt), then removed: files land where
# hosts look, lv2ls lists DRV9 from the system folder, the installed
# standalone app starts in an X server of its own with a window manager, and
# Ardour finds both installed plug-ins; after removal nothing of it is left.
# A machine that already has a drv9 package installed keeps it: the check
# says so and stops.
# Usage: package_check.sh path/to/drv9_<version>_<arch>.deb
set -euo pipefail
deb="$(realpath "$1")"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../apps/run_guard.sh" 900 "$@"
source "$here/../apps/x_session.sh"
source "$here/jack_dummy.sh"
chmod 755 "$work" # apt's sandbox user reads the package from here
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
installed=0
on_exit() {
    stop_all
    [ "$installed" -eq 1 ] && $sudo dpkg -r drv9 >/dev/null 2>&1 || true
}

if dpkg-query -W -f='${Status}' drv9 2>/dev/null | grep -q "install ok installed"; then
    echo "a drv9 package is installed on this machine already: the package check leaves it alone and does not run"
    exit 0
fi

lv2_uri="https://quendal.audio/plugins/drv9"
files=(/usr/bin/drv9
       /usr/lib/vst3/DRV9.vst3/Contents/x86_64-linux/DRV9.so
       /usr/lib/lv2/DRV9.lv2/manifest.ttl /usr/lib/lv2/DRV9.lv2/dsp.ttl /usr/lib/lv2/DRV9.lv2/libDRV9.so
       /usr/share/applications/audio.quendal.drv9.desktop
       /usr/share/icons/hicolor/scalable/apps/drv9.svg /usr/share/icons/hicolor/256x256/apps/drv9.png)
fail=0
report() { # name, ok (0/1), detail
    if [ "$2" -eq 0 ]; then echo "CHECK $1 ok $3"; else echo "CHECK $1 FAIL $3"; fail=1; fi
}

DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
    { echo "apt could not install $deb:"; tail -n 20 "$work/apt.log"; exit 1; }
installed=1
version="$(dpkg-query -W -f='${Version}' drv9)"
report installed "$([ "$version" = 1.0.3 ]; echo $?)" "drv9 $version"

missing=""
for f in "${files[@]}"; do [ -e "$f" ] || missing="$missing $f"; done
report files-in-place "$([ -z "$missing" ]; echo $?)" "${missing:-all ${#files[@]} where hosts and desktops look}"
report standalone-on-path "$([ "$(command -v drv9)" = /usr/bin/drv9 ]; echo $?)" "$(command -v drv9 || echo none)"
desktop=/usr/share/applications/audio.quendal.drv9.desktop
report desktop-entry "$(grep -qx 'Exec=drv9' "$desktop" && grep -qx 'Icon=drv9' "$desktop"; echo $?)" "Exec=drv9, Icon=drv9"

# lv2ls in an empty HOME: only the system folders are searched.
home="$work/home"
mkdir -p "$home"
listed="$(HOME="$home" lv2ls 2>/dev/null | grep -cx "$lv2_uri" || true)"
bundle="$(HOME="$home" lv2info "$lv2_uri" 2>/dev/null | sed -n 's/^[[:space:]]*Bundle:[[:space:]]*//p' | head -n1)"
report lv2ls-lists-drv9 "$([ "$listed" -eq 1 ] && [ "$bundle" = file:///usr/lib/lv2/DRV9.lv2/ ]; echo $?)" "bundle $bundle"

# The installed standalone app in an X server of its own, with twm alive.
start_x_session
rc=0
HOME="$home" timeout --foreground -k 5 6 drv9 >"$work/standalone.log" 2>&1 || rc=$?
twm_alive="$(guard_alive "$x_wm_pid"; echo $?)"
report standalone-starts "$([ "$rc" -eq 124 ] && [ "$twm_alive" -eq 0 ]; echo $?)" \
    "ran 6 s until stopped (exit $rc), twm alive: $([ "$twm_alive" -eq 0 ] && echo yes || echo no)"
[ "$rc" -eq 124 ] || { tail -n 20 "$work/standalone.log"; check_x_session || true; }
stop_x_session

# Ardour finds both installed plug-ins (its VST3 cache filled by its scanner).
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
start_jack
ardour_step() {
    DRV9_STEP="$1" DRV9_LV2_URI="$lv2_uri" timeout --foreground -k 10 240 ardour7-lua "$here/ardour_session.lua" >"$work/$1.log" 2>&1 || true
}
ardour_step discover
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -q /usr/lib/vst3/DRV9.vst3
ardour_step find
grep '^CHECK' "$work/find.log" || true
if grep -q '^CHECK .* FAIL' "$work/find.log" || ! grep -q '^DONE' "$work/find.log" ||
    [ "$(grep -c '^CHECK installed-.*-found ok' "$work/find.log")" -ne 2 ]; then
    echo "Ardour did not find both installed plug-ins; its log:"
    tail -n 30 "$work/find.log"
    fail=1
fi
stop_all

# Removal: nothing of the package is left.
listing="$(dpkg -L drv9)"
$sudo dpkg -r drv9 >"$work/remove.log" 2>&1 || { cat "$work/remove.log"; fail=1; }
installed=0
left=""
for f in "${files[@]}" /usr/lib/vst3/DRV9.vst3 /usr/lib/lv2/DRV9.lv2; do [ -e "$f" ] && left="$left $f"; done
while read -r f; do
    [ -f "$f" ] && left="$left $f"
done <<<"$listing"
state="$(dpkg-query -W -f='${Status}' drv9 2>/dev/null || echo "not installed")"
report removed-cleanly "$([ -z "$left" ] && ! grep -q 'install ok installed' <<<"$state"; echo $?)" \
    "${left:-no file of the package left, status: $state}"

[ "$fail" -eq 0 ] && echo "the drv9 package installs, plays its part in hosts and removes cleanly"
exit "$fail"
