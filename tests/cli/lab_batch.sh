#!/usr/bin/env bash
# A bench of fake IADs, one after another, for the command line's batch: runs inside the pc
# namespace of tools/netns-lab.sh --no-iad and plays each device in the lab's iad namespace
# with a MAC of its own, as a technician plugs in one new device after the other.
#
#   lab_batch.sh WORK CLI FAKE_IAD DEVICES [interrupt]
#
# WORK holds batch.csv and device1.scn ... deviceN.scn; the run leaves cli.out (stdout),
# cli.err, log.csv, transcriptN, and cli.status there. Device N is plugged in only once the
# command line says it waits for row N, so the previous one has gone away first; when WORK
# holds a file waitsN with a number, only once it has said so that many times (a device that
# came back after its restart makes it wait again). With
# "interrupt" the command line gets SIGINT while it waits for the second row.
set -u
work=$1 cli=$2 fake=$3 devices=$4 interrupt=${5:-}
iad_pid=

# Waits (at most 60 s) until the command line's JSON output holds COUNT steps for a row.
wait_for_step() {  # step row count
    local i seen
    for ((i = 0; i < 1200; i++)); do
        seen=$(grep "\"step\":\"$1\"" "$work/cli.out" 2>/dev/null | grep -c "\"row\":$2[,}]")
        ((seen >= $3)) && return 0
        kill -0 "$cli_pid" 2>/dev/null || return 1
        sleep 0.05
    done
    echo "lab_batch: no step $1 for row $2" >&2
    return 1
}

unplug() {
    if [ -n "$iad_pid" ]; then
        kill -TERM "$iad_pid" 2>/dev/null
        wait "$iad_pid" 2>/dev/null
        iad_pid=
    fi
}

plug_in() {  # device number
    local mac
    mac=$(printf '02:00:00:00:00:%02x' "$1")
    ip -n "$LAB_IAD_NS" link set lab0 down
    ip -n "$LAB_IAD_NS" link set lab0 address "$mac"
    ip -n "$LAB_IAD_NS" link set lab0 up
    # A new device on the cable: the old neighbour entry goes, as with a pulled cable.
    ip neigh flush dev lab0
    ip netns exec "$LAB_IAD_NS" "$fake" --scenario "$work/device$1.scn" --listen 0.0.0.0:23 \
        --transcript "$work/transcript$1" >"$work/iad$1.out" &
    iad_pid=$!
}

trap unplug EXIT
"$cli" --accept-agreement --json --batch "$work/batch.csv" --log "$work/log.csv" \
    >"$work/cli.out" 2>"$work/cli.err" &
cli_pid=$!

for ((n = 1; n <= devices; n++)); do
    count=1
    [ -r "$work/waits$n" ] && count=$(cat "$work/waits$n")
    wait_for_step waiting "$n" "$count" || break
    if [ -n "$interrupt" ] && ((n == 2)); then
        kill -INT "$cli_pid"
        break
    fi
    unplug
    plug_in "$n"
done
wait "$cli_pid"
echo $? >"$work/cli.status"
# The last device finishes its scenario by itself once the command line has left it.
if [ -n "$iad_pid" ]; then
    for ((i = 0; i < 100; i++)); do
        kill -0 "$iad_pid" 2>/dev/null || break
        sleep 0.05
    done
fi
unplug
