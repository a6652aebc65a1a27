#!/usr/bin/env bash
# The command line's start and its whole DHCP run as processes, timed from the outside with
# hyperfine and measured with /usr/bin/time (peak resident size), beside another build's
# command line when one is given (the one before a change, say):
#  - `tarnvex-mini-cli --version` against its floor, a program on Qt Core alone that prints one
#    line (bench/core_line.cpp): wall time and peak resident size, goal 1.1 times the floor;
#  - `tarnvex-mini-cli --accept-agreement dhcp` in the network lab, a fake IAD connection per
#    run (tools/scenarios/dhcp-apply.scn): wall time and peak resident size;
#  - the installed size of each build's Debian package of the command line, when it has been
#    made (cpack): tarnvex-mini-cli's, or of a build from before that package, its one package.
# Needs root for the lab; run by hand, not by ctest.
#
#   sudo bench/cli-startup.sh [OTHER_BUILD_DIR]     (a release build directory, e.g. of main)
set -euo pipefail
cd "$(dirname "$0")/.."
other=${1:-}
runs=${RUNS:-200}      # --version runs per program
lab_runs=${LAB_RUNS:-10}  # DHCP runs per command line
work=$(mktemp -d /tmp/cli-startup.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime

declare -A cli=([after]=build/release/cli/tarnvex-mini-cli)
[ -z "$other" ] || cli[before]=$other/cli/tarnvex-mini-cli
floor=build/release/bench/core_line
for p in "$floor" "${cli[@]}"; do
    [ -x "$p" ] || { echo "cli-startup: no $p (build it first)" >&2; exit 1; }
done
names=(after)
[ -z "$other" ] || names=(before after)

# The median of the peak resident sizes (KiB) of `count` runs of a command.
peak_rss() {
    local count=$1
    shift
    for ((i = 0; i < count; i++)); do
        /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>&1 || true
        cat "$work/rss"
    done | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
# The median wall time in ms of a hyperfine run's JSON export.
median_ms() {
    python3 -c 'import json, sys; print("%.2f" % (json.load(open(sys.argv[1]))["results"][0]["median"] * 1000))' "$1"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

echo "--version, $runs runs each, against Qt Core printing a line (goal 1.1):"
hyperfine -N --warmup 20 --runs "$runs" --export-json "$work/floor.json" "$floor" >/dev/null 2>&1
floor_ms=$(median_ms "$work/floor.json")
floor_rss=$(peak_rss 50 "$floor")
printf '  %-8s %8s ms  %7s KiB\n' floor "$floor_ms" "$floor_rss"
for n in "${names[@]}"; do
    hyperfine -N --warmup 20 --runs "$runs" --export-json "$work/$n.json" "${cli[$n]} --version" >/dev/null 2>&1
    ms=$(median_ms "$work/$n.json")
    rss=$(peak_rss 50 "${cli[$n]}" --version)
    printf '  %-8s %8s ms  %7s KiB   time %s, peak RSS %s of the floor\n' "$n" "$ms" "$rss" \
        "$(ratio "$ms" "$floor_ms")" "$(ratio "$rss" "$floor_rss")"
done

# One connection of the DHCP dialogue per run: hyperfine's warm-up and runs, then the RSS runs.
per_cli=$((2 + lab_runs + 5))
for ((i = 0; i < per_cli * ${#names[@]}; i++)); do
    ((i == 0)) || echo connection
    grep -vx close tools/scenarios/dhcp-apply.scn
    echo close
done >"$work/devices.scn"
cat >"$work/in-lab.sh" <<'INLAB'
set -eu
work=$1 lab_runs=$2
shift 2
for entry in "$@"; do
    name=${entry%%=*} cli=${entry#*=}
    hyperfine -N --warmup 2 --runs "$lab_runs" --export-json "$work/lab-$name.json" \
        "$cli --accept-agreement -q dhcp" >/dev/null 2>&1
    for i in 1 2 3 4 5; do
        /usr/bin/time -f %M -o "$work/lab-rss" "$cli" --accept-agreement -q dhcp >/dev/null 2>&1 || true
        cat "$work/lab-rss"
    done | sort -n | sed -n 3p >"$work/lab-$name.rss"
done
INLAB
entries=()
for n in "${names[@]}"; do entries+=("$n=$(realpath "${cli[$n]}")"); done
echo "DHCP run in the lab, $lab_runs runs each:"
LAB_IAD_GRACE=1 tools/netns-lab.sh --scenario "$work/devices.scn" -- \
    sh "$work/in-lab.sh" "$work" "$lab_runs" "${entries[@]}"
for n in "${names[@]}"; do
    printf '  %-8s %8s ms  %7s KiB\n' "$n" "$(median_ms "$work/lab-$n.json")" "$(cat "$work/lab-$n.rss")"
done

echo "Installed size of the package:"
for dir in ${other:+"$other"} build/release; do
    deb=$(find "$dir/package" -maxdepth 1 -name "tarnvex-mini-cli_*.deb" 2>/dev/null | head -1)
    [ -n "$deb" ] || deb=$(find "$dir/package" -maxdepth 1 -name "*.deb" 2>/dev/null | head -1)
    if [ -n "$deb" ]; then
        printf '  %-40s %s KiB\n' "$dir" "$(dpkg-deb -f "$deb" Installed-Size)"
    else
        printf '  %-40s no package (cpack --config %s/CPackConfig.cmake -B %s/package)\n' "$dir" "$dir" "$dir"
    fi
done
