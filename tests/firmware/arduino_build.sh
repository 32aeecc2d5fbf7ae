#!/usr/bin/env bash
# Builds a sketch of the runline Arduino library (firmware/) as the Arduino
# IDE would, with Debian's Arduino core (arduino-core-avr) and avr-gcc, but
# without the IDE: the core, the SPI library and the library's src/ with the
# IDE's flags; the sketch and the library's sources with every warning as an
# error besides.
#   arduino_build.sh SKETCH_DIR uno|mega|leonardo OUT_DIR
# Writes OUT_DIR/NAME.ino.elf and NAME.ino.hex, and prints avr-size's figures.
# RUNLINE_SKETCH_FLAGS: more flags for the sketch alone (the tests' -D...).
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: arduino_build.sh SKETCH_DIR uno|mega|leonardo OUT_DIR" >&2
  exit 2
fi
sketch=$(cd "$1" && pwd)
board=$2
out=$3
library=$(cd "$(dirname "$0")/../../firmware" && pwd)
avr=/usr/share/arduino/hardware/arduino/avr
[ -d "$avr/cores/arduino" ] || { echo "arduino_build: no Arduino core in $avr (run scripts/setup)" >&2; exit 1; }

usb=()
case $board in
  uno) mcu=atmega328p variant=standard name=AVR_UNO ;;
  mega) mcu=atmega2560 variant=mega name=AVR_MEGA2560 ;;
  leonardo)
    mcu=atmega32u4 variant=leonardo name=AVR_LEONARDO
    usb=(-DUSB_VID=0x2341 -DUSB_PID=0x8036 '-DUSB_MANUFACTURER="Unknown"' '-DUSB_PRODUCT="Arduino Leonardo"') ;;
  *) echo "arduino_build: unknown board $board (uno, mega, leonardo)" >&2; exit 2 ;;
esac

# platform.txt's flags and link-time optimisation, as the IDE builds; one
# more for Debian's avr-gcc 5.4 (the IDE comes with 7.3), whose <float.h>
# gives C++ no DECIMAL_DIG, which the core's WString.cpp needs.
board_flags=(-mmcu=$mcu -DF_CPU=16000000L -DARDUINO=10819 -DARDUINO_$name -DARDUINO_ARCH_AVR "${usb[@]}")
includes=(-I"$avr/cores/arduino" -I"$avr/variants/$variant" -I"$avr/libraries/SPI/src" -I"$library/src")
c_flags=(-c -g -Os -w -flto -fno-fat-lto-objects -std=gnu11 -ffunction-sections -fdata-sections)
cpp_flags=(-c -g -Os -w -flto -std=gnu++11 -fpermissive -fno-exceptions -ffunction-sections -fdata-sections
           -fno-threadsafe-statics -Wno-error=narrowing -DDECIMAL_DIG=__DECIMAL_DIG__)
s_flags=(-c -g -flto -x assembler-with-cpp)
# Ours must also build cleanly with the IDE's "All" warnings.
ours=(-Wall -Wextra -Werror)

mkdir -p "$out/core" "$out/lib"
for f in "$avr"/cores/arduino/*.c; do
  avr-gcc "${c_flags[@]}" "${board_flags[@]}" "${includes[@]}" "$f" -o "$out/core/$(basename "$f").o"
done
for f in "$avr"/cores/arduino/*.cpp; do
  avr-g++ "${cpp_flags[@]}" "${board_flags[@]}" "${includes[@]}" "$f" -o "$out/core/$(basename "$f").o"
done
for f in "$avr"/cores/arduino/*.S; do
  avr-gcc "${s_flags[@]}" "${board_flags[@]}" "${includes[@]}" "$f" -o "$out/core/$(basename "$f").o"
done
rm -f "$out/core.a"
avr-gcc-ar rcs "$out/core.a" "$out"/core/*.o

avr-g++ "${cpp_flags[@]}" "${board_flags[@]}" "${includes[@]}" "$avr/libraries/SPI/src/SPI.cpp" -o "$out/lib/SPI.cpp.o"
for f in "$library"/src/*.c; do
  avr-gcc "${c_flags[@]}" "${ours[@]}" "${board_flags[@]}" "${includes[@]}" "$f" -o "$out/lib/$(basename "$f").o"
done

# The sketch, as the IDE turns it into C++.
ino=$(basename "$sketch").ino
{
  echo '#include <Arduino.h>'
  echo "#line 1 \"$sketch/$ino\""
  cat "$sketch/$ino"
} >"$out/$ino.cpp"
read -r -a sketch_flags <<<"${RUNLINE_SKETCH_FLAGS:-}"
avr-g++ "${cpp_flags[@]}" "${ours[@]}" "${board_flags[@]}" "${sketch_flags[@]}" -I"$sketch" "${includes[@]}" \
  "$out/$ino.cpp" -o "$out/$ino.cpp.o"

avr-gcc -w -Os -g -flto -fuse-linker-plugin -Wl,--gc-sections -mmcu=$mcu -o "$out/$ino.elf" "$out/$ino.cpp.o" "$out"/lib/*.o "$out/core.a" \
  -L"$out" -lm
avr-objcopy -O ihex -R .eeprom "$out/$ino.elf" "$out/$ino.hex"
avr-size --format=avr --mcu=$mcu "$out/$ino.elf"
