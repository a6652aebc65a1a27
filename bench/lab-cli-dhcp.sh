#!/usr/bin/env bash
# Runs bench_lab_cli_dhcp in the network lab (needs root; run by hand, not by ctest): the whole
# DHCP run of tarnvex-mini-cli against a fake IAD, beside the scripted floor, pair by pair.
# Arguments go to the benchmark: --iad-arg=ARG passes ARG to every fake IAD it starts (for a
# socket option of the fake IAD's, say), --scenario=FILE plays another file of the same
# dialogue, --telnetd=inetutils|busybox puts that real telnet daemon in front of every fake
# IAD (tools/install-deps.sh unpacks them), --late-banner=MS and --late-replies=MS play a
# quiet device (its login prompt, or every reply, that many milliseconds late), --cli=PATH
# times another build of the command line, and Google Benchmark's own options.
#
#   sudo bench/lab-cli-dhcp.sh [--iad-arg=ARG]... [--scenario=FILE] [--telnetd=NAME]
#                              [--late-banner=MS] [--late-replies=MS] [--cli=PATH]
set -euo pipefail
cd "$(dirname "$0")/.."
tools/netns-lab.sh --no-iad -- build/release/bench/bench_lab_cli_dhcp "$@"
