#!/usr/bin/env bash
# Installs the build into staging directories and checks what a desktop and a station will find
# there: exactly the expected files of each package's component, and together nothing else, a
# valid desktop entry and metainfo, and names that agree across them (the validators look at
# one file at a time).
# Usage: staging_install.sh BUILD_DIR APP_ID PROGRAM ICON VERSION
set -euo pipefail
# A pipe ends in `grep >/dev/null`, never `grep -q`: grep -q stops reading at its first match,
# and the writer's SIGPIPE then fails the whole pipe under pipefail.
build=$1 app_id=$2 program=$3 icon=$4 version=$5
cli_program=$program-cli
repo=$(cd "$(dirname "$0")/../.." && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work
fail() { echo "FAIL: $*" >&2; exit 1; }

# The files of each package, and the parts every package carries for itself.
own_parts() {  # package
  cat <<EOF2
lib/sysctl.d/+$1.conf
share/doc/$1/README.md.gz
share/doc/$1/changelog.gz
share/doc/$1/copyright
share/lintian/overrides/$1
EOF2
}
expected_wizard=$({
  own_parts "$program"
  cat <<EOF2
bin/$program
bin/$program-alert
share/applications/$app_id.desktop
share/icons/hicolor/128x128/apps/$icon.png
share/icons/hicolor/256x256/apps/$icon.png
share/icons/hicolor/48x48/apps/$icon.png
share/icons/hicolor/64x64/apps/$icon.png
share/icons/hicolor/scalable/apps/$icon.svg
share/man/man1/$program-alert.1.gz
share/man/man1/$program.1.gz
share/metainfo/$app_id.metainfo.xml
EOF2
} | sort)
expected_cli=$({
  own_parts "$cli_program"
  cat <<EOF2
bin/$cli_program
etc/default/tarnvex-mini-station
lib/systemd/system/tarnvex-mini-station.service
libexec/$cli_program/station-stop
share/bash-completion/completions/$cli_program
share/doc/$cli_program/queue.md.gz
share/doc/$cli_program/station-service.md.gz
share/man/man1/$cli_program.1.gz
EOF2
} | sort)
files_in() { (cd "$1" && find . -mindepth 1 \( -type f -o -type l \) -printf '%P\n' | sort); }
for component in wizard cli; do
  cmake --install "$build" --prefix "$stage/$component" --component "$component" >/dev/null
  expected_name=expected_$component
  actual=$(files_in "$stage/$component")
  [ "$actual" = "${!expected_name}" ] || fail "the $component component's files differ:
$(diff <(echo "${!expected_name}") <(echo "$actual") || true)"
done
# Every install rule belongs to one of the packages: a rule without a component would be in
# the whole install and in neither package.
cmake --install "$build" --prefix "$stage/all" >/dev/null
actual=$(files_in "$stage/all")
[ "$actual" = "$(sort <<<"$expected_wizard"$'\n'"$expected_cli")" ] ||
  fail "the whole install is not the two packages' files:
$(diff <(sort <<<"$expected_wizard"$'\n'"$expected_cli") <(echo "$actual") || true)"
stage=$stage/all

for p in "$program" "$program-alert" "$program-cli"; do
  [ -x "$stage/bin/$p" ] || fail "bin/$p is not executable"
done
# The command line is a terminal program: of the toolkit it loads Qt Core alone, and nothing
# of a display (X, xcb, Wayland, EGL, GL), nor the session bus.
cli_display_libraries() {
  ldd "$1" | grep -Eo 'lib(Qt6[A-Za-z]+|X[A-Za-z0-9]*|xcb[a-z0-9-]*|wayland-[a-z]+|EGL|GL[A-Za-z]*|OpenGL|dbus-[0-9]+)\.so[^ ]*' |
    grep -v '^libQt6Core\.so' || true
}
[ -z "$(cli_display_libraries "$stage/bin/$program-cli")" ] ||
  fail "bin/$program-cli loads display libraries: $(cli_display_libraries "$stage/bin/$program-cli" | tr '\n' ' ')"
ldd "$stage/bin/$program-cli" | grep 'libQt6Core\.so' >/dev/null || fail "bin/$program-cli does not load Qt Core"
# The theme icon: the drawing, and each PNG at its folder's size with an alpha channel.
icons=$stage/share/icons/hicolor
file -b "$icons/scalable/apps/$icon.svg" | grep '^SVG Scalable Vector Graphics image' >/dev/null ||
  fail "the scalable theme icon is no SVG"
for size in 48 64 128 256; do
  file -b "$icons/${size}x$size/apps/$icon.png" | grep "^PNG image data, $size x $size, 8-bit/color RGBA," >/dev/null ||
    fail "the ${size}x$size theme icon is not a $size x $size RGBA PNG: $(file -b "$icons/${size}x$size/apps/$icon.png")"
done

# Each package's own licence, changelog and README. The licence: the copyright file says it is
# the one in LICENSE, word for word.
licence_text() { sed 's/^ //; s/^\.$//' | sed -n '/^Permission is hereby granted/,$p'; }
for package in "$program" "$cli_program"; do
  doc=$stage/share/doc/$package
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright" ||
    fail "$package's copyright file is not machine-readable"
  [ "$(sed -n '/^License: Expat$/,$p' "$doc/copyright" | licence_text)" = "$(licence_text <"$repo/LICENSE")" ] ||
    fail "the licence in $package's copyright file is not LICENSE"
  # The changelog: Debian's format, newest entry first, and that entry is this build's version.
  zcat "$doc/changelog.gz" | sed -n 1p | grep -x "$program ($version) unstable; urgency=medium" >/dev/null ||
    fail "$package's changelog's newest entry is not $version: $(zcat "$doc/changelog.gz" | head -1)"
  [ "$(zcat "$doc/README.md.gz")" = "$(cat "$repo/README.md")" ] || fail "$package's README is not README.md"
done
doc=$stage/share/doc/$program

# The ping range: each package opens it with a file of its own, with the same setting.
for package in "$program" "$cli_program"; do
  setting=$(grep -v '^#' "$stage/lib/sysctl.d/+$package.conf")
  [ "$setting" = '-net.ipv4.ping_group_range = 0 2147483647' ] ||
    fail "+$package.conf does not open the ping range: $setting"
done

# The manual pages: compressed, without a complaint from man itself, and each dated from the
# newest changelog entry.
release_date=$(date -u -d "$(zcat "$doc/changelog.gz" | sed -n 's/^ -- .*>  //p' | head -1)" +%Y-%m-%d)
for page in "$program" "$program-alert" "$program-cli"; do
  warnings=$(MANWIDTH=80 man --warnings -l "$stage/share/man/man1/$page.1.gz" 2>&1 >/dev/null) ||
    fail "man cannot show $page(1)"
  [ -z "$warnings" ] || fail "man warns about $page(1): $warnings"
  zcat "$stage/share/man/man1/$page.1.gz" | grep "^\.TH \"$page\" \"1\"" >/dev/null ||
    fail "$page.1.gz is no manual page of $page in section 1"
  zcat "$stage/share/man/man1/$page.1.gz" | grep "^\.TH \"$page\" \"1\" \"$release_date\" \"$program $version\"" >/dev/null ||
    fail "$page(1) is not dated $release_date for version $version: $(zcat "$stage/share/man/man1/$page.1.gz" | grep '^\.TH')"
done
# Each page leads to the others; the wizard's explains the ping range its start-up line sends
# the user to, with the command that opens it.
pages=("$program" "$program-alert" "$program-cli")
for page in "${pages[@]}"; do
  text=$(MANWIDTH=200 man -l "$stage/share/man/man1/$page.1.gz" 2>/dev/null)
  see_also=$(sed -n '/^SEE ALSO/,/^[A-Z]/p' <<<"$text")
  for other in "${pages[@]}"; do
    [ "$other" = "$page" ] || grep -q "$other(1)" <<<"$see_also" ||
      fail "$page(1) has no SEE ALSO $other(1)"
  done
done
# Each program's ICMP advice names its own page, which explains the range with the command that
# opens it; the command line's also how to open it for one group.
for page in "$program" "$program-cli"; do
  text=$(MANWIDTH=200 man -l "$stage/share/man/man1/$page.1.gz" 2>/dev/null)
  icmp=$(sed -n '/^ICMP PERMISSION/,/^[A-Z]/p' <<<"$text")
  [ -n "$icmp" ] || fail "$page(1) has no ICMP PERMISSION section"
  grep -qF 'sysctl -w net.ipv4.ping_group_range="0 2147483647"' <<<"$icmp" ||
    fail "$page(1) does not say how to open the ping range"
done
cli_page=$(MANWIDTH=200 man -l "$stage/share/man/man1/$program-cli.1.gz" 2>/dev/null)
# shellcheck disable=SC2016 # the page's own shell line, not this one's
grep -qF 'net.ipv4.ping_group_range = $gid $gid' <<<"$cli_page" ||
  fail "$program-cli(1) does not say how to open the ping range for one group"
grep -qF '+tarnvex-mini-cli.conf' <<<"$(sed -n '/^ICMP PERMISSION/,/^[A-Z]/p' <<<"$cli_page" | tr -d ' \n')" ||
  fail "$program-cli(1) does not name its package's ping range setting"

desktop=$stage/share/applications/$app_id.desktop
metainfo=$stage/share/metainfo/$app_id.metainfo.xml
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
appstreamcli validate --no-net --strict --explain "$metainfo" ||
  fail "appstreamcli rejects the metainfo"

key() { sed -n "s/^$1=//p" "$desktop"; }
for k in Name Comment Icon Categories; do
  [ -n "$(key "$k")" ] || fail "the desktop entry has no $k"
done
[ "$(key Terminal)" = false ] || fail "the desktop entry must say Terminal=false"
[ "$(key Exec)" = "$program" ] || fail "Exec is '$(key Exec)', not the installed $program"
[ "$(key Icon)" = "$icon" ] || fail "Icon is '$(key Icon)', not the installed theme icon $icon"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not launch $app_id.desktop"
grep -q "<id>$app_id</id>" "$metainfo" || fail "the metainfo id is not $app_id"
# No address that leads nowhere: example domains are for documentation only.
if grep -En 'https?://[^<" ]*example\.(org|com|net)' "$desktop" "$metainfo"; then
  fail "a placeholder address is left"
fi
# The program speaks Traditional Chinese, and so do its menu entry and its listing.
for k in 'Name\[zh_TW\]' 'Comment\[zh_TW\]' Keywords; do
  [ -n "$(key "$k")" ] || fail "the desktop entry has no $k"
done
for e in name summary; do
  grep -Eq "<$e xml:lang=\"zh_TW\">[^<]+</$e>" "$metainfo" || fail "the metainfo has no zh_TW $e"
done
grep -q "<icon type=\"stock\">$icon</icon>" "$metainfo" || fail "the metainfo does not name the icon $icon"
# The interface's language, for software centres that filter by it.
sed -n '/<languages>/,/<\/languages>/p' "$metainfo" | grep '<lang>zh_TW</lang>' >/dev/null ||
  fail "the metainfo's languages do not say zh_TW"
# The binaries of the wizard's package, and not the command line, which is another package's.
[ "$(sed -n 's|^ *<binary>\(.*\)</binary>$|\1|p' "$metainfo")" = "$program" ] ||
  fail "the metainfo does not provide exactly $program: $(grep '<binary>' "$metainfo")"
echo "staging install: $(wc -l <<<"$actual") files, desktop entry and metainfo valid"
