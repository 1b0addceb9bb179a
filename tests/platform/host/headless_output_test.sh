#!/usr/bin/env bash
# The headless host's output written whole or not at all, and lost output reported; pictures that
# are too large, devices and endless streams refused or read only as far as needed; no abort
# when memory runs out.
. "$(dirname "$0")/../../support/prologue.sh" program "$@"
fixtures=$(dirname "$0")/fixtures

# run CODE PATTERN DESCRIPTION -- ARGS...: runs the host (its stdout in $work/out, stderr in
# $work/err) and checks its exit code and, for a failure, its one line on stderr.
check() {
  local got=$1 code=$2 pattern=$3 what=$4
  [ "$got" -eq "$code" ] || fail "$what: exit code $got, expected $code ($(head -c 300 "$work/err"))"
  if [ "$code" -ne 0 ]; then
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$what: not one line on stderr: $(head -c 500 "$work/err")"
    grep -q -- "$pattern" "$work/err" || fail "$what: message does not say '$pattern': $(cat "$work/err")"
  fi
}

# Nothing of ours may stay beside a target: the temporary files are hidden, named after it.
no_leftovers() {
  local left
  left=$(find "$1" -maxdepth 1 -name '.*' ! -name . | head -n 3)
  [ -z "$left" ] || fail "$2: temporary files left: $left"
}

# ---- Lost output is an error ----
"$zorvan" --headless --ticks 5 --digest /s >/dev/full 2>"$work/err"
check $? 2 "cannot write the digests to standard output (No space left on device)" "digests to /dev/full"
"$zorvan" --headless --ticks 5 --digest /s >&- 2>"$work/err"
check $? 2 "cannot write the digests to standard output (Bad file descriptor)" "digests to a closed stdout"
# With stdout closed, a file opened by the run must not take its place and receive the digests.
"$zorvan" --headless --ticks 5 --digest --animation "$work/closed.gif" /s >&- 2>"$work/err"
check $? 2 "cannot write the digests" "digests to a closed stdout beside an animation"
"$zorvan" --help >/dev/full 2>"$work/err"
check $? 2 "cannot write the usage to standard output (No space left on device)" "--help to /dev/full"
"$zorvan" --help >&- 2>"$work/err"
check $? 2 "cannot write the usage" "--help to a closed stdout"
"$zorvan" --headless --ticks 3 --animation /dev/full /s >"$work/out" 2>"$work/err"
check $? 2 "animation /dev/full (No space left on device)" "animation to /dev/full"

# ---- Output files: a failed run keeps the good file that stood there ----
"$zorvan" --headless --ticks 4 --time 7 --animation "$work/good.gif" /s >"$work/out" 2>"$work/err"
check $? 0 "" "a good animation"
"$zorvan" --headless --ticks 4 --time 7 --frames "$work/frames" /s >"$work/out" 2>"$work/err"
check $? 0 "" "good frames"
cp "$work/good.gif" "$work/good.ref"
cp "$work/frames/frame-000001.png" "$work/frame.ref"
# A file size limit (with SIGXFSZ ignored, so that writes fail with EFBIG) stops the writes
# midway, as a full disk does.
file_limited() { (trap '' XFSZ && ulimit -f 16 && exec "$zorvan" "$@") >"$work/out" 2>"$work/err"; }
file_limited --headless --ticks 30 --time 8 --animation "$work/good.gif" /s
check $? 2 "animation $work/good.gif (File too large)" "an animation that cannot be written whole"
cmp -s "$work/good.gif" "$work/good.ref" || fail "a failed animation changed the good one at its path"
file_limited --headless --ticks 3 --time 8 --frames "$work/frames" /s
check $? 2 "frame-000001.png: cannot write (File too large)" "a frame that cannot be written whole"
cmp -s "$work/frames/frame-000001.png" "$work/frame.ref" || fail "a failed frame changed the good one"
no_leftovers "$work" "failed animation"
no_leftovers "$work/frames" "failed frames"
# A run that succeeds replaces the file, keeping its mode; a link keeps pointing at it.
chmod 640 "$work/good.gif"
ln -s good.gif "$work/link.gif"
"$zorvan" --headless --ticks 4 --time 9 --animation "$work/link.gif" --preview 320x200 >"$work/out" 2>"$work/err"
check $? 0 "" "an animation over a link to the good one"
[ -L "$work/link.gif" ] || fail "the link to the animation was replaced by a file"
[ "$(od -An -tu2 -j6 -N4 "$work/good.gif" | tr -s " ")" = " 320 200" ] || fail "the new animation did not replace the old one"
[ "$(stat -c %a "$work/good.gif")" = 640 ] || fail "the animation's mode: $(stat -c %a "$work/good.gif")"
no_leftovers "$work" "replaced animation"
# A name as long as a name can be still gets its temporary file beside it.
long=$work/$(printf 'a%.0s' $(seq 250)).gif
"$zorvan" --headless --ticks 2 --animation "$long" /s >"$work/out" 2>"$work/err"
check $? 0 "" "an animation of a 254-byte name"
[ -s "$long" ] || fail "no animation of a 254-byte name"
no_leftovers "$work" "an animation of a 254-byte name"

# Places that cannot be written say why. Root may write into a read-only folder; /sys it may not.
mkdir "$work/locked" && chmod 555 "$work/locked"
locked=$work/locked
[ -w "$locked" ] && locked=/sys
"$zorvan" --headless --ticks 2 --animation "$locked/a.gif" /s >"$work/out" 2>"$work/err"
check $? 2 "cannot create the animation $locked/a.gif (" "an animation in a locked folder"
grep -Eq "\((Permission denied|Read-only file system)\)" "$work/err" || fail "no reason: $(cat "$work/err")"
"$zorvan" --headless --ticks 2 --frames "$locked/frames" /s >"$work/out" 2>"$work/err"
check $? 2 "cannot create the frames directory $locked/frames (" "frames in a locked folder"
"$zorvan" --headless --ticks 2 --frames "$work/missing/frames" /s >"$work/out" 2>"$work/err"
check $? 2 "frames directory $work/missing/frames (No such file or directory)" "frames under a missing folder"

# ---- Devices and endless streams ----
# Run under a time limit only so that a fault shows as a failure instead of a hang.
timeout 60 "$zorvan" --headless --ticks 2 --screen /dev/zero /s >"$work/out" 2>"$work/err"
check $? 2 "/dev/zero: not a PNG, PPM or JPEG file" "--screen /dev/zero"
"$zorvan" --headless --ticks 3 --time 5 --screen "$fixtures/imagemagick-16bit.ppm" --digest /s >"$work/file" 2>"$work/err"
check $? 0 "" "a 16-bit PPM screen"
cat "$fixtures/imagemagick-16bit.ppm" /dev/zero |
  timeout 60 "$zorvan" --headless --ticks 3 --time 5 --screen /dev/stdin --digest /s >"$work/out" 2>"$work/err"
check "${PIPESTATUS[1]}" 0 "" "a PPM followed by endless zeros"
cmp -s "$work/file" "$work/out" || fail "a PPM through a pipe gave other frames than from its file"

# ---- Memory ----
# A 32 KB PNG that declares 16384x16384 is refused from its header, before any pixel memory.
limited() { (ulimit -v "$1" && exec "$zorvan" "${@:2}"); }
memory_limits=yes
limited 400000 --help >/dev/null 2>&1 || memory_limits=no # sanitizers reserve far more
if [ "$memory_limits" = yes ]; then
  limited 100000 --headless --ticks 3 --screen "$fixtures/declares-16384x16384.png" /s >"$work/out" 2>"$work/err"
else
  "$zorvan" --headless --ticks 3 --screen "$fixtures/declares-16384x16384.png" /s >"$work/out" 2>"$work/err"
fi
check $? 2 "picture too large (16384x16384)" "a PNG declaring 16384x16384"
# Under any memory limit a run ends in its result or in one line saying what it could not make.
if [ "$memory_limits" = yes ]; then
  { printf 'P6 4000 3000 255\n'; head -c 36000000 /dev/zero; } >"$work/large.ppm"
  saw_refusal=no
  for limit in 60000 120000 180000 240000 320000 480000; do
    for request in /s "--preview 3000x2000"; do
      # shellcheck disable=SC2086
      limited "$limit" --headless --ticks 3 --screen "$work/large.ppm" --digest $request >"$work/out" 2>"$work/err"
      got=$?
      if [ "$got" -ne 0 ]; then
        check "$got" 2 "not enough memory for a 4000x3000 \(screen\|picture\)" "4000x3000 $request under $limit kB"
        saw_refusal=yes
      fi
    done
  done
  [ "$saw_refusal" = yes ] || fail "no memory limit made the 4000x3000 run fail"
else
  echo "memory limits not checked: the program does not start under ulimit -v (sanitizers)"
fi

finish "headless output"
