#!/usr/bin/env bash
# Installs everything the project needs on a fresh Debian 12 machine. With the argument
# "fuzz" it adds clang and its sanitizer runtimes for the libFuzzer build (the fuzz preset).
set -euo pipefail
packages=(
    build-essential cmake ninja-build pkg-config git
    qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-wqy-microhei
    iproute2 util-linux procps nftables iputils-ping
    xvfb x11-utils xdotool openbox libxfixes-dev
    desktop-file-utils appstream dpkg-dev file lintian scdoc librsvg2-bin
    weston qt6-wayland libwayland-dev dbus-x11
    shellcheck
)
if [ "${1:-}" = fuzz ]; then
    packages+=(clang-14 libclang-rt-14-dev)
fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
