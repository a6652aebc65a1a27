#!/usr/bin/env bash
# Installs everything the project needs on a fresh Debian 12 machine. With the argument
# "fuzz" it adds clang and its sanitizer runtimes for the libFuzzer build (the fuzz preset).
#
# The lab also plays the IAD behind real telnet daemons, GNU inetutils' and busybox's. Their
# packages are only unpacked into build/deps/, never installed: inetutils-telnetd would bring
# an inet superserver onto this machine, and busybox-static would take the place of the
# system's busybox (whose build has no telnetd).
#
# The queue's tests start PostgreSQL servers of their own (tests/support/private_pg_server.h):
# the server's programs are installed without a cluster of the system's, which Debian's
# package would otherwise make and start at once.
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(
    build-essential cmake ninja-build pkg-config git
    qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-wqy-microhei
    iproute2 util-linux procps nftables iputils-ping
    xvfb x11-utils xdotool openbox libxfixes-dev
    desktop-file-utils appstream dpkg-dev file lintian scdoc librsvg2-bin bash-completion
    weston qt6-wayland libwayland-dev dbus-x11
    shellcheck
    python3-prometheus-client
    tcpdump
    hyperfine time
    postgresql libpq-dev openssl
)
if [ "${1:-}" = fuzz ]; then
    packages+=(clang-14 libclang-rt-14-dev)
fi
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
# Read by postgresql-common when a server version is installed, so it must be there first.
no_cluster=/etc/postgresql-common/createcluster.d/tarnvex-no-main-cluster.conf
if [ ! -e "$no_cluster" ]; then
    "${sudo_cmd[@]}" mkdir -p "$(dirname "$no_cluster")"
    echo 'create_main_cluster = false' | "${sudo_cmd[@]}" tee "$no_cluster" >/dev/null
fi
# A package run that was stopped midway (a machine shut down, a test killed during apt-get)
# leaves dpkg interrupted, and apt-get then refuses every install until it is finished.
if [ -n "$(ls -A /var/lib/dpkg/updates 2>/dev/null)" ] || [ -n "$(dpkg --audit 2>/dev/null)" ]; then
    echo "install-deps: finishing an interrupted dpkg run (dpkg --configure -a)" >&2
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" dpkg --configure -a
fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Unpacks Debian's PACKAGE into build/deps/PACKAGE unless FILE is there already.
unpack_deb() {  # package, file it holds
    local root=build/deps/$1 download fetch
    [ -x "$root/$2" ] && return 0
    download=$(mktemp -d) || return 1
    # apt-get download works as any user, into the current directory; as root it would hand
    # the download to its own unprivileged user, who cannot write into a private directory.
    fetch=(apt-get download -qq)
    [ "$(id -u)" -ne 0 ] || fetch+=(-o APT::Sandbox::User=root)
    if ! (cd "$download" && "${fetch[@]}" "$1"); then
        sudo_cmd=()
        [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
        if ! "${sudo_cmd[@]}" apt-get update -qq || ! (cd "$download" && "${fetch[@]}" "$1"); then
            rm -rf "$download"
            return 1
        fi
    fi
    rm -rf "$root"
    if ! mkdir -p "$root" || ! dpkg-deb -x "$download/$1"_*.deb "$root"; then
        rm -rf "$download" "$root"
        return 1
    fi
    rm -rf "$download"
}
for dep in inetutils-telnetd:usr/sbin/telnetd busybox-static:bin/busybox; do
    unpack_deb "${dep%%:*}" "${dep#*:}" ||
        echo "install-deps: could not unpack ${dep%%:*}; the lab's telnet daemon tests need it" >&2
done
