#!/usr/bin/env bash
# The station's unit as the command line's package installs it, checked by systemd's own
# tools where no systemd runs as process 1: `systemd-analyze verify` on the unpacked package
# (with systemd's own units beside it, as on a machine that has systemd), and the exposure
# figure of `systemd-analyze security --offline`, which must be no worse than the one that
# docs/station-service.md gives, and the README gives that figure too.
#   station_unit.sh BUILD_DIR
set -euo pipefail
build=$1
repo=$(cd "$(dirname "$0")/../.." && pwd)
unit=tarnvex-mini-station.service
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v systemd-analyze >/dev/null || { echo "skipped: no systemd-analyze"; exit 77; }
[ -e /usr/lib/systemd/system/sysinit.target ] || { echo "skipped: no systemd units here"; exit 77; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$work/cpack.log")"
debs=("$work/out/tarnvex-mini-cli_"*.deb)
[ -f "${debs[0]}" ] || fail "cpack made no package of the command line"
root=$work/root
dpkg-deb -x "${debs[0]}" "$root"
for f in usr/lib/systemd/system/$unit etc/default/tarnvex-mini-station \
  usr/libexec/tarnvex-mini-cli/station-stop; do
  [ -f "$root/$f" ] || fail "the package has no /$f"
done
[ -x "$root/usr/libexec/tarnvex-mini-cli/station-stop" ] || fail "station-stop is not executable"
[ "$(dpkg-deb -f "${debs[0]}" Package)" = tarnvex-mini-cli ] || fail "the unit is not in tarnvex-mini-cli"
dpkg-deb --ctrl-tarfile "${debs[0]}" | tar -xO ./conffiles | grep -qx /etc/default/tarnvex-mini-station ||
  fail "/etc/default/tarnvex-mini-station is no conffile"
# Installed, not enabled: no link to it.
[ -z "$(find "$root" -type l -name "$unit")" ] || fail "the package enables the unit"

# systemd's own units (sysinit.target and the rest that a service's defaults pull in); man
# finds the package's own page.
mkdir -p "$root/usr/lib/systemd/system"
cp -rn /usr/lib/systemd/system/. "$root/usr/lib/systemd/system/"
if ! MANPATH=$root/usr/share/man systemd-analyze verify --root="$root" \
  "$root/usr/lib/systemd/system/$unit" >"$work/verify.log" 2>&1 || [ -s "$work/verify.log" ]; then
  fail "systemd-analyze verify: $(cat "$work/verify.log")"
fi
systemd-analyze security --offline=yes --root="$root" "$root/usr/lib/systemd/system/$unit" \
  >"$work/security.log" 2>&1 || fail "systemd-analyze security: $(cat "$work/security.log")"
figure=$(sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p' "$work/security.log")
documented=$(sed -n 's/.*exposure level of \([0-9.]*\).*/\1/p' "$repo/docs/station-service.md" | head -1)
[ -n "$figure" ] || fail "no exposure figure: $(tail -3 "$work/security.log")"
[ -n "$documented" ] || fail "docs/station-service.md gives no exposure level"
# shellcheck disable=SC2016 # the backquotes are the README's own
readme=$(tr '\n' ' ' <"$repo/README.md" | sed -n 's/.*`systemd-analyze security` *exposure \([0-9.]*\).*/\1/p')
[ "$readme" = "$documented" ] || fail "the README gives exposure '$readme', the docs $documented"
awk -v a="$figure" -v b="$documented" 'BEGIN { exit !(a <= b) }' ||
  fail "the unit's exposure is $figure, worse than the documented $documented"
echo "station unit: systemd-analyze verify clean, exposure level $figure (documented $documented)"
