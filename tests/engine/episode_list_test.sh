#!/usr/bin/env bash
# The episode list tool against the first episodes that the pinned headless runs rely on.
. "$(dirname "$0")/../support/prologue.sh" program "$@"
episodes=$1 # the episode list tool

# TIME FIELDS...: the first episode of TIME on the 1280 x 720 test card has these fields.
expect_first() {
  local time=$1
  shift
  local line
  line=$("$episodes" "$time") || fail "$time: the tool failed"
  for field in "$@"; do
    [[ " $line " == *" $field "* ]] || fail "$time: no '$field' in [$line]"
  done
}

expect_first 1766000000 "1" "hold" "length=217" "mask=0" "posterize=0"
expect_first 1766000003 "tear"
expect_first 1766000004 "jolt"
expect_first 1766000005 "snow" "threshold=32767"
expect_first 1766000008 "stripes"
expect_first 1766000009 "hold" "posterize=1" "doubling=1"

# Later episodes begin where the earlier ones end: one line per episode, frames in order.
lines=$("$episodes" --ticks 600 1766000005 | awk '{print $2, $4}')
first_length=$(awk 'NR == 1 { sub("length=", "", $2); print $2 }' <<<"$lines")
second_frame=$(awk 'NR == 2 { print $1 }' <<<"$lines")
[ "$second_frame" = "$((first_length + 1))" ] ||
  fail "second episode at frame $second_frame, after a first of $first_length ticks"

# A range of times gives one first episode each.
[ "$("$episodes" --size 480x270 --count 25 1766000000 | wc -l)" -eq 25 ] || fail "--count 25"

# Bad requests are refused with the usage.
for bad in "" "--size 0x5 1" "--size 16384x16384 1" "--ticks x 1" "12 13" "--bogus 1"; do
  # shellcheck disable=SC2086
  if "$episodes" $bad >/dev/null 2>&1; then fail "accepted: [$bad]"; fi
done

finish "episode list"
