#!/usr/bin/env bash
# Builds the Debian package of a build and checks its name, version,
# dependencies and files: deb_test.sh CPACK BUILD_DIR VERSION GUI(ON|OFF)
# Skipped (77) without dpkg-shlibdeps, which finds the dependencies.
set -euo pipefail
cpack=$1 build=$2 version=$3 gui=$4
command -v dpkg-shlibdeps >/dev/null || { echo "deb: dpkg-shlibdeps not found (dpkg-dev)"; exit 77; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

log=$("$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out" 2>&1) || fail "cpack: $log"
deb=$(echo "$out"/runline_"$version"_*.deb)
[ -f "$deb" ] || fail "no runline_${version}_*.deb in $(ls "$out")"

[ "$(dpkg-deb -f "$deb" Package)" = runline ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version"
depends=$(dpkg-deb -f "$deb" Depends)
needed="libc6 fonts-dejavu-core"
[ "$gui" = ON ] && needed+=" libqt6widgets6"
for p in $needed; do
  grep -Eq "(^|, )$p( |,|$)" <<<"$depends" || fail "Depends lacks $p: $depends"
done

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
wanted="./usr/bin/runline-export ./usr/share/doc/runline/LICENSE"
[ "$gui" = ON ] && wanted+=" ./usr/bin/runline ./usr/share/applications/runline.desktop
  ./usr/share/icons/hicolor/64x64/apps/runline.png"
for f in $wanted; do
  grep -qxF "$f" <<<"$files" || fail "$f not in the package"
done
echo "deb: ok ($depends)"
