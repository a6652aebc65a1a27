#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# Installs what the project needs, builds it, and runs the real wizard against the bundled fake
# IAD inside the network lab (tools/netns-lab.sh), so nothing reaches a real network.
#
# With an X display (DISPLAY set; Wayland desktops provide one too) the wizard opens there, as
# the user who ran sudo, and you click through it. Without one it runs on a virtual X display,
# goes through a PPPoE run by itself and saves a screenshot of every page in build/demo/.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"

if [ "$(id -u)" -ne 0 ]; then
    echo "demo: the network lab needs root; run: sudo -E tools/demo.sh" >&2
    exit 77
fi
bash tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

bin=$repo/build/release
scenario=$repo/tools/scenarios/demo.scn
transcript=$repo/build/demo/transcript.txt
mkdir -p "$repo/build/demo"

# The wizard in the lab's pc namespace: the lab's own ping range lets a normal user probe the
# IAD there, as most desktops allow it anyway.
run_wizard='sysctl -qw net.ipv4.ping_group_range="0 2147483647"; exec "$@"'

if [ -n "${DISPLAY:-}" ]; then
    as_user=()
    if [ -n "${SUDO_UID:-}" ] && [ "$SUDO_UID" != 0 ]; then
        home=$(getent passwd "$SUDO_UID" | cut -d: -f6)
        as_user=(setpriv --reuid="$SUDO_UID" --regid="$SUDO_GID" --init-groups
            env HOME="$home" XAUTHORITY="${XAUTHORITY:-$home/.Xauthority}"
            XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-/run/user/$SUDO_UID}")
    fi
    echo "demo: the wizard opens on your display; the fake IAD takes every mode."
    tools/netns-lab.sh --scenario "$scenario" --transcript "$transcript" -- \
        sh -c "$run_wizard" wizard "${as_user[@]}" "$bin/tarnvex-mini"
    echo "demo: what the fake IAD received is in $transcript"
    exit 0
fi

# No display: a virtual one, and the demo plays the user. The trap comes first, so that a
# display that fails to start leaves no directory behind either.
shots=$repo/build/demo
xvfb_dir=$(mktemp -d)
XVFB_PID=
trap 'if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null; fi; rm -rf "$xvfb_dir"' EXIT
# shellcheck source=xvfb.sh
. "$repo/tools/xvfb.sh"
start_xvfb "$xvfb_dir"

tools/netns-lab.sh --scenario "$scenario" --transcript "$transcript" -- \
    sh -c "$run_wizard" wizard "$bin/tarnvex-mini" >"$shots/wizard.log" 2>&1 &
lab=$!

# Waits for a visible wizard window other than $1 and prints its id.
next_window() {
    for _ in $(seq 300); do
        local id
        id=$(xdotool search --onlyvisible --name '^(Toramo|ERROR)$' 2>/dev/null | tail -n1 || true)
        if [ -n "$id" ] && [ "$id" != "$1" ]; then
            sleep 0.5  # let it paint
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    echo "demo: the wizard did not show its next page" >&2
    return 1
}
snap() { "$bin/tools/x11-snapshot" "$shots/$1.png"; }

w=$(next_window none); snap 1-agreement; xdotool key Return
w=$(next_window "$w"); snap 2-mode; xdotool key Return
w=$(next_window "$w")
xdotool type --delay 30 'demo@isp'; xdotool key Tab; xdotool type --delay 30 'secret'
snap 3-pppoe; xdotool key Return
w=$(next_window "$w"); snap 4-apply; xdotool key Return
w=$(next_window "$w"); snap 5-done; xdotool key Return
wait "$lab"
echo "demo: the wizard ran a PPPoE setup against the fake IAD."
echo "demo: screenshots of every page are in $shots (1-agreement.png ... 5-done.png),"
echo "demo: the wizard's log in $shots/wizard.log, what the IAD received in $transcript"
