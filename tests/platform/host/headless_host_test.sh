#!/usr/bin/env bash
# The headless host end to end: digests, frames, exit codes, and bad input refused cleanly.
. "$(dirname "$0")/../../support/prologue.sh" program "$@"

# expect CODE DESCRIPTION -- ARGS...: runs the host, keeps stdout and stderr in $work.
expect() {
  local code=$1 what=$2
  shift 3
  "$zorvan" "$@" >"$work/out" 2>"$work/err"
  local got=$?
  [ "$got" -eq "$code" ] || fail "$what: exit code $got, expected $code ($(head -c 300 "$work/err"))"
}

# A run prints one digest line per frame, numbered from 1, and nothing else.
expect 0 "50 ticks" -- --headless --ticks 50 --digest /s
[ "$(wc -l <"$work/out")" -eq 50 ] || fail "50 ticks: $(wc -l <"$work/out") lines"
if ! awk '$1 != NR || length($2) != 64 || $2 ~ /[^0-9a-f]/ || NF != 2 {bad = 1} END {exit bad}' "$work/out"; then
  fail "digest lines malformed: $(head -n 2 "$work/out")"
fi
[ ! -s "$work/err" ] || fail "a good run wrote to stderr: $(cat "$work/err")"

# The same calendar time gives the same frames.
"$zorvan" --headless --ticks 40 --time 1000 --digest /s >"$work/a" 2>&1
"$zorvan" --headless --ticks 40 --time 1000 --digest /s >"$work/b" 2>&1
cmp -s "$work/a" "$work/b" || fail "two runs with --time 1000 differ"

# Frames as PNG files, of the window's size.
expect 0 "frames" -- --headless --ticks 3 --frames "$work/frames" --preview 152x112
[ "$(ls "$work/frames" | wc -l)" -eq 3 ] || fail "frames: $(ls "$work/frames")"
for n in 1 2 3; do
  file=$(printf '%s/frames/frame-%06d.png' "$work" "$n")
  [ "$(head -c 8 "$file" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "$file is no PNG"
  [ "$(od -An -tu1 -j16 -N8 "$file" | tr -s ' ')" = " 0 0 0 152 0 0 0 112" ] || fail "$file size"
done

# Requests that the library refuses: -1.
expect 255 "unknown request" -- --headless /x
grep -q 'unrecognised request' "$work/err" || fail "no message for /x"
# A line goes out in one write: two savers that share a log (XScreenSaver's, one saver a
# monitor) do not mix their lines.
if command -v strace >/dev/null && strace -o /dev/null true 2>/dev/null; then
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -o "$work/trace" -e trace=write \
    "$zorvan" --headless /x 2>/dev/null
  writes=$(grep -c '^write(2,' "$work/trace")
  [ "$writes" -eq 1 ] || fail "the line for /x went out in $writes writes"
else
  echo "skipped: the writes of a line (strace cannot run here)"
fi
expect 255 "no such preview window" -- --headless /p 12345
expect 255 "preview of width 0" -- --headless --preview 0x10
expect 255 "preview of height 0" -- --headless --preview 10x0

# Bad input: one line on stderr naming the problem, exit code 2, nothing written.
printf 'P6\n4 2\n255\n' >"$work/truncated.ppm"
printf 'P6\n100000 100000\n255\n' >"$work/huge.ppm"
printf 'GIF89a not a picture' >"$work/wrong.gif"
head -c 60 "$work/frames/frame-000001.png" >"$work/truncated.png"
touch "$work/plainfile"
while IFS='|' read -r pattern args; do
  # shellcheck disable=SC2086
  expect 2 "$args" -- $args
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$args: not one line on stderr: $(cat "$work/err")"
  grep -qi -- "$pattern" "$work/err" || fail "$args: message does not say '$pattern': $(cat "$work/err")"
  [ ! -s "$work/out" ] || fail "$args: wrote to stdout"
done <<LIST
unknown option|--headless --bogus /s
unknown option -bogus|--headless -bogus /s
unknown option -bogus|-bogus
ticks|--headless --ticks 0 /s
ticks|--headless --ticks many /s
time|--headless --time soon /s
needs a value|--headless /s --screen
preview|--headless --preview 10
larger than the screen|--headless --preview 2000x10
cannot open|--headless --screen $work/missing.png /s
truncated|--headless --screen $work/truncated.ppm /s
truncated|--headless --screen $work/truncated.png /s
not a PNG, PPM or JPEG|--headless --screen $work/wrong.gif /s
too large|--headless --screen $work/huge.ppm /s
not a directory|--headless --frames $work/plainfile --ticks 2 /s
cannot create|--headless --frames $work/plainfile/sub --ticks 2 /s
LIST
# A preview of no area is refused with a line that says so.
for size in 0x10 10x0; do
  expect 255 "preview $size" -- --headless --preview "$size"
  grep -q "no area" "$work/err" || fail "preview $size: $(cat "$work/err")"
done
# Values from outside are echoed on one line, escaped and cut; the system says why a frames
# directory cannot be made.
expect 2 "a time with control characters" -- --headless --time "$(printf '1\n2\033[2J')" /s
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "not one line on stderr: $(cat "$work/err")"
grep -qF '"1\n2\x1b[2J"' "$work/err" || fail "control characters not escaped: $(cat -A "$work/err")"
expect 255 "an unknown request with a newline" -- --headless "$(printf '/x\nsecond line')"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "not one line on stderr: $(cat "$work/err")"
expect 2 "a long frames directory" -- --headless --frames "$work/plainfile/$(printf 'd%.0s' {1..300})" /s
[ "$(wc -c <"$work/err")" -lt 300 ] || fail "a long value is not cut: $(cat "$work/err")"
grep -q '\.\.\. (Not a directory)' "$work/err" || fail "no ellipsis or no reason: $(cat "$work/err")"
# On a display, what only the headless host has a use for is refused, not ignored.
while read -r option; do
  # shellcheck disable=SC2086
  expect 2 "$option without --headless" -- $option /s
  grep -q -- "${option%% *} needs --headless" "$work/err" || fail "$option on a display: $(cat "$work/err")"
done <<LIST
--screen $work/missing.png
--ticks 5
--digest
--frames $work/frames
--animation $work/a.gif
--report-memory-at 3
LIST
# Without --headless the program wants an X display; with none it says so and answers -1.
DISPLAY= expect 255 "/s without a display" -- /s
grep -q "DISPLAY is not set" "$work/err" || fail "/s without a display: $(cat "$work/err")"
[ ! -e "$work/plainfile/sub" ] || fail "a bad run created a directory"

# The conventions of XScreenSaver's hacks: the usage and the version on stdout, exit code 0,
# whichever display there is (none here).
for form in --help -help -h; do
  DISPLAY= expect 0 "$form" -- "$form"
  grep -q '^usage: zorvan' "$work/out" || fail "$form does not print the usage: $(head -c 200 "$work/out")"
  [ ! -s "$work/err" ] || fail "$form wrote to stderr: $(cat "$work/err")"
done
for form in --version -version; do
  DISPLAY= expect 0 "$form" -- "$form"
  grep -Eqx 'zorvan [0-9]+(\.[0-9]+)+' "$work/out" || fail "$form printed: $(head -c 200 "$work/out")"
done
# The usage that did not arrive is a failure.
if [ -w /dev/full ]; then
  "$zorvan" --help >/dev/full 2>"$work/err"
  [ $? -eq 2 ] || fail "--help to a full device did not exit 2"
  grep -q "cannot write" "$work/err" || fail "--help to a full device: $(cat "$work/err")"
fi

finish "headless host"
