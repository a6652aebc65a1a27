#!/usr/bin/env bash
# Installs what the project needs, builds it and runs the whole test suite.
# Unit tests run inside a fresh network namespace that has only loopback, so that nothing
# they do can reach the IAD's real addresses; lab tests build namespaces of their own.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
preset=${PRESET:-release}
jobs=$(nproc)
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"

if [ "$(id -u)" -eq 0 ]; then
  isolate=(unshare --net)
else
  isolate=(unshare --user --map-root-user --net)
fi
"${isolate[@]}" -- sh -c "ip link set lo up && ctest --preset '$preset' -L unit -j '$jobs'"

if [ "$(id -u)" -eq 0 ]; then
  ctest --preset "$preset" -L lab -j "$jobs" --no-tests=ignore
else
  echo "lab tests skipped: they need root to build network namespaces"
fi

# The package test installs the Debian package into this very system and removes it again.
if [ "$(id -u)" -eq 0 ]; then
  ctest --preset "$preset" -L package --no-tests=ignore
else
  echo "package tests skipped: installing a package needs root"
fi
