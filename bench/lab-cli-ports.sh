#!/usr/bin/env bash
# Throughput of a batch on a station of ports in the network lab (needs root; run by hand, not
# by ctest): for K = 1, 2, 4 and 8 ports, DEVICES (default 4) devices per port, each a new fake
# IAD that takes BOOT seconds (default 3) from its plugging in to its first answer, then the
# wizard's DHCP dialogue, then it restarts and is unplugged, and the port's next device is
# plugged in at once. Per K: devices per minute, from the batch's start to its last result,
# against K times the one-port figure (goal at least 0.9 K at K = 8: the ports do not hold each
# other up); the cycle per device on a port against the floor the device sets, its boot, the
# DHCP pauses (1.4 s) and the login as measured in the same run (goal at most 1.05 times); the
# cycle's parts, medians over the devices: noticing that a device has gone (from its cable
# pulled to the port's "waiting"), the lab's own time to plug in the next one (from the pull
# to its first answer, its boot included), noticing it (from its first answer to "found"), and
# its dialogue (from "found" to its result); and the CPU time per device of the whole batch (its own
# process, the ports' watchers and the devices' processes) as /usr/bin/time gives it. CLI (the
# environment) times another build of the command line.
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
cli=${CLI:-$PWD/build/release/cli/tarnvex-mini-cli}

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
    touch "$run/stamps"  # lab_station.sh notes when each device answers and is unplugged
    TIMES=$run/times XDG_RUNTIME_DIR=$run XDG_CONFIG_HOME=$run/config \
        tools/netns-lab.sh --ports "$k" -- \
        bash tests/cli/lab_station.sh "$run" "$work/timed-cli" build/release/tools/fake-iad
    local stamps=$run/stamps.txt
    for ((p = 1; p <= k; p++)); do
        for ((d = 1; d <= devices; d++)); do
            [ -r "$run/port$p/down$d" ] &&
                echo "down $(cat "$run/port$p/name") $d $(cat "$run/port$p/down$d")"
            [ -r "$run/port$p/up$d" ] &&
                echo "up $(cat "$run/port$p/name") $d $(cat "$run/port$p/up$d")"
        done
    done >"$stamps"
    awk -v k="$k" -v times="$run/times" -v status="$(cat "$run/cli.status")" -v boot="$boot" \
        -v stamps="$stamps" '
    function field(name,   m) {
        if (match($0, "\"" name "\":\"?[^,}\"]*")) {
            m = substr($0, RSTART, RLENGTH); sub(/^"[^"]*":"?/, "", m); return m
        }
        return ""
    }
    function median(a, n,   i, j, t) {
        if (n == 0) return 0
        for (i = 2; i <= n; i++)
            for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
        return a[int((n + 1) / 2)]
    }
    BEGIN {
        while ((getline line < stamps) > 0) {
            split(line, f, " ")
            if (f[1] == "down") down[f[2], f[3]] = f[4]; else up[f[2], f[3]] = f[4]
        }
    }
    {
        step = field("step"); t = field("t_ms"); port = field("port_name")
        if (step == "waiting" && start == "") start = t
        if (port == "") next
        p = port
        if (step == "waiting") { waits[p, ++nwait[p]] = t }
        if (step == "found") { found[p] = t; founds[p, ++nfound[p]] = t }
        if (step == "connecting") connecting[p] = t
        if (step == "sent" && !(p in sent)) sent[p] = t
        if (step == "result") {
            last = t
            if (field("result") == "configured") n++
            if (p in found) dialogue[++nd] = t - found[p]
            if ((p in sent) && (p in connecting)) login[++nl] = sent[p] - connecting[p]
            delete sent[p]; delete found[p]
        }
    }
    END {
        getline cpu < times; split(cpu, c, " ")
        if (n == 0) { print k " ports: no device configured (status " status ")"; exit 1 }
        # Gone: from a device pulled to its port'"'"'s next "waiting".
        for (key in down) {
            split(key, kp, SUBSEP); p = kp[1]
            for (w = 1; w <= nwait[p]; w++) {
                if (waits[p, w] >= down[key]) { gone[++ng] = waits[p, w] - down[key]; break }
            }
        }
        # Noticed: from a device'"'"'s first answer to the batch'"'"'s "found" of it; and the
        # lab'"'"'s own time from a pull to the next device'"'"'s first answer (its boot included).
        for (key in up) {
            split(key, kp, SUBSEP)
            if ((kp[1], kp[2]) in founds) noticed[++nn] = founds[kp[1], kp[2]] - up[key]
            if ((kp[1], kp[2] - 1) in down) plugging[++np] = up[key] - down[kp[1], kp[2] - 1]
        }
        span = (last - start) / 1000
        cycle = span * k / n
        floor = boot + 1.4 + median(login, nl) / 1000
        printf "%d %d %.3f %.4f %s %.3f %.3f %d %d %d %d %d\n", k, n, span, (c[1] + c[2]) / n,
               status, cycle, floor, median(gone, ng), median(dialogue, nd), median(login, nl),
               median(noticed, nn), median(plugging, np)
    }' "$run/cli.out"
}

echo "batch on ports: $devices devices per port, each booting for $boot s, DHCP; $cli"
echo "floor: K times the one-port devices per minute (goal at K = 8: at least 0.9 K); per device"
echo "on a port, what the device sets: its boot, the DHCP pauses 1.4 s and its login (goal 1.05)"
results=()
for k in "${counts[@]}"; do
    results+=("$(one_run "$k")")
done
base=
for line in "${results[@]}"; do
    read -r k n span cpu status cycle floor gone dialogue login noticed plugging <<<"$line"
    rate=$(awk -v n="$n" -v s="$span" 'BEGIN { printf "%.2f", n * 60 / s }')
    [ -n "$base" ] || base=$(awk -v r="$rate" -v k="$k" 'BEGIN { print r / k }')
    printf '%d ports: %d configured in %.1f s (exit status %s): %s devices/min, %.3f K of the one-port figure; CPU %.3f s per device\n' \
        "$k" "$n" "$span" "$status" "$rate" "$(awk -v r="$rate" -v b="$base" -v k="$k" 'BEGIN { print r / (b * k) }')" "$cpu"
    printf '  cycle per device %.2f s, floor %.2f s (boot %s s + pauses 1.4 s + login %d ms): %.3f; medians: gone noticed in %d ms, the lab plugs the next one in %d ms (its boot included), found %d ms after its first answer, dialogue %d ms\n' \
        "$cycle" "$floor" "$boot" "$login" "$(awk -v c="$cycle" -v f="$floor" 'BEGIN { print c / f }')" "$gone" "$plugging" "$noticed" "$dialogue"
done
