#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# A bench of fake IADs, one after another, for the command line's batch: runs inside the pc
# namespace of tools/netns-lab.sh --no-iad and plays each device in the lab's iad namespace
# with a MAC of its own, as a technician plugs in one new device after the other.
#
#   lab_batch.sh WORK CLI FAKE_IAD DEVICES [interrupt]
#
# WORK holds batch.csv and device1.scn ... deviceN.scn; the run leaves cli.out (stdout),
# cli.err, log.csv, transcriptN, and cli.status there. A device is on the cable when the iad
# namespace's link is up: its kernel answers ICMP echo, and its fake IAD listens already. Device N is plugged in once the
# command line says it waits for row N. After its result a device is unplugged (the link goes
# down), unless WORK holds restartN with a number of seconds: the device then restarts, silent
# to echo that long, and comes back. A device that comes back when it already has a result
# is unplugged when the command line says so; WORK's waitsN (a number) says how often the
# command line waits for row N before device N is plugged in. WORK's lateN (seconds) starts
# device N's telnet service that long after its network instead. WORK's signalN (signal names)
# sends those signals, 0.3 s apart, to the command line 0.5 s after it found device N. With
# "interrupt" the command line gets SIGINT while it waits for the second row. WORK's swapN
# (seconds) plays a technician who swaps the devices: device N is plugged in that long after
# device N-1's cable was pulled at its result, whether or not the command line waits for it
# yet. A device of a
# row bound to it, or one that comes to a run that goes on from its log, is not awaited by its
# row: WORK's rowN (the row device N takes, or the row the command line names while it waits
# for it) plugs device N in once the command line has waited N times in all, and device N's
# end is then awaited by that row. WORK's macN is device N's MAC (02:00:00:00:00:0N by
# default); untilN ("already-done") unplugs it once the command line says it has a result
# already, instead of after its result; resultsN (a number) is how many results its row has
# (its attempts) before it is unplugged; afterN (a step's name) plugs device N in once the
# command line has made that step, whatever its row. WORK/args holds more arguments for the
# command line,
# one a line. LOG (the environment) is where the results log goes, by default WORK/log.csv;
# it is copied there. WORK/journal puts its standard error into a pipe that JOURNAL_STREAM
# names, as the journal's (lab_stderr.sh).
# When WORK holds a file "stamps", upN gets the time just before device N's link comes up and
# downN the time just before its cable is pulled after its result, in
# milliseconds on the monotonic clock that the command line's JSON steps carry.
set -u
# shellcheck source=lab_stderr.sh
. "$(dirname "$0")/lab_stderr.sh"
work=$1 cli=$2 fake=$3 devices=$4 interrupt=${5:-}
log=${LOG:-$work/log.csv}
iad_pid=

# Waits (at most 60 s) until the command line's JSON output holds COUNT steps for a row
# (an empty ROW: for any row).
wait_for_step() {  # step row count
    local i seen row='"row":'$2'[,}]'
    [ -n "$2" ] || row=.
    for ((i = 0; i < 1200; i++)); do
        seen=$(grep "\"step\":\"$1\"" "$work/cli.out" 2>/dev/null | grep -c "$row")
        ((seen >= $3)) && return 0
        kill -0 "$cli_pid" 2>/dev/null || return 1
        sleep 0.05
    done
    echo "lab_batch: no step $1 for row $2" >&2
    return 1
}

now_ms() {
    perl -MTime::HiRes=clock_gettime,CLOCK_MONOTONIC \
        -e 'printf "%d\n", clock_gettime(CLOCK_MONOTONIC) * 1000'
}

unplug() {
    ip -n "$LAB_IAD_NS" link set lab0 down
    if [ -n "$iad_pid" ]; then
        kill -TERM "$iad_pid" 2>/dev/null
        wait "$iad_pid" 2>/dev/null
        iad_pid=
    fi
}

service_of=  # the device whose telnet service has been started ahead of its plugging in

start_service() {  # device number
    local i
    service_of=$1
    ip netns exec "$LAB_IAD_NS" "$fake" --scenario "$work/device$1.scn" --listen 0.0.0.0:23 \
        --transcript "$work/transcript$1" >"$work/iad$1.out" &
    iad_pid=$!
    for ((i = 0; i < 200; i++)); do
        grep -q '^listening on ' "$work/iad$1.out" 2>/dev/null && break
        sleep 0.02
    done
}

plug_in() {  # device number
    local mac
    mac=$(printf '02:00:00:00:00:%02x' "$1")
    [ -r "$work/mac$1" ] && mac=$(cat "$work/mac$1")
    ip -n "$LAB_IAD_NS" link set lab0 address "$mac"
    # A new device on the cable: the old neighbour entry goes, as with a pulled cable.
    ip neigh flush dev lab0
    ip netns exec "$LAB_IAD_NS" sysctl -qw net.ipv4.icmp_echo_ignore_all=0
    # Its telnet service listens by the time it answers echo, unless it starts late.
    [ -r "$work/late$1" ] || [ "$service_of" = "$1" ] || start_service "$1"
    [ -e "$work/stamps" ] && now_ms >"$work/up$1"
    ip -n "$LAB_IAD_NS" link set lab0 up
    if [ -r "$work/late$1" ]; then
        sleep "$(cat "$work/late$1")"
        start_service "$1"
    fi
}

restart() {  # seconds
    ip netns exec "$LAB_IAD_NS" sysctl -qw net.ipv4.icmp_echo_ignore_all=1
    (sleep "$1" && ip netns exec "$LAB_IAD_NS" sysctl -qw net.ipv4.icmp_echo_ignore_all=0) &
}

trap unplug EXIT
ip -n "$LAB_IAD_NS" link set lab0 down  # no device on the cable yet
args=()
[ -r "$work/args" ] && mapfile -t args <"$work/args"
open_stderr "$work"
"${stderr_env[@]}" "$cli" --accept-agreement --json --batch "$work/batch.csv" --log "$log" \
    "${args[@]}" >"$work/cli.out" 2>&3 &
cli_pid=$!

for ((n = 1; n <= devices; n++)); do
    if ((n > 1)) && [ -r "$work/swap$n" ]; then
        # The cable of device n-1 was pulled at its result; the next one goes in without a look
        # at the command line, its telnet service ready.
        sleep "$(cat "$work/swap$n")" &
        swap_pid=$!
        [ -r "$work/late$n" ] || start_service "$n"
        wait "$swap_pid"
        plug_in "$n"
        wait_for_step result "$n" 1 || break
        if ((n < devices)); then
            [ -e "$work/stamps" ] && now_ms >"$work/down$n"
            unplug
        fi
        continue
    fi
    row=$n
    [ -r "$work/row$n" ] && row=$(cat "$work/row$n")
    if [ -r "$work/after$n" ]; then
        wait_for_step "$(cat "$work/after$n")" '' 1 || break
    elif [ -r "$work/row$n" ]; then
        wait_for_step waiting '' "$n" || break
    else
        waits=1
        [ -r "$work/waits$n" ] && waits=$(cat "$work/waits$n")
        for ((w = 1; w < waits; w++)); do
            wait_for_step already-done "$n" "$w" || break 2
            unplug
        done
        wait_for_step waiting "$n" "$waits" || break
    fi
    if [ -n "$interrupt" ] && ((n == 2)); then
        kill -INT "$cli_pid"
        break
    fi
    unplug
    plug_in "$n"
    if [ -r "$work/signal$n" ]; then
        wait_for_step found "$n" 1 || break
        sleep 0.5
        read -ra signals <"$work/signal$n"
        for s in "${signals[@]}"; do
            kill "-$s" "$cli_pid"
            sleep 0.3
        done
        break
    fi
    until=result results=1
    [ -r "$work/until$n" ] && until=$(cat "$work/until$n")
    [ -r "$work/results$n" ] && results=$(cat "$work/results$n")
    wait_for_step "$until" "$row" "$results" || break
    if [ -r "$work/restart$n" ]; then
        restart "$(cat "$work/restart$n")"
    elif ((n < devices)); then
        [ -e "$work/stamps" ] && now_ms >"$work/down$n"
        unplug
    fi
done
# A command line that never ends (one that waits for a device nobody plugs in) is ended after
# two minutes, so a run always finishes.
for ((i = 0; i < 2400; i++)); do
    kill -0 "$cli_pid" 2>/dev/null || break
    sleep 0.05
done
kill -KILL "$cli_pid" 2>/dev/null
wait "$cli_pid"
echo $? >"$work/cli.status"
# The last device finishes its scenario by itself once the command line (or the process that
# configures it, when the command line was killed) has left it.
if [ -n "$iad_pid" ]; then
    for ((i = 0; i < 400; i++)); do
        kill -0 "$iad_pid" 2>/dev/null || break
        sleep 0.05
    done
fi
# The device's process may outlive a killed command line: it holds the single-instance lock
# the command line took until it has written its line.
for ((i = 0; i < 400; i++)); do
    flock -n "${XDG_RUNTIME_DIR:-$work}/Tarnvex_mini.lock" true 2>/dev/null && break
    sleep 0.05
done
unplug
[ "$log" = "$work/log.csv" ] || cp "$log" "$work/log.csv" 2>/dev/null
# The pipe closed first: a plain `wait` waits for its reader too.
close_stderr
wait
