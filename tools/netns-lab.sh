#!/usr/bin/env bash
# A private network lab: runs COMMAND in a "pc" network namespace that is cabled to an "iad"
# namespace holding the IAD's addresses, with the fake IAD on port 23 there. Nothing reaches
# the host's own network. Everything is removed again when the run ends, is interrupted or is
# terminated; a lab killed outright (SIGKILL) cannot clean up, so its namespaces, the processes
# in them and its work directory stay until the next start of this script, which sweeps every
# lab whose owner is gone: each lab's names carry its owner's pid and start time.
#
#   tools/netns-lab.sh [--scenario FILE] [--transcript FILE] [--no-iad]
#                      [--telnetd inetutils|busybox [--iad-shell [--shell-columns N]
#                      [--linux-login]]] [--capture FILE] -- COMMAND [ARGS...]
#   tools/netns-lab.sh --ports N -- COMMAND [ARGS...]
#   tools/netns-lab.sh --sweep      only remove what killed labs left
#
#   pc  namespace: 192.168.100.2/24, route to 1.1.1.1 via 192.168.100.1
#   iad namespace: 192.168.100.1/24 and 1.1.1.1/32; its kernel answers pings to both
#
# --ports N builds a provisioning station instead: N port namespaces, each a pc namespace as
# above cabled to an iad namespace of its own, and COMMAND runs in a station namespace that
# holds nothing but loopback (the plain network, with no IAD on it). No fake IAD is started:
# COMMAND plays the devices (tests/cli/lab_station.sh). COMMAND sees LAB_PORTS (the port
# namespaces, comma-separated, as tarnvex-mini-cli --ports takes them) and LAB_IADS (their
# iad namespaces, space-separated, in the same order).
#
# COMMAND sees LAB_PC_NS, LAB_IAD_NS (names for `ip netns exec`, e.g. to silence the IAD with
# `sysctl -w net.ipv4.icmp_echo_ignore_all=1` or nft rules) and LAB_TRANSCRIPT (where the fake
# IAD writes what it received). The exit status is COMMAND's. Needs root. The fake IAD binary
# is $FAKE_IAD, by default build/release/tools/fake-iad; the scenario defaults to
# tools/scenarios/dhcp-apply.scn. After COMMAND ends the fake IAD gets LAB_IAD_GRACE seconds
# (default 2) to finish its scenario before it is stopped.
#
# --telnetd puts a real telnet daemon on port 23 instead, started for each connection by
# accept-exec ($ACCEPT_EXEC, by default build/release/tools/accept-exec) as inetd would start
# it, with the fake IAD on the daemon's terminal as its login program (fake-iad --stdio): GNU
# inetutils' telnetd or busybox's, as tools/install-deps.sh unpacks them into build/deps/
# ($LAB_DEPS), in a mount and UTS namespace of the lab's own whose hostname is IAD, with
# empty /run and /var/log, so that the daemon's records of its sessions stay out of the host's.
# The transcript then holds what the device's command line read, each connection's in turn;
# a daemon hands every line end to it as a bare CR, so give a scenario that expects that, such
# as tools/scenarios/dhcp-behind-telnetd.scn. --capture FILE writes what passes the pc end of
# the cable, as pcap.
#
# --iad-shell puts busybox's own shell on the daemon's terminal instead of the fake IAD
# (tools/iad_shell: the factory login, then the command line's commands as shell functions),
# so that a real line editor draws the echo, within the window size the client told the
# daemon, or 80 columns when it told none; --shell-columns N holds it at N columns whatever it
# was told. There is no transcript then; --capture shows what the device got. --linux-login
# (with --telnetd inetutils) has the daemon run the system's own /bin/login instead, as a
# Linux-based IAD does, with the lab's passwd, shadow and group bound over the host's in the
# daemon's namespace (root, password pelko, with the IAD shell as its login shell), so that
# nothing of the host's accounts is read.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
scenario=$repo/tools/scenarios/dhcp-apply.scn
transcript=
start_iad=1
telnetd=
iad_shell=0
shell_columns=
linux_login=0
capture=
sweep_only=0
ports=0

usage() {
    echo "usage: netns-lab.sh [--scenario FILE] [--transcript FILE] [--no-iad]" >&2
    echo "                    [--telnetd inetutils|busybox [--iad-shell [--shell-columns N]" >&2
    echo "                    [--linux-login]]] [--capture FILE] -- COMMAND [ARGS...]" >&2
    echo "       netns-lab.sh --ports N -- COMMAND [ARGS...]" >&2
    echo "       netns-lab.sh --sweep" >&2
    exit 64
}

# True while the process runs; a child that has exited but not been waited for does not count.
alive() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [ "${stat%% *}" != Z ]
}

# The start time of a running process (field 22 of its stat, in clock ticks since boot); with
# the pid it names the process for good, since a pid alone is reused.
start_time() {
    local stat fields
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    read -ra fields <<<"$stat"
    [ "${fields[0]}" != Z ] || return 1
    echo "${fields[19]}"
}

# True when the lab owner named by pid and start time has gone. Names from before the start
# time was recorded carry the pid alone ($2 empty), which is taken at its word.
owner_gone() {
    local now
    now=$(start_time "$1") || return 0
    [ -n "$2" ] && [ "$now" != "$2" ]
}

# Removes what labs whose owner has gone left behind: every process in their namespaces, the
# namespaces, and their work directories.
sweep() {
    local path name rest pid start rand pids
    for path in /run/netns/tvlab-pc-* /run/netns/tvlab-iad-*; do
        [ -e "$path" ] || continue
        name=${path#/run/netns/}
        rest=${name#tvlab-pc-}
        rest=${rest#tvlab-iad-}
        IFS=- read -r pid start rand <<<"$rest"
        [ -n "$rand" ] || start=
        [[ $pid =~ ^[0-9]+$ ]] || continue
        owner_gone "$pid" "$start" || continue
        pids=$(ip netns pids "$name" 2>/dev/null) || true
        # shellcheck disable=SC2086 # one pid per word
        [ -z "$pids" ] || kill -KILL $pids 2>/dev/null || true
        ip netns del "$name" 2>/dev/null || true
        echo "netns-lab: removed $name, left by lab $pid, which is gone" >&2
    done
    for path in /tmp/netns-lab.*-*.*; do
        [ -d "$path" ] || continue
        rest=${path#/tmp/netns-lab.}
        IFS=- read -r pid start <<<"${rest%.*}"
        [[ $pid =~ ^[0-9]+$ && $start =~ ^[0-9]+$ ]] || continue
        owner_gone "$pid" "$start" && rm -rf "$path"
    done
    return 0
}

while (($#)); do
    case $1 in
        --scenario) (($# >= 2)) || usage; scenario=$2; shift 2 ;;
        --transcript) (($# >= 2)) || usage; transcript=$2; shift 2 ;;
        --no-iad) start_iad=0; shift ;;
        --telnetd) (($# >= 2)) || usage; telnetd=$2; shift 2 ;;
        --iad-shell) iad_shell=1; shift ;;
        --shell-columns) { (($# >= 2)) && [[ $2 =~ ^[1-9][0-9]{0,3}$ ]]; } || usage
            shell_columns=$2; shift 2 ;;
        --linux-login) linux_login=1; shift ;;
        --capture) (($# >= 2)) || usage; capture=$2; shift 2 ;;
        --sweep) (($# == 1)) || usage; sweep_only=1; shift ;;
        --ports) (($# >= 2)) || usage
            { [[ $2 =~ ^[0-9]+$ ]] && (($2 >= 1 && $2 <= 64)); } || usage
            ports=$2; start_iad=0; shift 2 ;;
        --) shift; break ;;
        *) usage ;;
    esac
done
((sweep_only || $#)) || usage
# A station has no one cable to capture and no one IAD to put a daemon in front of.
((ports == 0)) || [ -z "$capture$telnetd" ] || usage
# The shell is a daemon's login program; the system's login is inetutils' daemon's.
((iad_shell == 0)) || [ -n "$telnetd" ] || usage
[ -z "$shell_columns" ] || ((iad_shell)) || usage
((linux_login == 0)) || { ((iad_shell)) && [ "$telnetd" = inetutils ]; } || usage
if [ "$(id -u)" -ne 0 ]; then
    echo "netns-lab: network namespaces need root" >&2
    exit 77
fi
sweep
((sweep_only)) && exit 0
fake_iad=${FAKE_IAD:-$repo/build/release/tools/fake-iad}
accept_exec=${ACCEPT_EXEC:-$repo/build/release/tools/accept-exec}
deps=${LAB_DEPS:-$repo/build/deps}
grace=${LAB_IAD_GRACE:-2}
case $telnetd in
    '') daemon=() ;;
    inetutils) daemon=("$deps/inetutils-telnetd/usr/sbin/telnetd" -h -E) ;;
    busybox) daemon=("$deps/busybox-static/bin/busybox" telnetd -i -f /dev/null -l) ;;
    *) usage ;;
esac
busybox=$deps/busybox-static/bin/busybox
if ((start_iad)); then
    if ((iad_shell)); then
        [ -x "$busybox" ] || { echo "netns-lab: no busybox at $busybox (run tools/install-deps.sh)" >&2; exit 1; }
    else
        [ -x "$fake_iad" ] || { echo "netns-lab: no fake IAD at $fake_iad (set FAKE_IAD)" >&2; exit 1; }
        [ -r "$scenario" ] || { echo "netns-lab: cannot read scenario $scenario" >&2; exit 1; }
    fi
    if [ -n "$telnetd" ]; then
        [ -x "${daemon[0]}" ] || { echo "netns-lab: no $telnetd telnetd at ${daemon[0]} (run tools/install-deps.sh)" >&2; exit 1; }
        [ -x "$accept_exec" ] || { echo "netns-lab: no accept-exec at $accept_exec (set ACCEPT_EXEC)" >&2; exit 1; }
    fi
fi

# Unique per run, so that labs running at the same time never meet; the owner part (this
# shell's pid and start time) lets a later start tell a lab whose owner has gone.
owner=$$-$(start_time $$)
pc_ns=tvlab-pc-$owner-$RANDOM$RANDOM
iad_ns=tvlab-iad-$owner-$RANDOM$RANDOM
work=$(mktemp -d "/tmp/netns-lab.$owner.XXXXXX")
if [ -z "$transcript" ]; then
    transcript=$work/transcript
fi
case $transcript in /*) ;; *) transcript=$PWD/$transcript ;; esac
iad_pid=
cmd_pid=
capture_pid=
made=()

# shellcheck disable=SC2317 # reached from the EXIT trap, which shellcheck does not follow
stop_process() {  # pid, seconds to wait after SIGTERM before SIGKILL
    local pid=$1 i
    kill -TERM "$pid" 2>/dev/null || return 0
    for ((i = 0; i < $2 * 20; i++)); do
        alive "$pid" || break
        sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

# shellcheck disable=SC2317 # the EXIT trap
cleanup() {
    local status=$? ns pids left=0
    trap - EXIT INT TERM
    set +e
    [ -n "$cmd_pid" ] && stop_process "$cmd_pid" 2
    [ -n "$iad_pid" ] && stop_process "$iad_pid" 5
    [ -n "$capture_pid" ] && stop_process "$capture_pid" 2
    for ns in "${made[@]}"; do
        # Whatever COMMAND left running in the lab goes with it.
        pids=$(ip netns pids "$ns" 2>/dev/null)
        # shellcheck disable=SC2086 # one pid per word
        [ -n "$pids" ] && kill -KILL $pids 2>/dev/null
        ip netns del "$ns" 2>/dev/null
        if [ -e "/run/netns/$ns" ]; then
            echo "netns-lab: namespace $ns was left behind" >&2
            left=1
        fi
    done
    rm -rf "$work"
    ((left && status == 0)) && status=1
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# A pc namespace cabled to an iad namespace. Both ends of the cable are made inside their
# namespaces; the host never holds either.
cable() {  # pc iad
    ip netns add "$1"
    made+=("$1")
    ip netns add "$2"
    made+=("$2")
    ip link add lab0 netns "$1" type veth peer name lab0 netns "$2"
    ip -n "$1" link set lo up
    ip -n "$2" link set lo up
    ip -n "$1" addr add 192.168.100.2/24 dev lab0
    ip -n "$2" addr add 192.168.100.1/24 dev lab0
    ip -n "$2" addr add 1.1.1.1/32 dev lab0
    ip -n "$1" link set lab0 up
    ip -n "$2" link set lab0 up
    ip -n "$1" route add 1.1.1.1/32 via 192.168.100.1 dev lab0
}

if ((ports)); then
    ip netns add "$pc_ns"
    made+=("$pc_ns")
    ip -n "$pc_ns" link set lo up
    port_names=()
    iad_names=()
    for ((p = 1; p <= ports; p++)); do
        port_names+=("tvlab-pc-$owner-$RANDOM$RANDOM")
        iad_names+=("tvlab-iad-$owner-$RANDOM$RANDOM")
        cable "${port_names[-1]}" "${iad_names[-1]}"
    done
    LAB_PORTS=$(IFS=,; echo "${port_names[*]}")
    export LAB_PORTS LAB_IADS="${iad_names[*]}"
else
    cable "$pc_ns" "$iad_ns"
fi

# Ready once the process has announced itself; polls for the line, or for its early death.
await_start() {  # pid file pattern what
    local i
    for ((i = 0; ; i++)); do
        grep -q "$3" "$2" && return 0
        if ! alive "$1" || ((i >= 200)); then
            echo "netns-lab: $4 did not start" >&2
            exit 1
        fi
        sleep 0.05
    done
}

case $scenario in /*) ;; *) scenario=$PWD/$scenario ;; esac
if ((start_iad)); then
    if [ -n "$telnetd" ]; then
        # The daemon's login program takes no arguments of its own choosing: a script gives them.
        if ((iad_shell)); then
            # After the system's login, the shell is root's login shell: the user is in.
            printf '#!/bin/sh\n%sexec %q sh %q %q%s\n' \
                "${shell_columns:+COLUMNS=$shell_columns }" "$busybox" \
                "$repo/tools/iad_shell/iad-shell" "$busybox" \
                "$( ((linux_login)) && echo ' --logged-in')" >"$work/login"
        else
            printf '#!/bin/sh\nexec %q --stdio --scenario %q --transcript %q\n' \
                "$fake_iad" "$scenario" "$transcript" >"$work/login"
        fi
        chmod 755 "$work/login"
        accounts=
        if ((linux_login)); then
            accounts=$work/accounts
            mkdir -m 700 "$accounts"
            printf 'root:x:0:0:root:%s:%s\n' "$work" "$work/login" >"$accounts/passwd"
            printf 'root:x:0:\n' >"$accounts/group"
            (umask 077 && printf 'root:%s:19000:0:99999:7:::\n' \
                "$(openssl passwd -6 pelko)" >"$accounts/shadow")
            daemon=("$deps/inetutils-telnetd/usr/sbin/telnetd" -h)  # it runs /bin/login
        else
            daemon+=("$work/login")
        fi
        # The daemon and its login keep their records (utmp, wtmp, lastlog) and the host name
        # they show to namespaces of their own; they go with the lab's processes.
        # shellcheck disable=SC2016 # expanded by the inner shell
        ip netns exec "$iad_ns" unshare --mount --uts --propagation private sh -ec '
            hostname IAD
            mount -t tmpfs -o mode=0755 lab-run /run
            mount -t tmpfs -o mode=0755 lab-log /var/log
            if [ -n "$1" ]; then
                for file in passwd shadow group; do
                    mount --bind "$1/$file" "/etc/$file"
                done
            fi
            shift
            exec "$@"' lab "$accounts" "$accept_exec" 0.0.0.0:23 "${daemon[@]}" \
            >"$work/iad.out" &
    else
        ip netns exec "$iad_ns" "$fake_iad" --scenario "$scenario" --listen 0.0.0.0:23 \
            --transcript "$transcript" >"$work/iad.out" &
    fi
    iad_pid=$!
    await_start "$iad_pid" "$work/iad.out" '^listening on ' "the fake IAD"
fi

if [ -n "$capture" ]; then
    case $capture in /*) ;; *) capture=$PWD/$capture ;; esac
    # Written through the shell's redirection: tcpdump itself may be kept from paths.
    ip netns exec "$pc_ns" tcpdump -i lab0 --immediate-mode -U -n -w - tcp port 23 >"$capture" 2>"$work/tcpdump.err" &
    capture_pid=$!
    await_start "$capture_pid" "$work/tcpdump.err" 'listening on' tcpdump
fi

export LAB_PC_NS=$pc_ns LAB_IAD_NS=$iad_ns LAB_TRANSCRIPT=$transcript
# In the background so that INT and TERM reach the trap at once; stdin stays the caller's.
ip netns exec "$pc_ns" "$@" <&0 &
cmd_pid=$!
set +e
wait "$cmd_pid"
status=$?
set -e
cmd_pid=

# True while a fake IAD runs in the IAD namespace: behind a daemon, each connection's login
# program writes its transcript once the daemon has hung up on it.
fake_iad_running() {
    local pid
    for pid in $(ip netns pids "$iad_ns" 2>/dev/null); do
        [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$(readlink -f "$fake_iad")" ] && return 0
    done
    return 1
}

if [ -n "$iad_pid" ]; then
    # A finished scenario ends the fake IAD by itself; otherwise it is stopped, and it writes
    # its transcript either way.
    for ((i = 0; i < grace * 20; i++)); do
        if [ -n "$telnetd" ]; then
            fake_iad_running || break
        else
            alive "$iad_pid" || break
        fi
        sleep 0.05
    done
    kill -TERM "$iad_pid" 2>/dev/null || true
    set +e
    wait "$iad_pid"
    iad_status=$?
    set -e
    iad_pid=
    # 2 only says it was stopped before every connection script had been played.
    if ((iad_status != 0 && iad_status != 2)); then
        echo "netns-lab: the fake IAD reported scenario failures (status $iad_status)" >&2
    fi
fi
if [ -n "$capture_pid" ]; then
    # Everything on the cable has been seen once the device has gone.
    kill -INT "$capture_pid" 2>/dev/null || true
    wait "$capture_pid" 2>/dev/null || true
    capture_pid=
fi
exit "$status"
