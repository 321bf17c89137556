#!/usr/bin/env bash
# Runs tst_screen.exe under Wine (WINEPREFIX) with Qt's Windows platform on a display of its
# own, 1280x800 at 144 DPI, as a laptop with its text made larger: the whole window must be on
# screen, and the task bar button must take the downloads' progress. The text is drawn in
# Tahoma, as on Windows, whatever fonts the machine has (windows_fonts.sh).
#   tests/windows/check_screen.sh <folder of tst_screen.exe>
set -euo pipefail
bin=$1
"$(dirname "$0")/windows_fonts.sh"
# Wine's desktop process keeps the display it started with: a fresh one takes this display,
# and goes again after, so no later program opens on a display that is gone.
wineserver -k 2>/dev/null || true
wineserver -w
log=$(mktemp --suffix=.txt)
number=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x800x24 3>"$number" >/dev/null 2>&1 &
xvfb=$!
desktop='HKCU\Control Panel\Desktop'
trap 'wine reg delete "$desktop" /v LogPixels /f >/dev/null 2>&1 || true
      wineserver -k 2>/dev/null || true
      wineserver -w
      kill "$xvfb" 2>/dev/null || true
      rm -f "$log" "$number"' EXIT
for _ in $(seq 100); do
    [[ -s $number ]] && break
    sleep 0.1
done
[[ -s $number ]] || { echo "screen check: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(cat "$number")
wine reg add "$desktop" /v LogPixels /t REG_DWORD /d 144 /f >/dev/null
status=0
timeout 120 wine "$bin/tst_screen.exe" \
    -platform windows:fontengine=freetype -o "Z:${log//\//\\},txt" </dev/null >/dev/null 2>&1 ||
    status=$?
cat "$log"
exit "$status"
