#!/usr/bin/env bash
# Checks the installer and the portable zip under Wine (WINEPREFIX), on a virtual display:
#   check_installer.sh <setup.exe> <portable.zip>
# Checks that the installer refuses Windows 8.1, installs tessel silently and checks what it put
# where and that a second install into another folder is refused, starts the installed
# tessel.exe, checks that the installer and the uninstaller refuse while it runs and remove
# nothing, then that the uninstaller removes everything it installed and nothing else; last,
# starts the portable copy.
set -euo pipefail
setup=$1
zip=$2
source_root=$(dirname "$0")/../..
version=$(sed -n 's/^project(tessel VERSION \([0-9.]*\).*/\1/p' "$source_root/CMakeLists.txt")
drive=$WINEPREFIX/drive_c
installed="$drive/Program Files/tessel"
windows_installed='C:\Program Files\tessel'
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\tessel'
all_users_menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/tessel"
work=$(mktemp -d)
xvfb=
started=

fail() {
    echo "installer check: $*" >&2
    exit 1
}
wait_for() { # seconds, then a command that must come true
    local until=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < until)) || return 1
        sleep 0.5
    done
}
# A Windows program under Wine, bounded; Wine's own complaints (and those of the desktop process
# it starts, which outlives the display) go to a log.
win() {
    timeout 120 wine "$@" 2>>"$work/wine.log"
}
cleanup() {
    if [[ -n $started ]]; then
        win taskkill /f /im tessel.exe >/dev/null || true
        wait "$started" 2>/dev/null || true
    fi
    [[ -z $xvfb ]] || kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Wine draws on the display its desktop process found: one left from an earlier program of this
# prefix, without the display, would hide the close request.
end_earlier_programs() {
    wineserver -k 2>/dev/null || true
    timeout 30 wineserver -w 2>/dev/null || true
}

start_display() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
    xvfb=$!
    wait_for 10 grep -q '[0-9]' "$work/display" || fail "Xvfb did not start"
    DISPLAY=:$(<"$work/display")
    export DISPLAY
}

install_silently() {
    win "$setup" /S || fail "the installer failed with status $?"
    [[ -f "$installed/uninstall.exe" ]] || fail "nothing was installed"
}

# Windows 8.1 is refused before anything is written, with its own status.
check_older_windows_refused() {
    win winecfg -v win81 || fail "Wine's Windows version could not be set"
    local status=0
    win "$setup" /S || status=$?
    win winecfg -v win10 || fail "Wine's Windows version could not be set back"
    ((status == 3)) || fail "the installer ran on Windows 8.1 with status $status"
    [[ ! -e $installed ]] || fail "the installer wrote $installed on Windows 8.1"
}

check_files() {
    local file
    for file in tessel.exe Qt6Widgets.dll platforms/qwindows.dll styles/qwindowsvistastyle.dll \
        tls/qschannelbackend.dll libstdc++-6.dll ts.png README.txt uninstall.exe \
        claim-plugin/tessel/yt_dlp_plugins/postprocessor/tessel_claim.py \
        extension/manifest.json extension/background.js; do
        [[ -f "$installed/$file" ]] || fail "$file is missing"
    done
}

check_readme() {
    local readme="$installed/README.txt"
    (($(grep -c $'\r$' "$readme") == $(wc -l <"$readme"))) ||
        fail "README.txt has lines without Windows line ends"
    grep -qF '%USERPROFILE%\tessel\tools' "$readme" ||
        fail "README.txt does not name the tools folder"
}

check_menu() {
    [[ -f $all_users_menu/tessel.lnk ]] || fail "no Start menu entry for all users"
    [[ -z $(find "$drive/users" -path '*Start Menu/Programs/tessel*') ]] ||
        fail "a Start menu entry lies in a user's own menu"
}

reg_value() { # name: prints its type and value, as "REG_SZ tessel"
    win reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$1 \{2,\}\(REG_[A-Z_]*\) \{2,\}\(.*\)$/\1 \2/p"
}

check_uninstall_entry() {
    local name want got
    while IFS='|' read -r name want; do
        got=$(reg_value "$name")
        [[ $got == "$want" ]] || fail "uninstall entry $name: '$got', not '$want'"
    done <<EOF
DisplayName|REG_SZ tessel
DisplayVersion|REG_SZ $version
DisplayIcon|REG_SZ $windows_installed\\tessel.exe,0
Publisher|REG_SZ tessel
InstallLocation|REG_SZ $windows_installed
UninstallString|REG_SZ "$windows_installed\\uninstall.exe"
QuietUninstallString|REG_SZ "$windows_installed\\uninstall.exe" /S
NoModify|REG_DWORD 0x1
NoRepair|REG_DWORD 0x1
EOF
    # The size the uninstall list shows, in KiB: that of the installed files, within 1%.
    local size kib
    size=$(reg_value EstimatedSize)
    [[ $size == 'REG_DWORD 0x'* ]] || fail "uninstall entry EstimatedSize: '$size'"
    kib=$(find "$installed" -type f -printf '%s\n' | awk '{ s += $1 } END { print int(s / 1024) }')
    ((${size#REG_DWORD } * 100 >= kib * 99 && ${size#REG_DWORD } * 100 <= kib * 101)) ||
        fail "uninstall entry EstimatedSize: $((${size#REG_DWORD })) KiB, the files $kib KiB"
}

scheme_key='HKLM\Software\Classes\tessel'

scheme_value() { # key below the scheme's, then a value's name or "" for its default
    local query=(/ve) name='(Default)'
    [[ -n $2 ]] && query=(/v "$2") && name=$2
    win reg query "$scheme_key$1" "${query[@]}" 2>/dev/null | tr -d '\r' |
        awk -v lead="    $name    " 'index($0, lead) == 1 { print substr($0, length(lead) + 1) }'
}

# tessel:<address> starts the installed tessel.exe with the address, as a browser opens it.
check_scheme() {
    local key name want got
    while IFS='|' read -r key name want; do
        got=$(scheme_value "$key" "$name")
        [[ $got == "$want" ]] || fail "scheme key $key value '$name': '$got', not '$want'"
    done <<SCHEME
||REG_SZ    URL:tessel address
|URL Protocol|REG_SZ    
\DefaultIcon||REG_SZ    $windows_installed\tessel.exe,0
\shell\open\command||REG_SZ    "$windows_installed\tessel.exe" "%1"
SCHEME
}

icon_of() {
    wrestool -x --type=14 "$1" 2>/dev/null | md5sum
}

check_icons() {
    [[ -n $(wrestool -l --type=14 "$installed/tessel.exe") ]] || fail "tessel.exe has no icon"
    [[ $(icon_of "$setup") == "$(icon_of "$installed/tessel.exe")" ]] ||
        fail "the installer does not show tessel's icon"
    [[ $(icon_of "$installed/uninstall.exe") == "$(icon_of "$installed/tessel.exe")" ]] ||
        fail "the uninstaller does not show tessel's icon"
}

start_tessel() { # tessel.exe, then the file its output goes to
    timeout 300 wine "$1" >"$2" 2>&1 &
    started=$!
}

stop_tessel() {
    win taskkill /f /im tessel.exe >/dev/null || true
    # Its "Killed" is no news.
    wait "$started" 2>/dev/null || true
    started=
}

start_installed() {
    # The installed program has the Windows platform only, as a user gets it.
    start_tessel "$installed/tessel.exe" "$work/out"
    wait_for 60 grep -q "^ffmpeg = " "$work/out" ||
        fail "tessel.exe did not start: $(cat "$work/out")"
    grep -q "^conf_file = 'C:\\\\\\\\users" "$work/out" ||
        fail "unexpected start-up lines: $(cat "$work/out")"
}

# Every file and folder with its size and time, to tell that nothing was removed or written.
snapshot() {
    find "$installed" -printf '%P %s %T@\n' | sort
}

# _?= runs the uninstaller in place and waits for it, giving its exit status; it then leaves
# itself and the folder. NSIS reads _?= only after a blank, and Wine would quote a word with a
# blank, hence the folder in two words.
uninstall() {
    win "$installed/uninstall.exe" "$@" '_?=C:\Program' 'Files\tessel'
}

# A second install into another folder is refused while this one stands: it would take over the
# uninstall entry and the Start menu link and orphan these files.
check_second_folder_refused() {
    local before status
    before=$(snapshot)
    status=0
    win "$setup" /S '/D=C:\tessel-elsewhere' || status=$?
    ((status == 2)) || fail "a second install into another folder ended with status $status"
    [[ ! -e "$drive/tessel-elsewhere" ]] || fail "a second install into another folder wrote files"
    [[ $(snapshot) == "$before" ]] || fail "a refused second install changed the installed files"
    check_menu
    check_uninstall_entry
}

check_refused_while_running() {
    local before status
    before=$(snapshot)
    status=0
    win "$setup" /S || status=$?
    ((status != 0)) || fail "the installer wrote over a running tessel and reported success"
    [[ $(snapshot) == "$before" ]] || fail "the installer changed files while tessel ran"

    status=0
    uninstall /S || status=$?
    ((status != 0)) || fail "the silent uninstaller reported success while tessel ran"
    [[ $(snapshot) == "$before" ]] || fail "the silent uninstaller removed files while tessel ran"
}

# The close request is asked before the uninstaller's own window opens, so the only window with
# its title is that box.
close_request() {
    timeout 30 xdotool search --sync --name "^tessel $version Uninstall\$" 2>/dev/null | head -1
}

# Wine takes keys only once a click made the box active, and not while it is still opening:
# clicked and sent Escape (Cancel) until it goes, a few times at most.
cancel() { # window
    for _ in {1..10}; do
        sleep 1
        xdotool windowraise "$1" mousemove --window "$1" 5 5 click 1 key Escape 2>/dev/null ||
            return 0
        sleep 0.5
        xdotool search --name "^tessel $version Uninstall\$" >/dev/null || return 0
    done
    return 1
}

check_close_request() {
    local before uninstaller box status
    before=$(snapshot)
    uninstall &
    uninstaller=$!
    box=$(close_request || true)
    if [[ -z $box ]]; then
        win taskkill /f /im uninstall.exe >/dev/null || true
        fail "the uninstaller showed no close request while tessel ran"
    fi
    cancel "$box" || fail "the close request did not take Cancel"
    status=0
    wait "$uninstaller" || status=$?
    # 2 is the cancelled close request's status; a cancelled page would give 1.
    ((status == 2)) || fail "the uninstaller ended with status $status after the close request"
    [[ $(snapshot) == "$before" ]] || fail "the uninstaller removed files after Cancel"
}

# An installed file that cannot go (a folder in its place here) fails the uninstall, which keeps
# itself and its entry for another try.
check_incomplete_uninstall() {
    rm "$installed/ts.png"
    mkdir -p "$installed/ts.png/in the way"
    local status=0
    uninstall /S || status=$?
    ((status != 0)) || fail "the uninstaller reported success with ts.png still there"
    [[ -f "$installed/uninstall.exe" ]] || fail "a failed uninstall removed the uninstaller"
    [[ -n $(reg_value DisplayName) ]] || fail "a failed uninstall removed the uninstall entry"
    rm -r "$installed/ts.png"
}

check_uninstalled() {
    # The user's own file beside tessel.exe, as tools once were.
    echo "not tessel's" >"$installed/yt-dlp.exe"
    uninstall /S || fail "the uninstaller failed with status $? with tessel closed"
    local left
    left=$(find "$installed" -mindepth 1 -printf '%P\n' | sort | tr '\n' ' ')
    # _?= leaves uninstall.exe.
    [[ $left == "uninstall.exe yt-dlp.exe " ]] || fail "left behind: $left"
    [[ ! -e $all_users_menu ]] || fail "the Start menu entry is left behind"
    [[ -z $(reg_value DisplayName) ]] || fail "the uninstall entry is left behind"
    ! win reg query "$scheme_key" >/dev/null 2>&1 || fail "the tessel: scheme is left registered"
    rm -r "$installed"
}

check_portable() {
    local folder=$drive/portable
    rm -rf "$folder"
    mkdir -p "$folder"
    unzip -q "$zip" -d "$folder" || fail "the portable zip cannot be unpacked"
    [[ -f $folder/tessel/portable && ! -s $folder/tessel/portable ]] ||
        fail "the portable zip has no empty file tessel/portable"
    local want
    want=$(printf '%s\n' "${installed_files[@]}" portable | sort)
    [[ $(find "$folder/tessel" -type f -printf '%P\n' | sort) == "$want" ]] ||
        fail "the portable zip does not hold what the installer installs and portable"
    start_tessel "$folder/tessel/tessel.exe" "$work/portable"
    local line
    line="conf_file = 'C:\\\\portable\\\\tessel\\\\data\\\\settings.json'"
    wait_for 60 grep -qF "$line" "$work/portable" ||
        fail "the portable tessel.exe keeps no settings beside itself: $(cat "$work/portable")"
    [[ -d $folder/tessel/data ]] || fail "the portable tessel.exe made no folder data beside itself"
    stop_tessel
    rm -rf "$folder"
}

end_earlier_programs
start_display
check_older_windows_refused
install_silently
check_files
check_readme
check_menu
check_uninstall_entry
check_scheme
check_icons
check_second_folder_refused
# What the portable zip must hold too.
mapfile -t installed_files < <(find "$installed" -type f ! -name uninstall.exe -printf '%P\n')
start_installed
check_refused_while_running
check_close_request
stop_tessel
check_incomplete_uninstall
install_silently # over the closed copy
check_files
check_uninstalled
check_portable
echo "installer check: installed, refused while tessel ran, uninstalled; portable copy started"
