#!/usr/bin/env bash
# Sourced (never run) by scripts that need a private virtual X display.
#
# start_xvfb DIR: starts Xvfb, sets DISPLAY and XVFB_PID. A client in another network namespace
# reaches the server only through its socket file in /tmp/.X11-unix, and an Xvfb that starts at
# the same moment can take that file over, so the server counts as started only when the file
# is its own; otherwise it is stopped and started again.
start_xvfb() {
    local dir=$1 attempt number
    for attempt in 1 2 3 4 5; do
        : >"$dir/xvfb.display"
        Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1024x768x24 3>"$dir/xvfb.display" \
            >"$dir/xvfb.log" 2>&1 &
        XVFB_PID=$!
        for _ in $(seq 200); do
            grep -q '^[0-9]' "$dir/xvfb.display" && break
            kill -0 "$XVFB_PID" 2>/dev/null || break
            sleep 0.05
        done
        number=$(head -n1 "$dir/xvfb.display")
        if [ -n "$number" ] && ss -xlpH 2>/dev/null | grep -F " /tmp/.X11-unix/X$number " |
            grep -q "pid=$XVFB_PID,"; then
            export DISPLAY=:$number
            return 0
        fi
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
        sleep "0.$attempt"
    done
    XVFB_PID=  # every attempt's server has been waited for; its pid may already be another's
    echo "no virtual X display could be started: $(cat "$dir/xvfb.log")" >&2
    return 1
}
