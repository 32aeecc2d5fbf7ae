#!/usr/bin/env bash
# The MAX7219 example on a simulated Uno: the modules show the frames of the
# show in order, each at its absolute deadline (no drift over the whole show),
# the last picture stands 2 s and the show starts again.
#   max7219_test.sh RUNLINE_EXPORT WORK_DIR
set -euo pipefail
exporter=$1
work=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$work"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The frames and durations, as the player gives them (checked against
# --format c by the simulate test).
"$exporter" --format packed -o "$tmp/show.bin"
RUNLINE_SIM_DIR="$work/simulate" "$root/firmware/simulate" "$tmp/show.bin" | grep -v '^#' >"$tmp/frames.txt"
make -s -C "$root/firmware/examples/max7219" O="$tmp/example" RUNLINE_EXPORT="$exporter" \
  CFLAGS="-Os -Wall -Wextra -Wpedantic -Werror" >/dev/null
cc -std=c99 -O2 -Wall -Wextra -Werror -I/usr/include/simavr "$root/tests/firmware/max7219_sim.c" \
  -o "$tmp/max7219_sim" -lsimavr

# The whole show (108 s), its 2-s hold and the start of the next round.
seconds=$(awk '{ ms += $1 } END { print int(ms / 1000) + 4 }' "$tmp/frames.txt")
"$tmp/max7219_sim" "$tmp/example/runline_max7219.elf" "$seconds" >"$tmp/shown.txt"
grep -qx '# init ok' "$tmp/shown.txt"

# Picture j must be frame j mod N, shown at the first picture's time plus the
# durations before it (the last one stands 2 s), give or take the time one
# frame takes to send: a schedule relative to "now" would drift by that much
# with every frame.
awk -v tolerance_us=1000 'BEGIN { n = 0 }
  NR == FNR { ms[n] = $1; hex[n] = $2; n++; next }
  /^#/ { next }
  {
    j = shown++
    if ($2 != hex[j % n]) { printf "picture %d is not frame %d\n", j, j % n; bad = 1; exit }
    if (j == 0) { due = $1 } else {
      late = $1 - due
      if (late > worst) worst = late
      if (-late > worst) worst = -late
      if (late > tolerance_us || -late > tolerance_us) {
        printf "picture %d at %d us, due at %d us\n", j, $1, due; bad = 1; exit
      }
    }
    d = ms[j % n]
    due += (d == 0 ? 2000 : d) * 1000
  }
  END {
    if (bad) exit 1
    if (shown <= n + 1) { printf "only %d pictures of %d and the next round\n", shown, n; exit 1 }
    printf "%d pictures, the whole show and the next round, each within %d us of its deadline\n", shown, worst
  }' "$tmp/frames.txt" "$tmp/shown.txt"
