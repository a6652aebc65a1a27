#!/usr/bin/env bash
# `tarnvex-mini-cli ports` on veth interfaces and a VLAN: runs in a network and mount
# namespace of its own (unshare --net --mount --propagation private), whose /run is a private
# tmpfs, so that neither the ports nor their names reach the machine. Each step leaves
# WORK/STEP.out (both streams) and WORK/STEP.status; WORK/done.out says the script got through.
#
#   lab_ports_command.sh WORK CLI
set -u
work=$1 cli=$2
export XDG_RUNTIME_DIR=$work XDG_CONFIG_HOME=$work/config

step() {  # name command...
    local name=$1
    shift
    "$@" >"$work/$name.out" 2>&1
    echo $? >"$work/$name.status"
}

# Waits (at most 10 s) until FILE holds TEXT.
wait_for() {  # file text
    for ((i = 0; i < 200; i++)); do
        grep -qF "$2" "$1" 2>/dev/null && return 0
        sleep 0.05
    done
    return 1
}

# What a port holds, as the test reads it: loopback's state, the addresses, the route.
inside() {  # port interface
    ip -n "$1" link show lo | grep -q '[<,]UP[,>]' && echo "lo UP"
    ip -n "$1" -4 -br addr show dev "$2" | awk '{sub(/@.*/, "", $1); print $1, $3}'
    ip -n "$1" route show 1.1.1.1
}

mount -n -t tmpfs -o mode=0755 tmpfs /run
ip link set lo up
# tvp-a's other end is up: a carrier. tvp-b's is down, and the VLAN on tvp-b has none.
ip link add tvp-a type veth peer name tvp-a-end
ip link set tvp-a-end up
ip link add tvp-b type veth peer name tvp-b-end
# A kernel without 802.1Q gets a veth of the VLAN's name instead, its other end down too.
ip link add link tvp-b name tvp-b.101 type vlan id 101 2>/dev/null ||
    ip link add tvp-b.101 type veth peer name tvp-b.101-e
# A port whose namespace another program replaces under the same name.
ip link add tvp-c type veth peer name tvp-c-end
# The station's way out: never a port.
ip link add tvp-gw type veth peer name tvp-gw-end
ip addr add 10.9.0.2/24 dev tvp-gw
ip link set tvp-gw up
ip link set tvp-gw-end up
ip route add default via 10.9.0.1 dev tvp-gw
printf 'mode\ndhcp\n' >"$work/batch.csv"

step bad-name "$cli" ports setup 'a/b'
step option-name "$cli" ports setup -- -x
step missing "$cli" ports setup tvp-none
step default-route "$cli" ports setup tvp-gw
step loopback "$cli" ports setup lo
step setup "$cli" ports setup tvp-a tvp-b.101
step inside-a inside tvp-a tvp-a
step inside-vlan inside tvp-b.101 tvp-b.101
step host-after-setup ip -br link
step setup-again "$cli" ports setup tvp-a
step marks stat -c '%n %a %U %F' /run/tarnvex-mini /run/tarnvex-mini/ports \
    /run/tarnvex-mini/ports/tvp-a
step mark-a cat /run/tarnvex-mini/ports/tvp-a

# Namespaces of other programs: an empty one, and a VPN's that holds an interface of its own
# name, shaped exactly as a port. And a port of ours whose namespace went (ip netns delete),
# made again since by another program under the same name.
ip netns add tvp-foreign
ip netns add tvp-vpn
ip link add tvp-vpn type veth peer name tvp-vpn-end
ip link set tvp-vpn netns tvp-vpn
step setup-c "$cli" ports setup tvp-c
ip netns delete tvp-c
ip netns add tvp-c
step teardown-foreign "$cli" ports teardown tvp-foreign
step teardown-vpn "$cli" ports teardown tvp-vpn

# A batch on tvp-a waits for a device that never comes; a second one on that port is refused,
# while a batch on the plain network (which holds the wizard's marker) runs beside it.
"$cli" --accept-agreement --json --batch "$work/batch.csv" --ports tvp-a \
    >"$work/port-batch.out" 2>&1 &
port_batch=$!
wait_for "$work/port-batch.out" '"step":"waiting"'
"$cli" --accept-agreement --json --batch "$work/batch.csv" >"$work/plain-batch.out" 2>&1 &
plain_batch=$!
wait_for "$work/plain-batch.out" '"step":"waiting"'
step second-batch "$cli" --accept-agreement --json --batch "$work/batch.csv" --ports tvp-a
step list "$cli" ports list
step list-json "$cli" --json ports list
step teardown-busy "$cli" ports teardown tvp-a
kill -TERM "$port_batch" "$plain_batch"
wait "$port_batch" "$plain_batch"

step teardown-a "$cli" ports teardown tvp-a
step host-after-teardown-a ip -br link
step teardown-all "$cli" ports teardown
step netns-left ls -A /run/netns
step marks-left ls -A /run/tarnvex-mini/ports
step vpn-after ip -n tvp-vpn -br link show tvp-vpn
step host-after-teardown-all ip -br link
step list-empty "$cli" ports list
ip netns delete tvp-foreign
ip netns delete tvp-vpn
ip netns delete tvp-c
echo "all steps" >"$work/done.out"
