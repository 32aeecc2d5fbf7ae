#!/usr/bin/env bash
# The player, the MAX7219 layout header, the serial frame finder and the
# show's and the receiver's loops compile without a warning as C99 and as
# C++ with gcc, clang, avr-gcc and arm-none-eabi-gcc (a Cortex-M0 and M4),
# in every layout; the MAX7219
# example and the serial receiver build for each board they support, and
# print their sizes; the Arduino library's files carry the project's version
# and licence and name every example and header, and its sketch plays the
# exporter's show.
#   build_test.sh RUNLINE_EXPORT VERSION
set -euo pipefail
exporter=$(realpath "$1")
version=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

strict=(-Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Wcast-qual -Wstrict-overflow=2 -Werror)
# A use of every function of the layout header and the frame finder.
cat >"$tmp/layout.c" <<'C'
#include "runline_max7219.h"
#include "runline_serial.h"
uint8_t runline_test_digits(const uint8_t *frame, uint8_t module, uint8_t digits[8]);
uint8_t runline_test_digits(const uint8_t *frame, uint8_t module, uint8_t digits[8]) {
  uint8_t block[8];
  runline_max7219_block(frame, module, block);
  runline_max7219_digits(block, digits);
  runline_max7219_pattern(module, block);
  runline_max7219_error(RUNLINE_ERR_CORRUPT, digits);
  runline_max7219_dot(module, module, block);
  return block[0];
}
uint8_t runline_test_take(const uint8_t ring[256], uint8_t *tail, uint8_t end, uint8_t frame[RUNLINE_COLUMNS]);
uint8_t runline_test_take(const uint8_t ring[256], uint8_t *tail, uint8_t end, uint8_t frame[RUNLINE_COLUMNS]) {
  return runline_serial_take(ring, tail, end, frame);
}
C
# Both programs' loops over a board of stubs, as a sketch and the make
# programs include them (each in a program of its own there).
cat >"$tmp/loops.c" <<'C'
#include "runline_max7219_receiver.h"
#include "runline_max7219_show.h"
static uint16_t clock_ms;
static uint8_t words;
static inline void runline_chain_select(void) {}
static inline void runline_chain_word(uint8_t reg, uint8_t value) { words = (uint8_t)(words + reg + value); }
static inline void runline_chain_deselect(void) {}
static inline uint16_t runline_chain_refresh_ms(void) { return 5; }
static inline void runline_board_start(void) {}
static inline uint16_t runline_board_ms(void) { return clock_ms; }
static inline void runline_board_wait(void) { ++clock_ms; }
static inline void runline_receiver_start(void) {}
static inline uint8_t runline_receiver_end(void) { return (uint8_t)(runline_receiver_tail + words); }
static inline void runline_receiver_wait(uint8_t end) { clock_ms = (uint16_t)(clock_ms + end); }
void runline_test_loop(const void *show, uint32_t size, int which);
void runline_test_loop(const void *show, uint32_t size, int which) {
  if (which == 0) runline_max7219_play(show, size);
  if (which == 1) runline_max7219_show_pattern();
  runline_max7219_receive();
}
C
layouts=("" "-DRUNLINE_MODULE=RUNLINE_MODULE_GENERIC -DRUNLINE_ENTRY=RUNLINE_ENTRY_LEFT"
         "-DRUNLINE_DIGITS=RUNLINE_DIGITS_COLUMNS -DRUNLINE_MODULES=32 -DRUNLINE_WINDOW=RUNLINE_WINDOW_RIGHT"
         "-DRUNLINE_MODULES=1 -DRUNLINE_WINDOW=RUNLINE_WINDOW_LEFT" "-DRUNLINE_LAYOUT_AT_RUN_TIME=1")
failed=0
for compiler in "gcc -std=c99" "clang -std=c99" "g++ -x c++ -std=c++11" "clang++ -x c++ -std=c++11" \
                "avr-gcc -std=c99 -mmcu=atmega328p" "avr-g++ -x c++ -mmcu=atmega328p" \
                "arm-none-eabi-gcc -std=c99 -mcpu=cortex-m0 -mthumb" "arm-none-eabi-g++ -x c++ -mcpu=cortex-m4 -mthumb"; do
  for opt in -O0 -O2 -Os; do
    # shellcheck disable=SC2086
    if ! $compiler $opt "${strict[@]}" -c "$root/firmware/src/runline_player.c" -o "$tmp/player.o"; then
      echo "FAIL: $compiler $opt" >&2
      failed=1
    fi
  done
  for layout in "${layouts[@]}"; do
    # shellcheck disable=SC2086
    if ! $compiler -Os "${strict[@]}" $layout -I"$root/firmware/src" -c "$tmp/layout.c" -o "$tmp/layout.o"; then
      echo "FAIL: $compiler runline_max7219.h $layout" >&2
      failed=1
    fi
    # shellcheck disable=SC2086
    if ! $compiler -Os "${strict[@]}" $layout -I"$root/firmware/src" -c "$tmp/loops.c" -o "$tmp/loops.o"; then
      echo "FAIL: $compiler the loops $layout" >&2
      failed=1
    fi
  done
done

# The example for each board, as a user builds it (warnings as errors here);
# the first exports the show, the others take it.
show=()
for mcu in atmega328p atmega168 atmega2560 atmega32u4 attiny85; do
  log=$tmp/make-$mcu.log
  if ! make -C "$root/firmware/max7219" O="$tmp/$mcu" MCU=$mcu RUNLINE_EXPORT="$exporter" "${show[@]}" \
       CFLAGS=-Werror >"$log" 2>&1; then
    cat "$log" >&2
    echo "FAIL: the MAX7219 example does not build for $mcu" >&2
    exit 1
  fi
  [ -s "$tmp/$mcu/runline_max7219.hex" ] || { echo "FAIL: no .hex for $mcu" >&2; exit 1; }
  program=$(grep "^Program:" "$log") || { cat "$log" >&2; echo "FAIL: make printed no size" >&2; exit 1; }
  echo "$mcu $program"
  show=(RUNLINE_SHOW="$tmp/atmega328p/runline_show.h")
done

# The ready-made player for each chip it is made for.
for mcu in atmega328p atmega2560 atmega32u4; do
  log=$tmp/board-$mcu.log
  if ! make -C "$root/firmware/board" O="$tmp/board-$mcu" MCU=$mcu CFLAGS=-Werror >"$log" 2>&1; then
    cat "$log" >&2
    echo "FAIL: the ready-made player does not build for $mcu" >&2
    exit 1
  fi
  echo "board $mcu $(grep "^Program:" "$log") $(grep "^Data:" "$log")"
done

# The serial receiver for each board with a UART (make refuses the
# ATtiny85's build: it has none).
for mcu in atmega328p atmega168 atmega2560 atmega32u4; do
  log=$tmp/serial-$mcu.log
  if ! make -C "$root/firmware/serial" O="$tmp/serial-$mcu" MCU=$mcu CFLAGS=-Werror >"$log" 2>&1; then
    cat "$log" >&2
    echo "FAIL: the serial receiver does not build for $mcu" >&2
    exit 1
  fi
  echo "serial $mcu $(grep "^Program:" "$log") $(grep "^Data:" "$log")"
done

# The Arduino library: a copy of firmware/ is a library of its own, and its
# sketch's show is the exporter's.
cmp -s "$tmp/atmega328p/runline_show.h" "$root/firmware/examples/Max7219/runline_show.h" || {
  echo "FAIL: the sketch's show is out of date: runline-export --format packed" \
    "-o firmware/examples/Max7219/runline_show.h" >&2
  failed=1
}
grep -qx "version=$version" "$root/firmware/library.properties" ||
  { echo "FAIL: library.properties is not version $version" >&2; failed=1; }
grep -q "\"version\": \"$version\"" "$root/firmware/library.json" ||
  { echo "FAIL: library.json is not version $version" >&2; failed=1; }
cmp -s "$root/LICENSE" "$root/firmware/LICENSE" || { echo "FAIL: firmware/LICENSE is not LICENSE" >&2; failed=1; }
# Every example is named where the library managers and a reader look.
for example in "$root"/firmware/examples/*/; do
  name=$(basename "$example")
  grep -q "\"base\": \"examples/$name\"" "$root/firmware/library.json" ||
    { echo "FAIL: library.json does not list the example $name" >&2; failed=1; }
  grep -q "^paragraph=.*\b$name\b" "$root/firmware/library.properties" ||
    { echo "FAIL: library.properties does not name the example $name" >&2; failed=1; }
  grep -q "\b$name\b" "$root/firmware/README.md" ||
    { echo "FAIL: firmware/README.md does not name the example $name" >&2; failed=1; }
done
# And every header: in library.json's list, and in library.properties'
# paragraph (its includes= names only what a sketch may include before its
# settings).
for header in "$root"/firmware/src/*.h; do
  name=$(basename "$header")
  grep -q "^  \"headers\": \[.*\"$name\"" "$root/firmware/library.json" ||
    { echo "FAIL: library.json does not list the header $name" >&2; failed=1; }
  grep -q "^paragraph=.*\b$name\b" "$root/firmware/library.properties" ||
    { echo "FAIL: library.properties does not name the header $name" >&2; failed=1; }
done
exit $failed
