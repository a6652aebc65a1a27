#!/usr/bin/env bash
# The station's stop (dist/tarnvex-mini-station-stop) against a stand-in for the station
# that answers interrupts as the batch does: the first asks it to stop after the devices in
# hand, a second within 5 s stops it at once (status 130).
#   station_stop.sh
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
stop=$repo/dist/tarnvex-mini-station-stop
work=$(mktemp -d)
station=''
cleanup() {
  [ -z "$station" ] || kill -KILL "$station" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
ms() { echo $(($(date +%s%N) / 1000000)); }

# The stand-in: FINISH is how long its devices in hand take after the first interrupt
# ("never": until stopped at once). Each interrupt is a line of WORK/ints.
start_station() {
  local finish=$1
  : >"$work/ints"
  # Python: a background job of a script starts with SIGINT ignored, which bash cannot undo.
  /usr/bin/python3 -c '
import os, signal, sys, time
finish, ints = sys.argv[1], sys.argv[2]
first = None
def on_int(*_):
    global first
    now = time.monotonic()
    with open(ints, "a") as f:
        f.write("%d\n" % int(now * 1000))
    if first is not None and now - first <= 5:
        os._exit(130)
    first = now
signal.signal(signal.SIGINT, on_int)
open(ints + ".ready", "w").close()
while True:
    if first is not None and finish != "never" and time.monotonic() - first >= int(finish) / 1000:
        sys.exit(0)
    time.sleep(0.05)
' "$finish" "$work/ints" &
  station=$!
  for _ in $(seq 100); do [ -e "$work/ints.ready" ] && break; sleep 0.02; done
  rm -f "$work/ints.ready"
}

# Devices that finish 0.5 s after the first interrupt: one interrupt, and the stop returns
# once the station has ended, not before.
start_station 500
t0=$(ms)
sh "$stop" "$station" 10 2>"$work/err" || fail "the stop of a station that ended failed: $(cat "$work/err")"
took=$(($(ms) - t0))
! kill -0 "$station" 2>/dev/null || fail "the stop returned while the station still ran"
[ "$(wc -l <"$work/ints")" -eq 1 ] || fail "a station that ended was interrupted $(wc -l <"$work/ints") times"
((took >= 400 && took < 3000)) || fail "the stop took $took ms for a station that ended after 500 ms"
[ ! -s "$work/err" ] || fail "the stop warned about a station that ended: $(cat "$work/err")"
wait "$station" || fail "the stand-in ended with $?"
station=''

# A device that never finishes: past the deadline (more than the 5 s in which the station
# takes a repeat as the second) the second interrupt, within 5 s of the
# one before it, stops the station at once; the journal gets a warning.
start_station never
t0=$(ms)
sh "$stop" "$station" 6 2>"$work/err" || fail "the stop failed: $(cat "$work/err")"
took=$(($(ms) - t0))
code=0
wait "$station" || code=$?
station=''
[ "$code" -eq 130 ] || fail "the station was not stopped at once: status $code"
mapfile -t ints <"$work/ints"
[ "${#ints[@]}" -eq 3 ] || fail "expected the first interrupt and two more, got ${#ints[@]}"
(((ints[1] - ints[0]) >= 6000)) || fail "the second interrupt came $((ints[1] - ints[0])) ms after the first, before the deadline"
(((ints[2] - ints[1]) <= 5000)) || fail "the last two interrupts are $((ints[2] - ints[1])) ms apart"
((took < 10000)) || fail "the stop took $took ms"
grep -qx '<4>station-stop: the devices in hand have not finished within 6 s: stopping now' "$work/err" ||
  fail "no warning for the journal: $(cat "$work/err")"

# No main process (the station ended by itself before the stop): nothing to do.
sh "$stop" "" 1380 || fail "the stop without a station failed"
code=0
sh "$stop" 1 soon 2>/dev/null || code=$?
[ "$code" -eq 2 ] || fail "a deadline of no seconds was taken: status $code"
echo "station-stop: ends a station that finishes at the first interrupt, stops one that does not at its deadline"
