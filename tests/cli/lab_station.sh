#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# A provisioning station of fake IADs for the command line's batch on ports: runs inside the
# station namespace of tools/netns-lab.sh --ports N and plays, on every port at once, the
# devices a technician plugs into that port one after another, each a new fake IAD process
# with a MAC of its own in the port's iad namespace.
#
#   lab_station.sh WORK CLI FAKE_IAD
#
# WORK holds batch.csv (or queue: the line's queue, libpq's words for --queue, in its place)
# and, for port P (1 to N, in the order of LAB_PORTS), a folder portP with the devices of that
# port: deviceD.scn (D from 1) and, each optional,
#   deviceD.mac    its MAC (default 02:00:00:00:0P:0D)
#   deviceD.boot   seconds from its plugging in to its first answer to echo (default 0)
#   deviceD.turn   it is plugged in only once the batch has noticed TURN-1 devices (found,
#                  or found to have a result already) on any port: an order across the ports
#   deviceD.until  "already-done": it is unplugged once the batch says it has a result
#                  already, instead of after its own result
#   deviceD.results  how many results its row has on the port (its attempts) before it is
#                  unplugged (default 1)
#   deviceD.after  a file it waits for before it is plugged in (another station's
#                  portP/unpluggedD, which a port writes when it unplugs its device D)
# After its boot a device's telnet service listens, and then it answers echo; it is
# unplugged (its link goes down) after its result, and the next device of the port is
# plugged in. WORK/args holds more arguments for the command line, one a line. WORK/interrupt
# ("COUNT SIGNAL...") sends the signals, 0.3 s apart, to the command line 0.5 s after it has
# found COUNT devices (or made COUNT steps named as WORK/interrupt-step says). WORK/journal
# puts its standard error into a pipe that JOURNAL_STREAM names, as the journal's
# (lab_stderr.sh). The run leaves cli.out (stdout), cli.err, cli.status and log.csv in
# WORK (no --log with a file WORK/nolog), and portP/transcriptD; with a file WORK/stamps also
# portP/upD, the time a device began to answer, and portP/downD, the time its cable was pulled
# after its result, in milliseconds on the monotonic clock of the JSON steps, and portP/name,
# the port's name.
set -u
# shellcheck source=lab_stderr.sh
. "$(dirname "$0")/lab_stderr.sh"
work=$1 cli=$2 fake=$3
IFS=, read -ra ports <<<"$LAB_PORTS"
read -ra iads <<<"$LAB_IADS"
out=$work/cli.out

steps() {  # step-pattern [port]: how many such steps the command line has made
    local n
    if [ -n "${2:-}" ]; then
        n=$(grep -E "\"step\":\"($1)\"" "$out" 2>/dev/null | grep -c "\"port_name\":\"$2\"")
    else
        n=$(grep -cE "\"step\":\"($1)\"" "$out" 2>/dev/null)
    fi
    echo "${n:-0}"
}

# Waits until the command line has made COUNT such steps; false once it has ended.
wait_steps() {  # step-pattern port count
    while (($(steps "$1" "$2") < $3)); do
        kill -0 "$cli_pid" 2>/dev/null || return 1
        sleep 0.05
    done
}

now_ms() {
    perl -MTime::HiRes=clock_gettime,CLOCK_MONOTONIC \
        -e 'printf "%d\n", clock_gettime(CLOCK_MONOTONIC) * 1000'
}

# One port's devices, one after another.
play_port() {  # number
    local p=$1 ns=${ports[$1 - 1]} iad=${iads[$1 - 1]} dir=$work/port$1 d mac turn until
    local iad_pid='' before results
    unplug() {
        ip -n "$iad" link set lab0 down
        if [ -n "$iad_pid" ]; then
            kill -TERM "$iad_pid" 2>/dev/null
            wait "$iad_pid" 2>/dev/null
            iad_pid=
        fi
    }
    trap unplug EXIT
    [ -e "$work/stamps" ] && echo "$ns" >"$dir/name"
    for ((d = 1; ; d++)); do
        [ -r "$dir/device$d.scn" ] || break
        mac=$(printf '02:00:00:00:%02x:%02x' "$p" "$d")
        [ -r "$dir/device$d.mac" ] && mac=$(cat "$dir/device$d.mac")
        turn=1
        [ -r "$dir/device$d.turn" ] && turn=$(cat "$dir/device$d.turn")
        wait_steps 'found|already-done' '' $((turn - 1)) || break
        until=result results=1
        [ -r "$dir/device$d.until" ] && until=$(cat "$dir/device$d.until")
        [ -r "$dir/device$d.results" ] && results=$(cat "$dir/device$d.results")
        if [ -r "$dir/device$d.after" ]; then
            while [ ! -e "$(cat "$dir/device$d.after")" ]; do
                kill -0 "$cli_pid" 2>/dev/null || break 2
                sleep 0.05
            done
        fi
        before=$(steps "$until" "$ns")
        # Plugged in: the link comes up with the new MAC, silent while the device boots.
        ip -n "$iad" link set lab0 address "$mac"
        ip -n "$ns" neigh flush dev lab0
        ip netns exec "$iad" sysctl -qw net.ipv4.icmp_echo_ignore_all=1
        ip -n "$iad" link set lab0 up
        [ -r "$dir/device$d.boot" ] && sleep "$(cat "$dir/device$d.boot")"
        # Its telnet service is up by the time it answers echo, so that the one connection
        # it gets is not put off by a refusal.
        ip netns exec "$iad" "$fake" --scenario "$dir/device$d.scn" --listen 0.0.0.0:23 \
            --transcript "$dir/transcript$d" >"$dir/iad$d.out" &
        iad_pid=$!
        for ((i = 0; i < 200; i++)); do
            grep -q '^listening on ' "$dir/iad$d.out" 2>/dev/null && break
            sleep 0.02
        done
        [ -e "$work/stamps" ] && now_ms >"$dir/up$d"
        ip netns exec "$iad" sysctl -qw net.ipv4.icmp_echo_ignore_all=0
        wait_steps "$until" "$ns" $((before + results)) || break
        [ -e "$work/stamps" ] && now_ms >"$dir/down$d"
        unplug
        : >"$dir/unplugged$d"
    done
    # The last device finishes its scenario by itself once its process has left it.
    if [ -n "$iad_pid" ]; then
        for ((i = 0; i < 400; i++)); do
            kill -0 "$iad_pid" 2>/dev/null || break
            sleep 0.05
        done
    fi
}

interrupt() {  # count signal...
    local count=$1 step=found
    shift
    [ -r "$work/interrupt-step" ] && step=$(cat "$work/interrupt-step")
    wait_steps "$step" '' "$count" || return
    sleep 0.5
    for s in "$@"; do
        kill "-$s" "$cli_pid"
        sleep 0.3
    done
}

for iad in "${iads[@]}"; do
    ip -n "$iad" link set lab0 down  # no device on any cable yet
done
args=()
[ -r "$work/args" ] && mapfile -t args <"$work/args"
if [ -r "$work/queue" ]; then
    rows=("--queue=$(cat "$work/queue")")
else
    rows=(--batch "$work/batch.csv")
fi
[ -e "$work/nolog" ] || rows+=(--log "$work/log.csv")
open_stderr "$work"
"${stderr_env[@]}" "$cli" --accept-agreement --json "${rows[@]}" --ports "$LAB_PORTS" \
    "${args[@]}" >"$out" 2>&3 &
cli_pid=$!

players=()
for ((p = 1; p <= ${#ports[@]}; p++)); do
    play_port "$p" &
    players+=($!)
done
if [ -r "$work/interrupt" ]; then
    read -ra signals <"$work/interrupt"
    interrupt "${signals[@]}" &
    players+=($!)
fi
# A command line that never ends is ended after three minutes, so a run always finishes.
for ((i = 0; i < 3600; i++)); do
    kill -0 "$cli_pid" 2>/dev/null || break
    sleep 0.05
done
kill -KILL "$cli_pid" 2>/dev/null
wait "$cli_pid"
echo $? >"$work/cli.status"
for pid in "${players[@]}"; do
    wait "$pid"
done
close_stderr
