#!/usr/bin/env bash
# A station of ports from a batch file and from the line's queue, in the network lab (needs
# root; run by hand, not by ctest): the same station, PORTS ports (default 4) with DEVICES
# devices each (default 4), each a new fake IAD that takes BOOT seconds (default 3) from its
# plugging in to its first answer, then the wizard's DHCP dialogue, then it restarts and is
# unplugged, and the port's next device is plugged in. The rows are the same: one DHCP row per
# device, from the file, or imported into a queue on a private PostgreSQL server (its Unix
# socket under /tmp, fsync off, as tests/support/pg_keeper.sh runs it) that the station claims
# each row from, records each result in and beats for. Devices per minute from the station's
# first "waiting" to its last result; RUNS runs (default 3) of each, alternating, and their
# medians. Goal: the queue's figure at least 0.95 of the file's.
#
#   bench/lab-cli-queue.sh [PORTS [DEVICES [BOOT [RUNS]]]]
set -euo pipefail
cd "$(dirname "$0")/.."
ports=${1:-4}
devices=${2:-4}
boot=${3:-3}
runs=${4:-3}
repo=$PWD
work=$(mktemp -d /tmp/cli-queue-bench.XXXXXX)
keeper_pid=
stop_server() {
    if [ -n "$keeper_pid" ]; then
        # The end of its input: the keeper stops the server and removes its folder.
        eval "exec ${keeper[1]}>&-"
        wait "$keeper_pid" 2>/dev/null || true
        keeper_pid=
    fi
}
trap 'stop_server; rm -rf "$work"' EXIT
cli=$repo/build/release/cli/tarnvex-mini-cli
pg_bin=$(find /usr/lib/postgresql -maxdepth 2 -name bin -type d | sort -V | tail -n 1)
[ -x "$pg_bin/postgres" ] || { echo "no PostgreSQL server programs (tools/install-deps.sh)" >&2; exit 1; }

device_scenario() {
    grep -vx close tools/scenarios/dhcp-apply.scn
    echo 'restart 60s'
}

# A private server for one run, its queue made; sets `conninfo`.
start_server() {  # dir
    local dir=$1 line
    mkdir -p "$dir"
    coproc keeper { exec sh "$repo/tests/support/pg_keeper.sh" "$dir" postgres "$pg_bin"; }
    # shellcheck disable=SC2154 # set by coproc
    keeper_pid=$keeper_PID
    read -r line <&"${keeper[0]}"
    [ "$line" = ready ] || { echo "server: $line" >&2; exit 1; }
    echo start >&"${keeper[1]}"
    read -r line <&"${keeper[0]}"
    [ "$line" = started ] || { echo "server: $line" >&2; exit 1; }
    for ((i = 0; i < 600; i++)); do
        "$pg_bin/pg_isready" -q -h "$dir" && break
        sleep 0.05
    done
    conninfo="host=$dir user=tarnvex dbname=postgres"
    "$cli" queue init "$conninfo" >/dev/null
}

one_run() {  # file|queue number
    local source=$1 run=$work/$1-$2 p d
    mkdir -p "$run/config"
    echo mode >"$run/batch.csv"
    for ((p = 1; p <= ports; p++)); do
        mkdir -p "$run/port$p"
        for ((d = 1; d <= devices; d++)); do
            echo dhcp >>"$run/batch.csv"
            device_scenario >"$run/port$p/device$d.scn"
            echo "$boot" >"$run/port$p/device$d.boot"
        done
    done
    chmod 600 "$run/batch.csv"
    if [ "$source" = queue ]; then
        # /tmp/tarnvex-pg-*: a folder of the server user's own, outside the work folder.
        start_server "$(mktemp -u /tmp/tarnvex-pg-bench.XXXXXX)"
        "$cli" queue import "$conninfo" "$run/batch.csv" >/dev/null
        printf '%s' "$conninfo" >"$run/queue"
        printf -- '--station\nbench\n' >"$run/args"
    fi
    XDG_RUNTIME_DIR=$run XDG_CONFIG_HOME=$run/config \
        tools/netns-lab.sh --ports "$ports" -- \
        bash tests/cli/lab_station.sh "$run" "$cli" build/release/tools/fake-iad
    [ "$source" = queue ] && stop_server
    awk -v status="$(cat "$run/cli.status")" '
    function field(name,   m) {
        if (match($0, "\"" name "\":\"?[^,}\"]*")) {
            m = substr($0, RSTART, RLENGTH); sub(/^"[^"]*":"?/, "", m); return m
        }
        return ""
    }
    field("step") == "waiting" && start == "" { start = field("t_ms") }
    field("step") == "result" { last = field("t_ms"); if (field("result") == "configured") n++ }
    END {
        if (n == 0) { print "0 0 " status; exit }
        printf "%d %.2f %s\n", n, n * 60000 / (last - start), status
    }' "$run/cli.out"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "a station of $ports ports, $devices devices per port, each booting for $boot s, DHCP"
echo "goal: devices per minute from the queue at least 0.95 of the file's; $runs runs each"
file_rates=() queue_rates=()
for ((r = 1; r <= runs; r++)); do
    for source in file queue; do
        read -r n rate status <<<"$(one_run "$source" "$r")"
        echo "run $r, $source: $n of $((ports * devices)) configured (exit status $status), $rate devices/min"
        [ "$n" -eq $((ports * devices)) ] || { echo "not every device was configured" >&2; exit 1; }
        if [ "$source" = file ]; then file_rates+=("$rate"); else queue_rates+=("$rate"); fi
    done
done
file=$(printf '%s\n' "${file_rates[@]}" | median)
queue=$(printf '%s\n' "${queue_rates[@]}" | median)
awk -v f="$file" -v q="$queue" 'BEGIN {
    printf "median: file %.2f devices/min, queue %.2f devices/min: %.3f of the file'\''s (goal 0.95)\n", f, q, q / f
}'
