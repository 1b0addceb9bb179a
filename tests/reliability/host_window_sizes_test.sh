#!/usr/bin/env bash
# The headless host's previews at awkward sizes over the built-in 1280x720 screen: each shows one
# frame per tick, and a preview of no area is refused with -1 (255) before any frame.
. "$(dirname "$0")/../support/prologue.sh" program "$@"

for size in 1x1 1x720 1280x1 2x3 3x2 17x13 641x359 1279x719 1280x720; do
  output=$("$zorvan" --headless --ticks 40 --time 77 --digest --preview "$size" 2>&1)
  code=$?
  frames=$(grep -c . <<<"$output")
  [ "$code" -eq 0 ] || fail "$size: exit code $code"
  [ "$frames" -eq 40 ] || fail "$size: $frames lines for 40 ticks"
done
for size in 0x1 1x0 0x0 0x720 1280x0; do
  output=$("$zorvan" --headless --ticks 5 --digest --preview "$size" 2>/dev/null)
  code=$?
  [ "$code" -eq 255 ] || fail "$size: exit code $code, expected 255"
  [ -z "$output" ] || fail "$size: frames shown: $output"
done
finish "host window sizes"
