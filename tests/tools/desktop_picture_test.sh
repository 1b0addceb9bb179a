#!/usr/bin/env bash
# zorvan_desktop: the same size gives the same picture, a binary PPM that the headless host takes
# as its screen; bad arguments and a file that cannot be written end with 2 and leave no file.
# Usage: desktop_picture_test.sh BUILD_DIR
. "$(dirname "$0")/../support/prologue.sh" build "$@"
tool=$build/tools/zorvan_desktop

# Refusals: (arguments, what they are).
while IFS='|' read -r arguments what; do
  # shellcheck disable=SC2086
  "$tool" $arguments >"$work/out" 2>&1
  code=$?
  check_that "$what ($arguments) ended with $code, not 2" [ "$code" -eq 2 ]
  check_that "$what ($arguments) gave no usage: $(head -c 200 "$work/out")" grep -q '^usage: ' "$work/out"
done <<TABLE
|no arguments
1920 1080|no file
100 1080 $work/small.ppm|a width below 320
1920 9000 $work/tall.ppm|a height above 7680
1920x1080 $work/x.ppm|one size argument
1920 1080z $work/z.ppm|a height with a letter after it
TABLE
for name in small tall x z; do
  check_that "a refused run left $name.ppm" [ ! -e "$work/$name.ppm" ]
done
"$tool" 640 360 "$work/missing/desktop.ppm" >"$work/out" 2>&1
code=$?
check_that "a file in a missing folder ended with $code, not 2" [ "$code" -eq 2 ]
check_that "a file in a missing folder gave no reason: $(cat "$work/out")" grep -q 'cannot write .*desktop.ppm: ' "$work/out"

# The same size, the same bytes; a PPM of that size, whole.
for size in "1920 1080" "640 360" "1000 700"; do
  read -r width height <<<"$size"
  "$tool" "$width" "$height" "$work/a.ppm"
  first=$?
  "$tool" "$width" "$height" "$work/b.ppm"
  second=$?
  check_that "two runs at ${width}x$height ended with $first and $second" [ "$first$second" = 00 ]
  check_that "two runs at ${width}x$height gave different pictures" cmp -s "$work/a.ppm" "$work/b.ppm"
  header="P6
$width $height
255
"
  check_that "the ${width}x$height picture does not start with its PPM header" \
    [ "$(head -c ${#header} "$work/a.ppm")" = "${header%$'\n'}" ]
  check_that "the ${width}x$height picture has $(stat -c %s "$work/a.ppm") bytes" \
    [ "$(stat -c %s "$work/a.ppm")" -eq $((${#header} + width * height * 3)) ]
done

# The headless host runs on it, and it is not the test card.
"$tool" 1280 720 "$work/desktop.ppm"
desktop=$("$build/zorvan" --headless --screen "$work/desktop.ppm" --time 1766000002 --ticks 3 --digest /s 2>&1)
code=$?
check_that "the host on the desktop ended with $code: $(head -c 200 <<<"$desktop")" [ "$code" -eq 0 ]
check_that "the host on the desktop printed $(grep -c . <<<"$desktop") digests" \
  [ "$(grep -cE '^[0-9]+ [0-9a-f]{64}$' <<<"$desktop")" -eq 3 ]
card=$("$build/zorvan" --headless --time 1766000002 --ticks 3 --digest /s 2>&1)
check_that "the desktop's frames are the test card's" [ "$desktop" != "$card" ]

finish "desktop picture"
