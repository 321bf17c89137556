#!/usr/bin/env bash
# Checks tessel's window as a screen reader sees it: starts the program on a
# private X server with its own session bus and accessibility bus, lets
# accessibility_walk.py read every control's name off the bus, and cleans up.
#
# Usage: check_accessibility.sh /path/to/tessel
# Needs Debian's xvfb dbus at-spi2-core python3-pyatspi, which scripts/test installs.
# Takes a second or two; every wait is bounded, so about 60 s at worst.
# Exit: 0 all controls named well, 1 problems found, 2 the check could not run.
set -u

prog=${1:?usage: $0 /path/to/tessel}
here=$(cd "$(dirname "$0")" && pwd)
# pyatspi comes from Debian's python3-pyatspi, so use Debian's python even
# when another python3 is first on PATH.
python=${PYTHON:-/usr/bin/python3}

for tool in Xvfb dbus-daemon dbus-send /usr/libexec/at-spi-bus-launcher "$python"; do
    command -v "$tool" >/dev/null || { echo "missing $tool"; exit 2; }
done
"$python" -c 'import pyatspi' 2>/dev/null || { echo "missing pyatspi for $python"; exit 2; }
[ -x "$prog" ] || { echo "not a program: $prog"; exit 2; }

work=$(mktemp -d /tmp/tessel-a11y.XXXXXX)
# Everything this run starts carries this mark in its environment, the bus
# helpers that D-Bus starts on demand too, so cleanup can find them by it.
mark="TESSEL_A11Y_RUN=$work"
mkdir -m 700 "$work/home" "$work/run"
# A fresh HOME gives tessel fresh settings ($HOME/tessel) and keeps it from
# meeting a tessel the user already runs (it allows one per user); the
# runtime folder keeps the bus sockets private to this run.
export HOME=$work/home XDG_RUNTIME_DIR=$work/run
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
pids=()

# wait_for SECONDS COMMAND...: poll COMMAND until it succeeds, 10 times a second.
wait_for() {
    local tries=$(( $1 * 10 )); shift
    until "$@"; do
        (( tries-- > 0 )) || return 1
        sleep 0.1
    done
}

stop() {  # TERM the given pids, then KILL whatever is left after 3 s
    [ $# -gt 0 ] || return 0
    kill "$@" 2>/dev/null
    wait_for 3 none_alive "$@" || kill -9 "$@" 2>/dev/null
}

none_alive() { ! kill -0 "$@" 2>/dev/null; }

marked() {  # pids of the processes that carry this run's mark
    grep -lzxF "$mark" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3
}

cleanup() {
    # tessel first, then the session bus (its end makes the accessibility bus
    # helpers quit), then the X server, then any helper still running.
    for (( i=${#pids[@]}-1; i>=0; i-- )); do stop "${pids[i]}"; done
    wait 2>/dev/null
    stop $(marked)
    if [ "${rc:-2}" -eq 0 ]; then rm -rf "$work"; else echo "logs kept in $work"; fi
}
trap cleanup EXIT
trap 'exit 2' INT TERM HUP

# Xvfb picks a free display itself and writes its number to fd 3.
env "$mark" Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
    3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for 5 test -s "$work/display" || { echo "Xvfb did not start"; exit 2; }
export DISPLAY=:$(head -n1 "$work/display")

env "$mark" dbus-daemon --session --nofork --print-address=3 \
    3>"$work/bus" >"$work/dbus.log" 2>&1 &
pids+=($!)
wait_for 5 test -s "$work/bus" || { echo "the session bus did not start"; exit 2; }
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")

# Start the accessibility bus now, so tessel finds it when it starts up.
timeout 5 dbus-send --session --print-reply --dest=org.a11y.Bus \
    /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null \
    || { echo "the accessibility bus did not start"; exit 2; }

started=$EPOCHREALTIME
env "$mark" QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    "$prog" >"$work/tessel.log" 2>&1 &
pids+=($!)
tessel=$!

timeout 30 "$python" "$here/accessibility_walk.py" tessel 15
rc=$?
[ $rc -eq 124 ] && { echo "accessibility: the walk took too long"; rc=2; }
if ! kill -0 "$tessel" 2>/dev/null; then
    echo "accessibility: tessel quit during the check (see tessel.log)"; rc=2
fi
awk -v a="$started" -v b="$EPOCHREALTIME" \
    'BEGIN { printf "accessibility: done %.1f s after tessel started\n", b - a }'
exit $rc
