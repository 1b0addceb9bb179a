#!/usr/bin/env bash
# Soak run of the headless host: TICKS ticks (default 20000) full-screen on a 1920x1080 screen.
# Reports the peak resident memory after tick 1000 and at the end (equal when nothing grows per
# tick) and the time per tick between the two. The time is a figure to read, not a check; the
# script exits 1 when the peak resident memory grew after tick 1000, else 0.
# usage: bench/soak.sh [TICKS] [BUILD_DIR]   (default build/linux, built when missing)
set -euo pipefail
cd "$(dirname "$0")/.."
ticks=${1:-20000}
build=${2:-build/linux}
if [ ! -x "$build/zorvan" ]; then
  cmake --preset linux >/dev/null
  cmake --build --preset linux --target zorvan >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A 1920x1080 screen of varied pixels (a binary PPM).
python3 - "$work/screen.ppm" <<'PY'
import sys
width, height = 1920, 1080
row = bytes((x * 7 + (x >> 3)) & 0xFF for x in range(width * 3))
with open(sys.argv[1], "wb") as f:
    f.write(b"P6\n%d %d\n255\n" % (width, height))
    for y in range(height):
        f.write(row[y % 97:] + row[:y % 97])
PY

"$build/zorvan" --headless --screen "$work/screen.ppm" --time 1000 --ticks "$ticks" \
  --report-memory-at 1000 /s 2>"$work/report"
cat "$work/report"
awk -v ticks="$ticks" '
  / at frame 1000:/ { peak1000 = $7; rss1000 = $10; ms1000 = $13 }
  / at the end:/    { peakEnd = $7; rssEnd = $10; msEnd = $13 }
  END {
    printf "soak: %d ticks at 1920x1080\n", ticks
    printf "soak: peak resident at tick 1000: %d kB, at the end: %d kB (%s)\n", peak1000, peakEnd,
           peak1000 == peakEnd ? "equal" : "GREW by " (peakEnd - peak1000) " kB"
    printf "soak: resident at tick 1000: %d kB, at the end: %d kB\n", rss1000, rssEnd
    printf "soak: %.3f ms per tick (ticks 1001 to %d, tick and paint)\n",
           (msEnd - ms1000) / (ticks - 1000), ticks
    exit peak1000 == peakEnd ? 0 : 1
  }' "$work/report"
