#!/usr/bin/env bash
# The command line's batch over a bench of fake IADs in the network lab (needs root; run by
# hand, not by ctest): DEVICES (default 20) devices, each a new fake IAD process with its own
# MAC, configured for DHCP one after another. Per device it reports the time from the moment
# the device answered to its result, beside the floor of that work: the fixed pauses of the
# DHCP exchanges (14 of 100 ms: 1.4 s) plus the login as measured in the same run (from
# "connecting" to the channel standing in configuration mode). Goal: at most 1.05 times.
#
#   bench/lab-cli-batch.sh [DEVICES]
set -euo pipefail
cd "$(dirname "$0")/.."
devices=${1:-20}
work=$(mktemp -d /tmp/cli-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config"

# A device: the wizard's DHCP dialogue (tools/scenarios/dhcp-apply.scn, without its close),
# then the device goes away. The batch finds it by ICMP echo, so this is its one connection.
device_scenario() {
    grep -vx close tools/scenarios/dhcp-apply.scn
    echo 'restart 60s'
}

echo mode >"$work/batch.csv"
for ((n = 1; n <= devices; n++)); do
    echo dhcp >>"$work/batch.csv"
    device_scenario >"$work/device$n.scn"
done

XDG_RUNTIME_DIR=$work XDG_CONFIG_HOME=$work/config tools/netns-lab.sh --no-iad -- \
    bash tests/cli/lab_batch.sh "$work" build/release/cli/tarnvex-mini-cli \
    build/release/tools/fake-iad "$devices"
echo "exit status $(cat "$work/cli.status"), $(($(wc -l <"$work/log.csv") - 1)) devices logged"

awk -v pauses=1.4 '
function field(name,   m) {
    if (match($0, "\"" name "\":\"?[^,}\"]*")) {
        m = substr($0, RSTART, RLENGTH); sub(/^"[^"]*":"?/, "", m); return m
    }
    return ""
}
{
    row = field("row"); step = field("step"); t = field("t_ms")
    if (row == "") next
    if (step == "found") found[row] = t
    if (step == "connecting") connecting[row] = t
    if (step == "sent") opened[row] = t
    if (step == "result") { result[row] = t; ok[row] = field("result") }
}
END {
    for (r in result) {
        if (ok[r] != "configured" || !(r in found)) { failed++; continue }
        device = (result[r] - found[r]) / 1000; login = (opened[r] - connecting[r]) / 1000
        sum_device += device; sum_floor += pauses + login; sum_login += login; n++
    }
    if (n == 0) { print "no device configured"; exit 1 }
    printf "devices configured: %d (failed: %d)\n", n, failed
    printf "per device: %.3f s; floor %.3f s (pauses %.1f s + login %.3f s)\n",
           sum_device / n, sum_floor / n, pauses, sum_login / n
    printf "ratio: %.3f (goal 1.05)\n", sum_device / sum_floor
}' "$work/cli.out"
