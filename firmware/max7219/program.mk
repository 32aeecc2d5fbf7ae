# An avr-libc program for the MAX7219 sign (firmware/max7219, firmware/serial):
# the board and its upload, the layout's settings (layout.mk), the build
# (the program includes the board, sign.h), its size printed, make flash
# and make clean. A Makefile sets PROGRAM (its name: PROGRAM.c, build/PROGRAM.hex),
# and may set SETTINGS (its own -D flags), SOURCES (more sources),
# DEPENDENCIES (more files the build reads) and CHECK_ELF (a command run
# on the linked $@), then includes this file.
#   MCU, F_CPU and the layout's settings: see firmware/max7219/Makefile
#   PORT, PROGRAMMER, UPLOAD_BAUD   for make flash; the defaults suit each
#                               MCU's usual Arduino bootloader, a USBasp on
#                               an ATtiny85
#   CFLAGS, CPPFLAGS, LDFLAGS   added after the Makefile's own
MAX7219 := $(dir $(lastword $(MAKEFILE_LIST)))
SRC := $(MAX7219)../src
MCU ?= atmega328p
O ?= build

ifneq ($(MCU),attiny85)
PORT ?= /dev/ttyACM0
endif
ifeq ($(MCU),atmega328p)
PROGRAMMER ?= arduino
UPLOAD_BAUD ?= 115200
else ifeq ($(MCU),atmega168)
PROGRAMMER ?= arduino
UPLOAD_BAUD ?= 19200
else ifeq ($(MCU),atmega2560)
PROGRAMMER ?= wiring
UPLOAD_BAUD ?= 115200
else ifeq ($(MCU),atmega32u4)
PROGRAMMER ?= avr109
UPLOAD_BAUD ?= 57600
else ifeq ($(MCU),attiny85)
PROGRAMMER ?= usbasp
endif
AVRDUDE = $(strip avrdude -p $(MCU) -c $(PROGRAMMER) $(if $(PORT),-P $(PORT)) $(if $(UPLOAD_BAUD),-b $(UPLOAD_BAUD)))

include $(MAX7219)layout.mk

CC := avr-gcc
OBJCOPY := avr-objcopy
SIZE := avr-size
ALL_CFLAGS = -std=c99 -mmcu=$(MCU) -Os -flto -Wall -Wextra -Wpedantic -ffunction-sections -fdata-sections \
  -I$(MAX7219) -I$(SRC) $(LAYOUT_FLAGS) $(SETTINGS) $(CPPFLAGS) $(CFLAGS)
ALL_LDFLAGS = -Wl,--gc-sections $(LDFLAGS_MCU) $(LDFLAGS)
ALL_SOURCES := $(PROGRAM).c $(SOURCES)
HEADERS := $(MAX7219)sign.h $(MAX7219)spi_clock.h $(wildcard $(SRC)/*.h)

.DEFAULT_GOAL := all
all: $(O)/$(PROGRAM).hex

# The whole command line, kept in a file that changes only when it does: a
# changed setting rebuilds, an unchanged one does not.
COMMAND = $(CC) $(ALL_CFLAGS) $(ALL_SOURCES) $(ALL_LDFLAGS)
$(O)/command: FORCE
	@mkdir -p $(O)
	@echo '$(subst ','\'',$(COMMAND))' > $@.new
	@if cmp -s $@.new $@; then rm $@.new; else mv $@.new $@; fi

$(O)/$(PROGRAM).elf: $(ALL_SOURCES) $(HEADERS) $(DEPENDENCIES) $(O)/command $(MAKEFILE_LIST)
	$(COMMAND) -o $@
	$(CHECK_ELF)

$(O)/$(PROGRAM).hex: $(O)/$(PROGRAM).elf
	$(OBJCOPY) -O ihex -R .eeprom $< $@
	$(SIZE) --format=avr --mcu=$(MCU) $<

flash: $(O)/$(PROGRAM).hex
	$(AVRDUDE) -U flash:w:$<:i

clean:
	rm -rf $(O)

FORCE:
.PHONY: all flash clean FORCE
