#!/usr/bin/env bash
# Throughput of a batch on a station of ports in the network lab (needs root; run by hand, not
# by ctest): for K = 1, 2, 4 and 8 ports, DEVICES (default 4) devices per port, each a new fake
# IAD that takes BOOT seconds (default 3) from its plugging in to its first answer, then the
# wizard's DHCP dialogue, then it restarts and is unplugged, and the port's next device is
# plugged in. Per K: devices per minute, from the batch's start to its last result, against K
# times the one-port figure (goal at least 0.9 K at K = 8: the ports do not hold each other
# up), and the CPU time per device of the whole batch (its own process, the ports' watchers
# and the devices' processes) as /usr/bin/time gives it.
#
#   bench/lab-cli-ports.sh [DEVICES [BOOT [PORTS...]]]
set -euo pipefail
cd "$(dirname "$0")/.."
devices=${1:-4}
boot=${2:-3}
shift $(($# > 2 ? 2 : $#))
counts=("$@")
((${#counts[@]})) || counts=(1 2 4 8)
work=$(mktemp -d /tmp/cli-ports-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
cli=$PWD/build/release/cli/tarnvex-mini-cli

# A device: the wizard's DHCP dialogue (tools/scenarios/dhcp-apply.scn without its close),
# then it restarts; it is unplugged once the batch has its result.
device_scenario() {
    grep -vx close tools/scenarios/dhcp-apply.scn
    echo 'restart 60s'
}

# The command line as lab_station.sh starts it, timed as a whole with its children.
cat >"$work/timed-cli" <<TIMED
#!/bin/sh
exec /usr/bin/time -f "%U %S" -o "\$TIMES" "$cli" "\$@"
TIMED
chmod 755 "$work/timed-cli"

one_run() {  # ports
    local k=$1 run=$work/k$1 p d
    mkdir -p "$run/config"
    echo mode >"$run/batch.csv"
    for ((p = 1; p <= k; p++)); do
        mkdir -p "$run/port$p"
        for ((d = 1; d <= devices; d++)); do
            echo dhcp >>"$run/batch.csv"
            device_scenario >"$run/port$p/device$d.scn"
            echo "$boot" >"$run/port$p/device$d.boot"
        done
    done
    chmod 600 "$run/batch.csv"
    TIMES=$run/times XDG_RUNTIME_DIR=$run XDG_CONFIG_HOME=$run/config \
        tools/netns-lab.sh --ports "$k" -- \
        bash tests/cli/lab_station.sh "$run" "$work/timed-cli" build/release/tools/fake-iad
    awk -v k="$k" -v times="$run/times" -v status="$(cat "$run/cli.status")" '
    function field(name,   m) {
        if (match($0, "\"" name "\":\"?[^,}\"]*")) {
            m = substr($0, RSTART, RLENGTH); sub(/^"[^"]*":"?/, "", m); return m
        }
        return ""
    }
    field("step") == "waiting" && start == "" { start = field("t_ms") }
    field("step") == "result" { last = field("t_ms"); if (field("result") == "configured") n++ }
    END {
        getline cpu < times; split(cpu, c, " ")
        if (n == 0) { print k " ports: no device configured (status " status ")"; exit 1 }
        printf "%d %d %.3f %.4f %s\n", k, n, (last - start) / 1000, (c[1] + c[2]) / n, status
    }' "$run/cli.out"
}

echo "batch on ports: $devices devices per port, each booting for $boot s, DHCP"
echo "floor: K times the one-port devices per minute; goal at K = 8: at least 0.9 K"
results=()
for k in "${counts[@]}"; do
    results+=("$(one_run "$k")")
done
base=
for line in "${results[@]}"; do
    read -r k n span cpu status <<<"$line"
    rate=$(awk -v n="$n" -v s="$span" 'BEGIN { printf "%.2f", n * 60 / s }')
    [ -n "$base" ] || base=$(awk -v r="$rate" -v k="$k" 'BEGIN { print r / k }')
    printf '%d ports: %d configured in %.1f s (exit status %s): %s devices/min, %.3f K of the one-port figure; CPU %.3f s per device\n' \
        "$k" "$n" "$span" "$status" "$rate" "$(awk -v r="$rate" -v b="$base" -v k="$k" 'BEGIN { print r / (b * k) }')" "$cpu"
done
