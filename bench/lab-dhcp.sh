#!/usr/bin/env bash
# Runs bench_lab_dhcp in the network lab (needs root): the fake IAD plays the DHCP dialogue
# twice, once for the scripted floor and once for the wizard's own code.
set -euo pipefail
cd "$(dirname "$0")/.."
scenario=$(mktemp)
trap 'rm -f "$scenario"' EXIT
{ cat tools/scenarios/dhcp-apply.scn; echo connection; cat tools/scenarios/dhcp-apply.scn; } >"$scenario"
tools/netns-lab.sh --scenario "$scenario" -- build/release/bench/bench_lab_dhcp "$@"
