#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks what lands there:
#   install_test.sh BUILD_DIR VERSION GUI(ON|OFF)
set -euo pipefail
build=$1 version=$2 gui=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

# Exactly these files (besides the README's pictures), nothing of the tests
# or the benchmarks.
expected="bin/runline-export
share/doc/runline/LICENSE
share/doc/runline/README.md
share/doc/runline/examples/built-in.txt
share/doc/runline/examples/new-year.txt
share/doc/runline/examples/shop.txt"
if [ "$gui" = ON ]; then
  expected+="
bin/runline
share/applications/runline.desktop"
  for s in 16 32 48 64; do expected+="
share/icons/hicolor/${s}x${s}/apps/runline.png"; done
fi
actual=$(cd "$prefix" && find . -type f | sed 's|^\./||' | grep -v '^share/doc/runline/docs/' | LC_ALL=C sort)
expected=$(LC_ALL=C sort <<<"$expected")
[ "$actual" = "$expected" ] || fail "installed files differ:
$(diff <(echo "$expected") <(echo "$actual") || true)"

[ "$("$prefix/bin/runline-export" --version)" = "runline-export $version" ] || fail "runline-export --version"
grep -q "MIT License" "$prefix/share/doc/runline/LICENSE" || fail "LICENSE"
[ "$gui" = ON ] || { echo "install: ok (without the window)"; exit 0; }

[ "$("$prefix/bin/runline" --version)" = "runline $version" ] || fail "runline --version"

entry=$prefix/share/applications/runline.desktop
for line in 'Name=Бегущая строка' 'Name[en]=Running line' 'Exec=runline' 'Icon=runline' \
            'Categories=Education;Electronics;'; do
  grep -qxF "$line" "$entry" || fail "desktop entry lacks '$line'"
done
if command -v desktop-file-validate >/dev/null; then
  # Not even a hint: a second main category, say, lists the program twice.
  said=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $said"
  [ -z "$said" ] || fail "desktop-file-validate printed: $said"
else
  echo "install: desktop-file-validate not found; entry not validated" >&2
fi

# Each icon is a PNG of its size, and the 16 x 16 picture enlarged pixel for
# pixel (checked when ImageMagick is there).
icons=$prefix/share/icons/hicolor
for s in 16 32 48 64; do
  png=$icons/${s}x${s}/apps/runline.png
  read -r -a ihdr <<<"$(od -An -tu1 -j12 -N12 "$png")"
  [ "${ihdr[*]:0:4}" = "73 72 68 82" ] || fail "$png is not a PNG"
  w=$(( ihdr[4] << 24 | ihdr[5] << 16 | ihdr[6] << 8 | ihdr[7] ))
  h=$(( ihdr[8] << 24 | ihdr[9] << 16 | ihdr[10] << 8 | ihdr[11] ))
  [ "$w" = "$s" ] && [ "$h" = "$s" ] || fail "$png is ${w}x$h"
  if [ "$s" != 16 ] && command -v compare >/dev/null; then
    diff=$(convert "$icons/16x16/apps/runline.png" -sample "${s}x$s" png:- |
           compare -metric AE - "$png" null: 2>&1) || true
    [ "$diff" = 0 ] || fail "$png is not the 16 x 16 icon enlarged pixel for pixel ($diff pixels differ)"
  fi
done
echo "install: ok"
