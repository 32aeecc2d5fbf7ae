# The UART's divider for BAUD at F_CPU, for firmware/serial and
# firmware/board: sets SETTINGS (RUNLINE_UBRR) and BAUD_ERROR (the rate it
# makes, how far off in %, the divider); refuses a BAUD the UART cannot read.
ifeq ($(shell echo '$(BAUD)' | grep -Ex '[1-9][0-9]{1,6}'),)
$(error BAUD=$(BAUD): a number of bits a second, such as 115200)
endif
# The UART at double speed (8 samples a bit), its divider rounded to the
# nearest: the rate it really makes, how far from BAUD, and the divider,
# which the program takes as it is. At 16 MHz, 115 200 baud is 117 647
# (+2.1 %), which the UART takes from an exact sender (it reads from 96.0
# to 103.9 % of its own rate at 8 bits); more than 2.5 % off is refused.
BAUD_ERROR := $(shell awk 'BEGIN { f = $(F_CPU:UL=); b = $(BAUD); u = int((f + 4 * b) / (8 * b)) - 1; \
  if (u < 0 || u > 4095) { print "out"; exit } r = f / (8 * (u + 1)); printf "%d %+.1f %d", r, 100 * (r - b) / b, u }')
ifeq ($(BAUD_ERROR),out)
$(error BAUD=$(BAUD): out of the UART's reach at F_CPU=$(F_CPU))
endif
ifeq ($(shell awk 'BEGIN { e = $(word 2,$(BAUD_ERROR)); print (e > 2.5 || e < -2.5) }'),1)
$(error BAUD=$(BAUD): the UART makes $(word 1,$(BAUD_ERROR)) at F_CPU=$(F_CPU), $(word 2,$(BAUD_ERROR)) %; more than 2.5 % off is not read reliably: another BAUD)
endif
SETTINGS := -DRUNLINE_UBRR=$(word 3,$(BAUD_ERROR))
