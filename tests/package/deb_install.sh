#!/usr/bin/env bash
# The Debian package on this very system: built with cpack, checked by lintian, installed
# with apt-get as a user would, ping sockets opened to the user's group, the installed wizard
# started from its desktop entry on a private X server until its first page shows, the page
# declined, and the package removed again with nothing left, the ping socket range included.
# Needs root; ends with 77 (skipped) without it or when the package is installed already.
# Usage: deb_install.sh BUILD_DIR PACKAGE FIRST_PAGE_TITLE
set -euo pipefail
build=$1 package=$2 title=$3

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "skipped: $*"; exit 77; }
status() { dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null || true; }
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

[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
case $(status) in "" | un* | pn*) ;; *) skip "$package is installed already; this test would remove it" ;; esac

work=$(mktemp -d)
chmod 755 "$work"  # apt's download user and the wizard's user read below it
xvfb='' wizard='' installed=0 admin_file=''
cleanup() {
  stop "$wizard"
  stop "$xvfb"
  [ -z "$admin_file" ] || rm -f "$admin_file"
  if ((installed)); then
    DEBIAN_FRONTEND=noninteractive apt-get -y -q purge "$package" >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$work/cpack.log")"
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}

# Debian's own checker, offline (it needs no network, so it gets none): no error and no
# warning, pedantic tags included; info and pedantic tags are listed but allowed.
unshare --net -- lintian --pedantic --display-info --fail-on error,warning "$deb" \
  >"$work/lintian.log" 2>&1 || fail "lintian: $(cat "$work/lintian.log")"
grep -E '^[EWIPX]: ' "$work/lintian.log" || true

# The libraries the programs link (found by dpkg-shlibdeps), the CJK font the pages need and
# the Wayland plugin that Qt loads in a Wayland session.
depends=$(dpkg-deb -f "$deb" Depends)
names=$(sed 's/ *([^)]*)//g; s/ *[,|] */\n/g' <<<"$depends")
for d in libqt6widgets6 libqt6gui6 libqt6core6 libxcb1 libstdc++6 fonts-wqy-microhei qt6-wayland; do
  grep -qxF "$d" <<<"$names" || fail "Depends does not name $d: $depends"
done

# Every path the package holds, and those of them that are new to this system: after the
# removal none of the new ones may be left.
mapfile -t paths < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\.||; s|/$||' | grep . | sort)
new=()
for p in "${paths[@]}"; do
  if [ -e "$p" ]; then
    [ -d "$p" ] || skip "$p exists outside the package manager"
  else
    new+=("$p")
  fi
done
((${#new[@]})) || fail "the package holds nothing new"
desktop=$(printf '%s\n' "${paths[@]}" | grep '^/usr/share/applications/.*\.desktop$') ||
  fail "the package has no desktop entry"

user=65534  # the wizard's user below
range() { sysctl -n net.ipv4.ping_group_range | tr '\t' ' '; }
range_before=$(range)

apt_get install --no-install-recommends "$deb"
installed=1
read -r low high <<<"$(range)"
((low <= user && user <= high)) || fail "ping sockets stay closed to group $user after the install: $(range)"
[[ $(status) == ii* ]] || fail "not installed after apt-get install: $(status)"
listed=$(dpkg -L "$package" | grep -v '^/\.$' | sort)
[ "$listed" = "$(printf '%s\n' "${paths[@]}")" ] ||
  fail "dpkg -L differs from the package contents: $(diff <(echo "$listed") <(printf '%s\n' "${paths[@]}"))"
for p in "${paths[@]}"; do [ -e "$p" ] || fail "$p is missing after the install"; done
# The installed command line loads Qt Core of the toolkit, and nothing of a display.
cli=/usr/bin/$package-cli
display_libraries=$(ldd "$cli" |
  grep -Eo 'lib(Qt6[A-Za-z]+|X[A-Za-z0-9]*|xcb[a-z0-9-]*|wayland-[a-z]+|EGL|GL[A-Za-z]*|OpenGL|dbus-[0-9]+)\.so[^ ]*' |
  grep -v '^libQt6Core\.so' || true)
[ -z "$display_libraries" ] || fail "$cli loads display libraries: $(tr '\n' ' ' <<<"$display_libraries")"

# A private X server; the wizard as an unprivileged user in a network namespace that has
# nothing but a loopback, started the way the desktop starts it. Each namespace has its own
# ping socket range, so the new one gets the range the package gave this system: the wizard
# checks at start-up that it can watch the link.
# shellcheck source=../../tools/xvfb.sh
. "$(dirname "$0")/../../tools/xvfb.sh"
start_xvfb "$work" || fail "no virtual X display"
xvfb=$XVFB_PID

mkdir -p "$work/home/runtime"
chmod 700 "$work/home/runtime"
chown -R "$user:$user" "$work/home"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
# shellcheck disable=SC2086  # the Exec line is a command and its words
unshare --net -- sh -c 'sysctl -qw net.ipv4.ping_group_range="$1"; shift; exec "$@"' sh "$(range)" \
  setpriv --reuid=$user --regid=$user --clear-groups -- \
  env -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY" HOME="$work/home" \
  XDG_RUNTIME_DIR="$work/home/runtime" QT_QPA_PLATFORM=xcb $exec_line >"$work/wizard.log" 2>&1 &
wizard=$!

window=''
page_shown() {
  window=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -1)
  [ -n "$window" ] && return 0
  alive "$wizard" || fail "the installed wizard ended without showing its first page: $(cat "$work/wizard.log")"
  false
}
poll 30 page_shown || fail "no window titled '$title' within 30 s: $(cat "$work/wizard.log")"
xprop -id "$window" WM_CLASS | grep -q "\"$exec_line\"" ||
  fail "the window '$title' is not the wizard's: $(xprop -id "$window" WM_CLASS)"

# Declining the agreement ends the wizard, having sent nothing.
xdotool windowfocus --sync "$window" key Escape
ended() { ! alive "$wizard"; }
poll 10 ended || fail "the wizard is still running after its first page was declined"
code=0
wait "$wizard" || code=$?
wizard=''
[ "$code" -eq 0 ] || fail "the wizard ended with status $code: $(cat "$work/wizard.log")"

# The administrator's range wins over the package's whatever the name of its file, at every
# boot, at install and at the removal. Each is played in a new network namespace (each has a
# range of its own, "1 0" at first) with a private /var/lib for the maintainer scripts' state:
# the boot as systemd-sysctl does it for this key, the install and removal by the package's own
# scripts.
cp "/var/lib/dpkg/info/$package.postinst" "/var/lib/dpkg/info/$package.prerm" "$work/"
played() {
  unshare --net --mount -- sh -c 'mount -t tmpfs tmpfs /var/lib && "$@" >/dev/null 2>&1
    sysctl -n net.ipv4.ping_group_range | tr "\t" " "' sh "$@"
}
boot() { played /lib/systemd/systemd-sysctl --prefix=/net/ipv4/ping_group_range; }
install_scripts() { played sh "$work/$package.postinst" configure; }
# The same on a system without systemd-sysctl, where the script reads the files itself.
# shellcheck disable=SC2016  # expanded by the inner shell
install_scripts_alone() {
  played sh -c 'mount --bind /dev/null /lib/systemd/systemd-sysctl && sh "$1" configure' \
    sh "$work/$package.postinst"
}
removal() {
  # As after this install: the package's range in force, the one before kept.
  # shellcheck disable=SC2016  # expanded by the inner shell
  played sh -c 'sysctl -qw net.ipv4.ping_group_range="0 2147483647"
    mkdir -p "/var/lib/$1" && echo "1 0" >"/var/lib/$1/ping_group_range" && sh "$2" remove' \
    sh "$package" "$work/$package.prerm"
}
ours="0 2147483647" admin="0 2147483646"
if [ -x /lib/systemd/systemd-sysctl ]; then
  [ "$(boot)" = "$ours" ] || fail "the package's range is not applied at boot: $(boot)"
  [ "$(install_scripts_alone)" = "$ours" ] ||
    fail "without systemd-sysctl the install does not apply the range: $(install_scripts_alone)"
fi
[ "$(removal)" = "1 0" ] || fail "the removal does not put back the range before: $(removal)"
# Each row: the start of the administrator's file name, and whose range is in force while the
# package is installed. The names that sort before the package's (a space or ! " # $ % & ' ( )
# * first, or "+" and then less) lose, as the README and the file's own comment say.
while read -r name wins; do
  admin_file=/etc/sysctl.d/$name-tarnvex-test-$$.conf
  [ ! -e "$admin_file" ] || fail "$admin_file exists already"
  echo "net.ipv4.ping_group_range = $admin" >"$admin_file"
  expected=$admin
  [ "$wins" = admin ] || expected=$ours
  if [ -x /lib/systemd/systemd-sysctl ]; then
    [ "$(boot)" = "$expected" ] || fail "at boot with ${admin_file##*/} the range is $(boot)"
  fi
  [ "$(install_scripts)" = "$expected" ] ||
    fail "at install with ${admin_file##*/} the range is $(install_scripts)"
  if [ -x /lib/systemd/systemd-sysctl ]; then
    [ "$(install_scripts_alone)" = "$expected" ] ||
      fail "without systemd-sysctl, with ${admin_file##*/} the range is $(install_scripts_alone)"
  fi
  # Without the package the administrator's file is the one that sets the key.
  [ "$(removal)" = "$admin" ] ||
    fail "after the removal the range is not that of ${admin_file##*/}: $(removal)"
  rm -f "$admin_file"
  admin_file=''
done <<'ROWS'
0-ping admin
00-ping admin
60-ping admin
zz-ping admin
_ping admin
+zz-ping admin
!early package
*ping package
+a-ping package
ROWS

apt_get remove "$package"
installed=0
case $(status) in "" | un* | pn*) ;; *) fail "dpkg still knows $package after the removal: $(status)" ;; esac
[ "$(range)" = "$range_before" ] || fail "the ping socket range is $(range) after the removal, was $range_before"
for p in "${new[@]}"; do [ ! -e "$p" ] || fail "left behind after the removal: $p"; done
compgen -G "/var/lib/dpkg/info/$package.*" >/dev/null && fail "dpkg's records of $package are left"
[ ! -e "/var/lib/$package" ] || fail "/var/lib/$package is left"
echo "package: installed, first page '$title' shown and declined, removed without leftovers"
