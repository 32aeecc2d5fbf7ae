# The MAX7219 sign's settings as make variables, for any example that drives
# a chain of MAX7219s with firmware/src/runline_max7219.h:
#   include ../max7219/layout.mk, then compile with $(LAYOUT_FLAGS).
# Each variable is checked here; only those set reach the compiler, so that
# the header keeps the defaults and the same settings in CFLAGS do not clash.
#   MODULE=fc16|generic|parola|icstation  DIGITS=rows|columns
#   REVERSE_COLUMNS=0|1  REVERSE_ROWS=0|1  ENTRY=left|right
#   MODULES=1..32  WINDOW=left|centre|right  INTENSITY=0..15  F_CPU=...
#   SPI_HZ=1..10000000 (the chain's clock; the board's examples refuse one
#   below F_CPU / 128)

# The module presets' names, from their one table (runline_settings.h).
MODULE_NAMES := $(shell sed -n 's/^\#define RUNLINE_PRESET_[0-9]* .\([a-z0-9]*\),.*/\1/p' \
  $(dir $(lastword $(MAKEFILE_LIST)))../src/runline_settings.h)

one_of = $(if $($(1)),$(if $(and $(filter 1,$(words $($(1)))),$(filter $(2),$($(1)))),,$(error $(1)=$($(1)): one of $(2))))
$(call one_of,MODULE,$(MODULE_NAMES))
$(call one_of,DIGITS,rows columns)
$(call one_of,REVERSE_COLUMNS,0 1)
$(call one_of,REVERSE_ROWS,0 1)
$(call one_of,ENTRY,left right)
$(call one_of,MODULES,1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32)
$(call one_of,WINDOW,left centre right)
$(call one_of,INTENSITY,0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15)
ifneq ($(SPI_HZ),)
ifneq ($(shell [ '$(SPI_HZ)' -ge 1 ] 2>/dev/null && [ '$(SPI_HZ)' -le 10000000 ] && echo ok),ok)
$(error SPI_HZ=$(SPI_HZ): the chain's clock in Hz, 1 to 10000000 (the MAX7219 takes 10 MHz at most))
endif
endif

upper = $(shell echo '$(1)' | tr a-z A-Z)
LAYOUT_FLAGS := \
  $(if $(MODULE),-DRUNLINE_MODULE=RUNLINE_MODULE_$(call upper,$(MODULE))) \
  $(if $(DIGITS),-DRUNLINE_DIGITS=RUNLINE_DIGITS_$(call upper,$(DIGITS))) \
  $(if $(REVERSE_COLUMNS),-DRUNLINE_REVERSE_COLUMNS=$(REVERSE_COLUMNS)) \
  $(if $(REVERSE_ROWS),-DRUNLINE_REVERSE_ROWS=$(REVERSE_ROWS)) \
  $(if $(ENTRY),-DRUNLINE_ENTRY=RUNLINE_ENTRY_$(call upper,$(ENTRY))) \
  $(if $(MODULES),-DRUNLINE_MODULES=$(MODULES)) \
  $(if $(WINDOW),-DRUNLINE_WINDOW=RUNLINE_WINDOW_$(call upper,$(WINDOW))) \
  $(if $(INTENSITY),-DRUNLINE_INTENSITY=$(INTENSITY)) \
  $(if $(SPI_HZ),-DRUNLINE_SPI_HZ=$(SPI_HZ)) \
  $(if $(F_CPU),-DF_CPU=$(F_CPU))
