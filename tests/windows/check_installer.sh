#!/usr/bin/env bash
# Installs tessel silently under Wine (WINEPREFIX), starts the installed tessel.exe until it
# prints its start-up lines, then uninstalls it and checks that nothing is left behind.
set -euo pipefail
setup=$1
drive=$WINEPREFIX/drive_c
installed="$drive/Program Files/tessel"
wait_for() { # seconds, then a command that must come true
    local until=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < until)) || return 1
        sleep 0.5
    done
}
fail() {
    echo "installer check: $*" >&2
    exit 1
}

wine "$setup" /S
wait_for 60 test -f "$installed/uninstall.exe" || fail "nothing was installed"
for file in tessel.exe Qt6Widgets.dll platforms/qwindows.dll styles/qwindowsvistastyle.dll \
    tls/qschannelbackend.dll libstdc++-6.dll ts.png README.txt; do
    [[ -f "$installed/$file" ]] || fail "$file is missing"
done
menu=$(find "$drive" -path '*Start Menu/Programs/tessel/tessel.lnk' | head -1)
[[ -n $menu ]] || fail "no Start menu entry"

out=$(mktemp)
# The installed program has the Windows platform only, as a user gets it.
wine "$installed/tessel.exe" >"$out" 2>&1 &
started=$!
wait_for 60 grep -q "^ffmpeg = " "$out" || fail "tessel.exe did not start: $(cat "$out")"
grep -q "^conf_file = 'C:\\\\\\\\users" "$out" || fail "unexpected start-up lines: $(cat "$out")"
wine taskkill /f /im tessel.exe >/dev/null 2>&1 || true
wait "$started" || true
rm -f "$out"

wine "$installed/uninstall.exe" /S
wait_for 60 test ! -e "$installed" || fail "left behind: $(find "$installed")"
[[ ! -e $menu ]] || fail "the Start menu entry is left behind"
echo "installer check: installed, started and uninstalled"
