#!/usr/bin/env bash
# The Debian packages on this very system, the wizard's (tarnvex-mini) and the command line's
# (tarnvex-mini-cli), both built with cpack from the build.
#
#   deb_install.sh BUILD_DIR check FIRST_PAGE_TITLE
#       lintian on each package, offline, and what each depends on: the command line nothing
#       of a display, however deep; the wizard recommends the command line, and neither
#       depends on the other.
#   deb_install.sh BUILD_DIR PACKAGE[,PACKAGE] FIRST_PAGE_TITLE
#       installs the packages named (one alone, or both), with apt-get as a user would, and
#       removes them again in the order named: after each step every file of each installed
#       package is there and its program runs (the wizard until its first page shows, started
#       from its desktop entry; the command line's --version, its bash completion, and a whole
#       DHCP run in the network lab as an unprivileged user), the ping sockets stay open while
#       either is installed, and what a removal took is gone. After the last removal nothing is
#       left and the ping socket range is the one from before. With one package alone, its own
#       maintainer scripts are also played against sysctl files of the administrator's.
# This system's own sysctl files and ping socket range neither change the result nor are
# changed (see below). An install needs root; ends with 77 (skipped) without it or when a
# package is installed already.
set -euo pipefail
# A pipe ends in `grep >/dev/null`, never `grep -q`: grep -q stops reading at its first match,
# and the writer's SIGPIPE then fails the whole pipe under pipefail.
build=$1 scenario=$2 title=$3
repo=$(cd "$(dirname "$0")/../.." && pwd)
wizard_package=tarnvex-mini cli_package=tarnvex-mini-cli

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "skipped: $*"; exit 77; }
status() { dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null || true; }
known() { case $(status "$1") in "" | un* | pn*) return 1 ;; esac; }
apt_get() {
  DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=300 "$@" \
    >>"$work/apt.log" 2>&1 || fail "apt-get $*: $(tail -20 "$work/apt.log")"
}
# Polls CONDITION every 50 ms for at most SECONDS.
poll() {
  local seconds=$1 i
  shift
  for ((i = 0; i < seconds * 20; i++)); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}
alive() { kill -0 "$1" 2>/dev/null; }
stop() { if [ -n "$1" ] && alive "$1"; then kill "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; fi; }

case $scenario in
  check) packages=() ;;
  *) IFS=, read -ra packages <<<"$scenario" ;;
esac
for p in "${packages[@]}"; do
  [ "$p" = "$wizard_package" ] || [ "$p" = "$cli_package" ] || fail "no package $p"
done
if ((${#packages[@]})); then
  [ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
  for p in "$wizard_package" "$cli_package"; do
    ! known "$p" || skip "$p is installed already; this test would remove it"
  done
  [ ! -e /var/lib/tarnvex-mini ] || skip "/var/lib/tarnvex-mini is left from an earlier install"
  # The installs and removals play against a sysctl configuration and a ping socket range of
  # their own, so that what this system's administrator or another program set there changes
  # neither the result nor is changed by it, however the test ends: in a mount namespace of
  # the test's, the folders of sysctl files that are not the packages' (and /etc/sysctl.conf)
  # are empty, and a network namespace of its own holds the range, at first the kernel's "1 0".
  # The lab's named namespaces are in a /run/netns of the test's too. (mount -n, here and
  # below: without it mount would make /run/mount on this system for its table.)
  if [ "${TARNVEX_PACKAGE_TEST_NAMESPACES:-}" != 1 ]; then
    exec unshare --mount --propagation private --net -- \
      env TARNVEX_PACKAGE_TEST_NAMESPACES=1 bash "$0" "$@"
  fi
  for d in /etc/sysctl.d /run/sysctl.d /usr/local/lib/sysctl.d /run/netns; do
    [ ! -d "$d" ] || mount -n -t tmpfs -o mode=0755 tarnvex-package-test "$d"
  done
  [ ! -e /etc/sysctl.conf ] || mount -n --bind /dev/null /etc/sysctl.conf
  ip link set lo up
fi

work=$(mktemp -d)
chmod 755 "$work"  # apt's download user and the programs' user read below it
xvfb='' wizard='' admin_file='' range_before=''
installed=()
cleanup() {
  stop "$wizard"
  stop "$xvfb"
  [ -z "$admin_file" ] || rm -f "$admin_file"
  if ((${#installed[@]})); then
    DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=60 purge "${installed[@]}" \
      >/dev/null 2>&1 || true
  fi
  # A failed run leaves the ping socket range as it found it, whatever the packages' scripts
  # did, and none of their state.
  if [ -n "$range_before" ]; then
    rm -rf /var/lib/tarnvex-mini
    [ "$(range)" = "$range_before" ] || sysctl -qw net.ipv4.ping_group_range="$range_before" || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$work/cpack.log")"
declare -A deb
for p in "$wizard_package" "$cli_package"; do
  debs=("$work/out/${p}_"*.deb)
  if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then fail "cpack made no single .deb of $p: $(ls "$work/out")"; fi
  deb[$p]=${debs[0]}
done
[ "$(find "$work/out" -maxdepth 1 -name '*.deb' | wc -l)" -eq 2 ] ||
  fail "cpack made other packages: $(ls "$work/out")"

# A field as a list of package names, one per line, versions and alternatives' bars removed.
field_names() { dpkg-deb -f "${deb[$1]}" "$2" | sed 's/ *([^)]*)//g; s/ *[,|] */\n/g' | grep . || true; }
# Every package that installing these names brings, however deep: Depends and Pre-Depends,
# from the package lists and the installed packages' records.
closure() {
  apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances "$@" 2>/dev/null | grep -v '^ ' | grep -v '^<' | sort -u
}
# Packages of a display, of its toolkit libraries, or of fonts.
gui='^(libqt6(gui|widgets|opengl|openglwidgets|waylandclient|wlshellintegration|xcbqpa|svg|printsupport|dbus)[0-9].*|qt6-(wayland|qpa-plugins|gtk-platformtheme|xdgdesktopportal-platformtheme)|libwayland-.*|libdecor-.*|libx11-.*|libx(ext|render|i|randr|fixes|cursor|inerama|au|dmcp)[0-9].*|libxkbcommon.*|libxcb.*|x11-common|xkb-data|libgl(1|x|es|vnd).*|libegl.*|libopengl.*|libgbm.*|libdrm.*|libvulkan.*|fonts-.*|fontconfig.*|libfontconfig.*|libfreetype.*|libharfbuzz.*|libgtk.*|libcairo.*|libpango.*|libmtdev.*|libinput.*|libdbus-.*)$'

if [ "$scenario" = check ]; then
  # Debian's own checker, offline (it needs no network, so it gets none): no error and no
  # warning, pedantic tags included; info and pedantic tags are listed but allowed.
  for p in "$wizard_package" "$cli_package"; do
    TMPDIR=$work unshare --net -- lintian --pedantic --display-info --fail-on error,warning "${deb[$p]}" \
      >"$work/lintian.log" 2>&1 || fail "lintian on $p: $(cat "$work/lintian.log")"
    grep -E '^[EWIPX]: ' "$work/lintian.log" || true
  done

  # The wizard: the libraries its programs link (found by dpkg-shlibdeps), the CJK font the
  # pages need and the Wayland plugin that Qt loads in a Wayland session; the command line as
  # a recommendation, never a dependency, so that either can be removed alone.
  wizard_depends=$(field_names "$wizard_package" Depends)
  for d in libqt6widgets6 libqt6gui6 libqt6core6 libxcb1 libstdc++6 fonts-wqy-microhei qt6-wayland; do
    grep -qxF "$d" <<<"$wizard_depends" || fail "$wizard_package does not depend on $d: $wizard_depends"
  done
  [ "$(dpkg-deb -f "${deb[$wizard_package]}" Recommends)" = "$cli_package (= $(dpkg-deb -f "${deb[$cli_package]}" Version))" ] ||
    fail "$wizard_package does not recommend $cli_package of its version: $(dpkg-deb -f "${deb[$wizard_package]}" Recommends)"
  # The command line: Qt Core of the toolkit, iproute2 for its ports, and nothing of a display,
  # however deep.
  cli_depends=$(field_names "$cli_package" Depends; field_names "$cli_package" Pre-Depends)
  for d in libqt6core6 iproute2; do
    grep -qxF "$d" <<<"$cli_depends" || fail "$cli_package does not depend on $d: $cli_depends"
  done
  # shellcheck disable=SC2086  # one name per word
  cli_closure=$(closure $cli_depends)
  grep -qxF libqt6core6 <<<"$cli_closure" || fail "apt knows nothing of $cli_package's dependencies"
  gui_packages=$(grep -E "$gui" <<<"$cli_closure" || true)
  [ -z "$gui_packages" ] || fail "$cli_package brings packages of a display: $(tr '\n' ' ' <<<"$gui_packages")"
  # The same look finds them in the wizard's.
  # shellcheck disable=SC2086  # one name per word
  grep -qE "$gui" <<<"$(closure $wizard_depends)" || fail "the display packages' pattern finds none in $wizard_package's"
  for p in "$wizard_package" "$cli_package"; do
    other=$wizard_package
    [ "$p" != "$wizard_package" ] || other=$cli_package
    if field_names "$p" Depends | grep -xF "$other" >/dev/null || field_names "$p" Pre-Depends | grep -xF "$other" >/dev/null; then
      fail "$p depends on $other, which could then not be removed alone"
    fi
  done
  echo "packages: lintian clean; $cli_package depends on nothing of a display ($(wc -l <<<"$cli_closure") packages checked)"
  exit 0
fi

# Every path each package holds, and those of them that are new to this system: after the
# package's removal none of the new ones may be left that the other package does not hold.
declare -A paths new
for p in "$wizard_package" "$cli_package"; do
  paths[$p]=$(dpkg-deb --fsys-tarfile "${deb[$p]}" | tar -t | sed 's|^\.||; s|/$||' | grep . | sort)
  new[$p]=''
  while read -r path; do
    if [ -e "$path" ]; then
      [ -d "$path" ] || skip "$path exists outside the package manager"
    else
      new[$p]+=$path$'\n'
    fi
  done <<<"${paths[$p]}"
  [ -n "${new[$p]}" ] || fail "$p holds nothing new"
done

user=65534  # the programs' user below
range() { sysctl -n net.ipv4.ping_group_range | tr '\t' ' '; }
range_before=$(range)
range_open() {
  local low high
  read -r low high <<<"$(range)"
  ((low <= user && user <= high))
}
mkdir -p "$work/home/runtime"
chmod 700 "$work/home/runtime"
chown -R "$user:$user" "$work/home"
# The programs' user: no privilege, no group but its own, a clean environment. It runs in a
# network namespace that is given this system's ping socket range (each has a range of its own).
user_env=(setpriv "--reuid=$user" "--regid=$user" --clear-groups -- env -i PATH=/usr/bin:/bin
  HOME="$work/home" XDG_RUNTIME_DIR="$work/home/runtime")

wizard_runs() {
  local version desktop exec_line window='' code=0
  version=$("/usr/bin/$wizard_package" --version) || fail "$wizard_package --version failed"
  grep -q "$(dpkg-deb -f "${deb[$wizard_package]}" Version)" <<<"$version" ||
    fail "$wizard_package --version says $version"
  # A private X server; the wizard as the unprivileged user in a network namespace that has
  # nothing but a loopback, started the way the desktop starts it. The wizard checks at
  # start-up that it can watch the link.
  if [ -z "$xvfb" ]; then
    # shellcheck source=../../tools/xvfb.sh
    . "$(dirname "$0")/../../tools/xvfb.sh"
    start_xvfb "$work" || fail "no virtual X display"
    xvfb=$XVFB_PID
  fi
  desktop=$(grep '^/usr/share/applications/.*\.desktop$' <<<"${paths[$wizard_package]}") ||
    fail "$wizard_package has no desktop entry"
  exec_line=$(sed -n 's/^Exec=//p' "$desktop")
  # shellcheck disable=SC2086,SC2016  # the Exec line is a command and its words
  unshare --net -- sh -c 'sysctl -qw net.ipv4.ping_group_range="$1"; shift; exec "$@"' sh "$(range)" \
    "${user_env[@]}" DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb $exec_line >"$work/wizard.log" 2>&1 &
  wizard=$!
  page_shown() {
    window=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -1)
    [ -n "$window" ] && return 0
    alive "$wizard" || fail "the installed wizard ended without showing its first page: $(cat "$work/wizard.log")"
    false
  }
  poll 30 page_shown || fail "no window titled '$title' within 30 s: $(cat "$work/wizard.log")"
  xprop -id "$window" WM_CLASS | grep "\"$exec_line\"" >/dev/null ||
    fail "the window '$title' is not the wizard's: $(xprop -id "$window" WM_CLASS)"
  # Declining the agreement ends the wizard, having sent nothing.
  xdotool windowfocus --sync "$window" key Escape
  ended() { ! alive "$wizard"; }
  poll 10 ended || fail "the wizard is still running after its first page was declined"
  wait "$wizard" || code=$?
  wizard=''
  [ "$code" -eq 0 ] || fail "the wizard ended with status $code: $(cat "$work/wizard.log")"
}

cli_runs() {
  local cli=/usr/bin/$cli_package version display_libraries code=0 registered
  version=$("$cli" --version) || fail "$cli_package --version failed"
  grep -q "$(dpkg-deb -f "${deb[$cli_package]}" Version)" <<<"$version" ||
    fail "$cli_package --version says $version"
  # Of the toolkit it loads Qt Core, and nothing of a display.
  display_libraries=$(ldd "$cli" |
    grep -Eo 'lib(Qt6[A-Za-z]+|X[A-Za-z0-9]*|xcb[a-z0-9-]*|wayland-[a-z]+|EGL|GL[A-Za-z]*|OpenGL|dbus-[0-9]+)\.so[^ ]*' |
    grep -v '^libQt6Core\.so' || true)
  [ -z "$display_libraries" ] || fail "$cli loads display libraries: $(tr '\n' ' ' <<<"$display_libraries")"
  # The station's unit is there, and not enabled.
  [ -f /usr/lib/systemd/system/tarnvex-mini-station.service ] || fail "no station unit installed"
  ! compgen -G "/etc/systemd/system/*.wants/tarnvex-mini-station.service" >/dev/null ||
    fail "the package enabled the station's unit"
  # Its completion, where bash-completion looks for it in a user's shell.
  registered=$(HOME=$work/home bash -c '. /usr/share/bash-completion/bash_completion
    _completion_loader "$1"; complete -p "$1"' sh "$cli_package" 2>/dev/null) || true
  [ "$registered" = "complete -F _tarnvex_mini_cli $cli_package" ] ||
    fail "bash-completion does not find the installed completion: $registered"
  # A whole DHCP setup in the lab, as the unprivileged user with the ping range the packages
  # gave this system; the fake IAD must receive exactly the wizard's bytes.
  rm -f "$work/lab.transcript"
  # shellcheck disable=SC2016  # expanded by the inner shell
  FAKE_IAD=$build/tools/fake-iad LAB_IAD_GRACE=2 bash "$repo/tools/netns-lab.sh" \
    --scenario "$repo/tools/scenarios/dhcp-apply.scn" --transcript "$work/lab.transcript" -- \
    sh -c 'sysctl -qw net.ipv4.ping_group_range="$1"; shift; exec "$@"' sh "$(range)" \
    "${user_env[@]}" "$cli" --accept-agreement -q dhcp >"$work/cli.log" 2>&1 || code=$?
  [ "$code" -eq 0 ] || fail "the installed command line's DHCP run ended with $code: $(cat "$work/cli.log")"
  local received expected='"root\r\npelko\r\nenable\r\nconfigure terminal\r\nundo alarm output all\r\n\r\n\r\nipaddress dhcp\r\ny\r\n\r\n\r\n\r\n\r\nexit\r\n\r\nexit\r\n\r\n"'
  received=$(grep -v '^connection ' "$work/lab.transcript")
  if [ "$(grep -c '^connection ' "$work/lab.transcript")" -ne 1 ] || [ "$received" != "$expected" ]; then
    fail "the fake IAD received other bytes from the installed command line: $(cat "$work/lab.transcript")"
  fi
}

# Checks what is installed: each package's files, its program running, the ping range open.
check_installed() {
  local p listed
  range_open || fail "ping sockets are closed to group $user with ${installed[*]} installed: $(range)"
  for p in "${installed[@]}"; do
    [[ $(status "$p") == ii* ]] || fail "$p is not installed: $(status "$p")"
    listed=$(dpkg -L "$p" | grep -v '^/\.$' | sort)
    [ "$listed" = "${paths[$p]}" ] ||
      fail "dpkg -L $p differs from the package contents: $(diff <(echo "$listed") <(echo "${paths[$p]}"))"
    while read -r path; do [ -e "$path" ] || fail "$path of $p is missing"; done <<<"${paths[$p]}"
    if [ "$p" = "$wizard_package" ]; then wizard_runs; else cli_runs; fi
  done
}

# The administrator's range wins over the package's whatever the name of its file, at every
# boot, at install and at the removal. Each is played in a new network namespace (each has a
# range of its own, "1 0" at first) with a private /var/lib for the maintainer scripts' state:
# the boot as systemd-sysctl does it for this key, the install and removal by the package's own
# scripts.
play_admin_rows() {
  local package=$1
  cp "/var/lib/dpkg/info/$package.postinst" "/var/lib/dpkg/info/$package.prerm" "$work/"
  played() {
    unshare --net --mount -- sh -c 'mount -n -t tmpfs tmpfs /var/lib && "$@" >/dev/null 2>&1
      sysctl -n net.ipv4.ping_group_range | tr "\t" " "' sh "$@"
  }
  boot() { played /lib/systemd/systemd-sysctl --prefix=/net/ipv4/ping_group_range; }
  install_scripts() { played sh "$work/$package.postinst" configure; }
  # The same on a system without systemd-sysctl, where the script reads the files itself.
  # shellcheck disable=SC2016  # expanded by the inner shell
  install_scripts_alone() {
    played sh -c 'mount -n --bind /dev/null /lib/systemd/systemd-sysctl && sh "$1" configure' \
      sh "$work/$package.postinst"
  }
  removal() {
    # As after this install: the package's range in force, the one before kept.
    # shellcheck disable=SC2016  # expanded by the inner shell
    played sh -c 'sysctl -qw net.ipv4.ping_group_range="0 2147483647"
      mkdir -p /var/lib/tarnvex-mini && echo "1 0" >/var/lib/tarnvex-mini/ping_group_range &&
      sh "$1" remove' sh "$work/$package.prerm"
  }
  local ours="0 2147483647" admin="0 2147483646" name wins expected
  if [ -x /lib/systemd/systemd-sysctl ]; then
    [ "$(boot)" = "$ours" ] || fail "$package's range is not applied at boot: $(boot)"
    [ "$(install_scripts_alone)" = "$ours" ] ||
      fail "without systemd-sysctl $package's install does not apply the range: $(install_scripts_alone)"
  fi
  [ "$(removal)" = "1 0" ] || fail "$package's removal does not put back the range before: $(removal)"
  # Each row: the start of the administrator's file name, and whose range is in force while the
  # package is installed. The names that sort before the packages' files (a space or ! " # $ %
  # & ' ( ) * first, or "+" and then less) lose, as docs/install.md and the file's own comment
  # say. A blank within a name counts as any other byte.
  while IFS='|' read -r name wins; do
    admin_file=/etc/sysctl.d/$name-tarnvex-test-$$.conf
    [ ! -e "$admin_file" ] || fail "$admin_file exists already"
    echo "net.ipv4.ping_group_range = $admin" >"$admin_file"
    expected=$admin
    [ "$wins" = admin ] || expected=$ours
    if [ -x /lib/systemd/systemd-sysctl ]; then
      [ "$(boot)" = "$expected" ] || fail "with $package, at boot with ${admin_file##*/} the range is $(boot)"
    fi
    [ "$(install_scripts)" = "$expected" ] ||
      fail "at $package's install with ${admin_file##*/} the range is $(install_scripts)"
    if [ -x /lib/systemd/systemd-sysctl ]; then
      [ "$(install_scripts_alone)" = "$expected" ] ||
        fail "without systemd-sysctl, with ${admin_file##*/} $package's range is $(install_scripts_alone)"
    fi
    # Without the package the administrator's file is the one that sets the key.
    [ "$(removal)" = "$admin" ] ||
      fail "after $package's removal the range is not that of ${admin_file##*/}: $(removal)"
    rm -f "$admin_file"
    admin_file=''
  done <<'ROWS'
0-ping|admin
00-ping|admin
60-ping|admin
zz-ping|admin
zz ping|admin
_ping|admin
+zz-ping|admin
!early|package
*ping|package
 ping|package
+a-ping|package
ROWS
}

install_debs=()
for p in "${packages[@]}"; do install_debs+=("${deb[$p]}"); done
if [ "${packages[*]}" = "$wizard_package" ]; then
  # Alone, the wizard's recommendation of the command line cannot be met: apt goes on without it.
  apt_get install -s "${install_debs[@]}"
fi
# Counted as installed before apt-get starts: an interrupt during the install still purges.
installed=("${packages[@]}")
apt_get install --no-install-recommends "${install_debs[@]}"
check_installed
if ((${#packages[@]} == 1)); then
  play_admin_rows "${packages[0]}"
fi

for p in "${packages[@]}"; do
  # A removal keeps the package's conffiles (the station's settings) as Debian wants, and the
  # purge then takes them.
  conffiles=$(dpkg-deb --ctrl-tarfile "${deb[$p]}" | tar -xO ./conffiles 2>/dev/null || true)
  apt_get remove "$p"
  if [ -n "$conffiles" ]; then
    [[ $(status "$p") == rc* ]] || fail "$p is not left with its conffiles after the removal: $(status "$p")"
    while read -r path; do
      [ -e "$path" ] || fail "the removal of $p took its conffile $path"
    done <<<"$conffiles"
    apt_get purge "$p"
  fi
  installed=("${installed[@]:1}")
  ! known "$p" || fail "dpkg still knows $p after its removal: $(status "$p")"
  compgen -G "/var/lib/dpkg/info/$p.*" >/dev/null && fail "dpkg's records of $p are left"
  while read -r path; do
    [ -n "$path" ] || continue
    if ((${#installed[@]})) && grep -qxF "$path" <<<"${paths[${installed[0]}]}"; then continue; fi
    [ ! -e "$path" ] || fail "left behind after the removal of $p: $path"
  done <<<"${new[$p]}"
  if ((${#installed[@]})); then
    check_installed
  fi
done
[ "$(range)" = "$range_before" ] || fail "the ping socket range is $(range) after the removals, was $range_before"
[ ! -e /var/lib/tarnvex-mini ] || fail "/var/lib/tarnvex-mini is left"
echo "packages: ${packages[*]} installed, each program run, removed in that order without leftovers"
