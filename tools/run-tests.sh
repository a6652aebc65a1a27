#!/usr/bin/env bash
# Installs what the project needs, builds it and runs the whole test suite.
# Unit tests run inside a fresh network namespace that has only loopback, so that nothing
# they do can reach the IAD's real addresses; lab tests build namespaces of their own.
# PRESET chooses the build: release (the default), asan-ubsan or tsan. The tsan preset's tests
# run with TSAN_OPTIONS=ignore_noninstrumented_modules=1 (CMakePresets.json): Qt and GLib are
# not built with the sanitizer, so what their own threads do is not judged, while every access
# of the program's code still is, wherever Qt called it from.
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

# The package test installs the Debian package into this very system and removes it again;
# a package of sanitizer builds says nothing more, so those presets leave it out.
if [ "$preset" = asan-ubsan ] || [ "$preset" = tsan ]; then
    echo "package tests skipped: the $preset build is not packaged"
elif [ "$(id -u)" -eq 0 ]; then
    ctest --preset "$preset" -L package --no-tests=ignore
else
    echo "package tests skipped: installing a package needs root"
fi
