#!/usr/bin/env bash
# The player compiles without a warning as C99 and as C++ with gcc, clang and
# avr-gcc; the MAX7219 example builds for the Uno with the whole show.
#   build_test.sh RUNLINE_EXPORT
set -euo pipefail
exporter=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

strict=(-Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Wcast-qual -Wstrict-overflow=2 -Werror)
failed=0
for compiler in "gcc -std=c99" "clang -std=c99" "g++ -x c++ -std=c++11" "clang++ -x c++ -std=c++11" \
                "avr-gcc -std=c99 -mmcu=atmega328p" "avr-g++ -x c++ -mmcu=atmega328p"; do
  for opt in -O0 -O2 -Os; do
    # shellcheck disable=SC2086
    if ! $compiler $opt "${strict[@]}" -c "$root/firmware/runline_player.c" -o "$tmp/player.o"; then
      echo "FAIL: $compiler $opt" >&2
      failed=1
    fi
  done
done

# The example, as a user builds it (warnings as errors here).
log=$tmp/make.log
if ! make -C "$root/firmware/examples/max7219" O="$tmp/example" RUNLINE_EXPORT="$exporter" \
     CFLAGS="-Os -Wall -Wextra -Wpedantic -Werror" >"$log" 2>&1; then
  cat "$log" >&2
  echo "FAIL: the MAX7219 example does not build" >&2
  exit 1
fi
[ -s "$tmp/example/runline_max7219.hex" ] || { echo "FAIL: no .hex" >&2; exit 1; }
grep -q "^Program: *[0-9]* bytes" "$log" || { cat "$log" >&2; echo "FAIL: make printed no size" >&2; exit 1; }
grep "^Program:" "$log"
# What make flash would run (not run here: no board).
make -s -n -C "$root/firmware/examples/max7219" O="$tmp/example" PORT=/nonexistent/port flash |
  grep -q "avrdude -p atmega328p .*-P /nonexistent/port .*-U flash:w:$tmp/example/runline_max7219.hex:i" ||
  { echo "FAIL: make flash does not call avrdude with the .hex" >&2; exit 1; }
exit $failed
