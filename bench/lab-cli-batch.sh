#!/usr/bin/env bash
# The command line's batch over a bench of fake IADs in the network lab (needs root; run by
# hand, not by ctest): DEVICES (default 20) devices, each a new fake IAD process with its own
# MAC, configured for DHCP one after another. Per device it reports the time from the moment
# the device answered to its result, beside the floor of that work: the fixed pauses of the
# DHCP exchanges (14 of 100 ms: 1.4 s) plus the login as measured in the same run (from
# "connecting" to the channel standing in configuration mode). Goal: at most 1.05 times.
# And how soon the batch notices a device: from the moment its link comes up (so that it
# answers echo) to the batch's "found", and from the batch's "waiting" (which includes the
# lab's own time to plug the device in) to "found". Goal: found within 0.2 s of the device's
# link, every device. With --swap SECONDS the technician swaps the devices instead: each
# device's cable is pulled at its result and the next one plugged in SECONDS later, whatever
# the batch says; then also the time from each result to the next, against the floor the
# devices set (SECONDS, the DHCP pauses and the next one's login); goal: within 2.3 s for a
# swap of 0.2 s. CLI (the environment) times another build of the command line.
#
#   bench/lab-cli-batch.sh [--swap SECONDS] [DEVICES]
set -euo pipefail
cd "$(dirname "$0")/.."
swap=
if [ "${1:-}" = --swap ]; then
    swap=$2
    shift 2
fi
devices=${1:-20}
cli=${CLI:-build/release/cli/tarnvex-mini-cli}
work=$(mktemp -d /tmp/cli-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config"
touch "$work/stamps"  # lab_batch.sh notes when each device's link comes up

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
    if [ -n "$swap" ] && ((n > 1)); then
        echo "$swap" >"$work/swap$n"
    fi
done

XDG_RUNTIME_DIR=$work XDG_CONFIG_HOME=$work/config tools/netns-lab.sh --no-iad -- \
    bash tests/cli/lab_batch.sh "$work" "$cli" \
    build/release/tools/fake-iad "$devices"
echo "exit status $(cat "$work/cli.status"), $(($(wc -l <"$work/log.csv") - 1)) devices logged"
for ((n = 1; n <= devices; n++)); do
    [ -r "$work/up$n" ] && echo "$n $(cat "$work/up$n")"
done >"$work/ups"

awk -v pauses=1.4 -v ups="$work/ups" -v swap="$swap" '
function field(name,   m) {
    if (match($0, "\"" name "\":\"?[^,}\"]*")) {
        m = substr($0, RSTART, RLENGTH); sub(/^"[^"]*":"?/, "", m); return m
    }
    return ""
}
# The median and the largest of a[1..n].
function spread(a, n,   i, j, t) {
    for (i = 2; i <= n; i++)
        for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return sprintf("median %d ms, largest %d ms", a[int((n + 1) / 2)], a[n])
}
BEGIN { while ((getline line < ups) > 0) { split(line, f, " "); up[f[1]] = f[2] } }
{
    row = field("row"); step = field("step"); t = field("t_ms")
    if (row == "") next
    if (step == "found") found[row] = t
    if (step == "waiting" && !(row in waiting)) waiting[row] = t
    if (step == "connecting") connecting[row] = t
    if (step == "sent") opened[row] = t
    if (step == "result") { result[row] = t; ok[row] = field("result") }
}
END {
    for (r in result) {
        if (ok[r] != "configured" || !(r in found)) { failed++; continue }
        device = (result[r] - found[r]) / 1000; login = (opened[r] - connecting[r]) / 1000
        sum_device += device; sum_floor += pauses + login; sum_login += login; n++
        waited[n] = found[r] - waiting[r]
        if (r in up) { noticed[++m] = found[r] - up[r]; if (noticed[m] > 200) late++ }
    }
    if (n == 0) { print "no device configured"; exit 1 }
    printf "devices configured: %d (failed: %d)\n", n, failed
    printf "per device: %.3f s; floor %.3f s (pauses %.1f s + login %.3f s)\n",
           sum_device / n, sum_floor / n, pauses, sum_login / n
    printf "ratio: %.3f (goal 1.05)\n", sum_device / sum_floor
    printf "waiting to found: %s\n", spread(waited, n)
    if (m < n) { print "link up not noted for every device"; exit 1 }
    printf "link up to found: %s (goal: every one within 200 ms; over it: %d)\n",
           spread(noticed, m), late
    if (swap == "") exit
    # From each result to the next row'"'"'s, against the swap, the pauses and that row'"'"'s login.
    for (r = 2; (r in result) && ((r - 1) in result); r++) {
        gap = result[r] - result[r - 1]
        sum_gap += gap; g++; gaps[g] = gap
        sum_gap_floor += swap * 1000 + pauses * 1000 + (opened[r] - connecting[r])
    }
    if (g == 0) { print "no two results in a row"; exit 1 }
    printf "result to next result, devices swapped %s s after the cable is pulled: %s; floor %d ms (ratio %.3f; goal: within 2300 ms)\n",
           swap, spread(gaps, g), sum_gap_floor / g, sum_gap / sum_gap_floor
}' "$work/cli.out"
