#!/bin/bash
# The saver on KDE Plasma's KWin, in KWin's virtual mode with two outputs: refused with its line
# until a desktop entry grants it the screen, then its frames on screen (read back through KWin's
# screenshot service) equal the headless run's of the same picture and time, each output on its
# own; a key, a click, a 5-pixel move and a window mapped later end it with 0, a 3-pixel move does
# not; SIGTERM ends it by that signal, and KWin's death with the lost compositor's code.
#   kwin_saver_test.sh ZORVAN TOOLS   (TOOLS: the folder of the test tools under KWin)
. "$(dirname "$0")/../../support/prologue.sh" program "$@"
tools=${2:?the folder of the KWin test tools}
. "$(dirname "$0")/../../support/kwin_session.sh"

# A time whose draws change the screen from the first frames on.
width=400 height=250 outputs=2 time=1000
layout_width=$((width * outputs))
kwin_start saver "$width" "$height" "$outputs" || {
  cat "$kwin_folder/kwin.log"
  fail "KWin did not start"
finish kwin_saver
}

# The screen's picture: random pixels, every output its part.
picture=$work/picture.ppm
{
  printf 'P6\n%d %d\n255\n' "$layout_width" "$height"
  head -c $((layout_width * height * 3)) /dev/urandom
} >"$picture"
kwin_grant "$tools/kwin_screenshot" "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2"
captured() { env $kwin_env "$tools/kwin_screenshot" "Virtual-$1" "$2" >/dev/null 2>&1; }
check_that "the screenshot tool is granted the screen" wait_until 30 captured 0 "$work/probe.ppm"

env $kwin_env "$tools/kwin_picture_layer" "$picture" >"$work/layer.out" 2>&1 &
track $!
region_of() { # OUTPUT PICTURE...: the digests of the output's part of each picture
  "$tools/region_digests" $(($1 * width)) 0 "$width" "$height" "${@:2}"
}
output_shows() { # OUTPUT PICTURE: the output shows its part of the picture
  captured "$1" "$work/shown-$1.ppm" &&
    [ "$(region_of "$1" "$2")" = "$("$tools/region_digests" 0 0 "$width" "$height" "$work/shown-$1.ppm")" ]
}
for output in $(seq 0 $((outputs - 1))); do
  check_that "output $output shows the test's picture" wait_until 30 output_shows "$output" "$picture"
done

# Without a desktop entry naming it, KWin refuses the saver the screen: its line, exit 2.
env $kwin_env "$zorvan" --time "$time" /s >"$work/refused.out" 2>&1
code=$?
check_that "refused without a grant: exit 2 (was $code)" [ "$code" -eq 2 ]
check_that "the refusal names the cause and the entry it needs" \
  grep -q "NoAuthorized.*Exec=$(readlink -f "$zorvan")" "$work/refused.out"
check_that "the refusal is one line" [ "$(wc -l <"$work/refused.out")" -eq 1 ]

# The saver, running until told: its pid in $saver.
saver=""
saver_shows() { ! output_shows 0 "$picture"; }
start_saver() { # NAME: started and on screen, else false
  env $kwin_env "$zorvan" --time "$time" /s >"$work/$1.out" 2>&1 &
  saver=$!
  track "$saver"
  wait_until 30 shows_or_ended && ! saver_ended
}
saver_ended() { ! kill -0 "$saver" 2>/dev/null; }
shows_or_ended() { saver_ended || saver_shows; }
saver_code() { wait "$saver"; }

# With an entry in the run's own data folder, once KWin has seen it, the saver runs.
kwin_grant "$(readlink -f "$zorvan")" "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2"
granted_run() {
  start_saver granted && return 0
  kill -TERM "$saver" 2>/dev/null
  wait "$saver" 2>/dev/null
  return 1
}
check_that "granted by its desktop entry, the saver runs" wait_until 30 granted_run

# Its frames on screen, each output captured on its own, are the headless run's.
captures=8
for index in $(seq 1 "$captures"); do
  for output in $(seq 0 $((outputs - 1))); do
    captured "$output" "$work/capture-$index-$output.ppm" || fail "capture $index of output $output"
  done
done
check_that "the saver is still running after the captures" kill -0 "$saver"
kill -TERM "$saver"
saver_code
code=$?
check_that "SIGTERM ends it by that signal (was $code)" [ "$code" -eq 143 ]

parts=()
for output in $(seq 0 $((outputs - 1))); do
  parts+=("${width}x${height}+$((output * width))+0")
done
"$tools/output_frames" "$zorvan" "$work/frames" "${parts[@]}" -- \
  --screen "$picture" --time "$time" --ticks 300 /s >"$work/frames.txt" || fail "the headless run"
for output in $(seq 0 $((outputs - 1))); do
  sed -n "s/^$output //p" "$work/frames.txt" >"$work/frames-$output.txt"
  region_of "$output" "$picture" >"$work/picture-$output.txt"
  matched=0 moved=0
  for index in $(seq 1 "$captures"); do
    digest=$("$tools/region_digests" 0 0 "$width" "$height" "$work/capture-$index-$output.ppm")
    grep -qx "$digest" "$work/frames-$output.txt" && matched=$((matched + 1))
    grep -qx "$digest" "$work/picture-$output.txt" || moved=$((moved + 1))
  done
  check_that "output $output: $matched of $captures captures are headless frames" \
    [ "$matched" -eq "$captures" ]
  check_that "output $output: the captures show the saver at work ($moved differ from the screen)" \
    [ "$moved" -gt 0 ]
done

# Input through KWin's fake input, granted by its own entry.
kwin_grant "$tools/kwin_fake_input" "X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input"
mkfifo "$work/input"
# Held open for reading and writing: opening it blocks nothing, and the tool sees no end.
exec 3<>"$work/input"
input_ready() {
  env $kwin_env "$tools/kwin_fake_input" <&3 >"$work/fake-input.out" 2>&1 &
  input=$!
  wait_until 10 sh -c "grep -q ready '$work/fake-input.out' || ! kill -0 $input 2>/dev/null"
  if grep -q ready "$work/fake-input.out"; then
    track "$input"
    return 0
  fi
  wait "$input" 2>/dev/null
  return 1
}
check_that "the fake input tool is granted" wait_until 30 input_ready
done_count=0
inject() { # COMMAND: sent and handled by the compositor
  echo "$1" >&3
  done_count=$((done_count + 1))
  wait_until 10 sh -c "[ \$(grep -c done '$work/fake-input.out') -ge $done_count ]"
}
for what in "key 30" "click" "move 5 0" "move 0 -5"; do
  if ! start_saver "saver-${what// /-}"; then
    fail "the saver shows before \"$what\""
    continue
  fi
  inject "$what" || fail "\"$what\" was not handled"
  check_that "\"$what\" ends the saver" wait_until 20 saver_ended
  saver_code
  code=$?
  check_that "\"$what\" ends it with 0 (was $code)" [ "$code" -eq 0 ]
done

# A window mapped after the saver takes the keyboard from it: focus lost, the saver ends.
if start_saver "focus-lost"; then
  env $kwin_env "$zorvan" -window >"$work/window.out" 2>&1 &
  window=$!
  track "$window"
  check_that "a window mapped later ends the saver" wait_until 20 saver_ended
  saver_code
  code=$?
  check_that "the focus lost ends it with 0 (was $code)" [ "$code" -eq 0 ]
  kill -TERM "$window" 2>/dev/null
  wait "$window" 2>/dev/null
else
  fail "the saver shows before another window maps"
fi

# A 3-pixel move leaves it running: it goes on drawing after the move has been handled.
if start_saver "small-move"; then
  inject "move 3 0" || fail "the 3-pixel move was not handled"
  captured 0 "$work/after-1.ppm" && captured 0 "$work/after-2.ppm"
  draws_on() {
    captured 0 "$work/after-2.ppm" && ! cmp -s "$work/after-1.ppm" "$work/after-2.ppm"
  }
  wait_until 20 draws_on
  check_that "a 3-pixel move leaves it running" kill -0 "$saver"
  # KWin gone mid-run: the lost compositor's code.
  kill -KILL "$kwin_pid"
  check_that "KWin's death ends the saver" wait_until 20 saver_ended
  saver_code
  code=$?
  check_that "KWin's death ends it with 255 (was $code)" [ "$code" -eq 255 ]
  check_that "KWin's death is told in one line" grep -q "compositor" "$work/small-move.out"
else
  fail "the saver shows before the 3-pixel move"
fi
exec 3>&-

finish kwin_saver
