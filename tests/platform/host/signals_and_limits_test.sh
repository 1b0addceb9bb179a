#!/usr/bin/env bash
# The headless host and the setup ended by SIGTERM, SIGINT, SIGHUP or SIGQUIT, at chosen and at
# random moments, or held to a file-size limit or writing into a pipe that nobody reads: the
# temporary files removed, the files written whole kept, the end by the signal as a parent sees
# it (WIFSIGNALED), and at the limit or the closed pipe one line and exit code 2 instead of death
# by SIGXFSZ or SIGPIPE.
. "$(dirname "$0")/../../support/prologue.sh" program "$@"
fixtures=$(dirname "$0")/fixtures

# watched NAME COMMAND...: starts COMMAND in the background with the signals at their default
# actions (an asynchronous command of a script would ignore SIGINT and SIGQUIT), under a watcher that
# writes its process id to $work/NAME.pid and, once it ends, "signal N" or "exit N" to
# $work/NAME.end.
watched() {
  local name=$1
  shift
  rm -f "$work/$name.pid" "$work/$name.end"
  perl -e '
    my ($pidFile, $endFile) = splice(@ARGV, 0, 2);
    my $pid = fork() // die "fork: $!";
    if ($pid == 0) {
      $SIG{INT} = $SIG{QUIT} = $SIG{HUP} = $SIG{PIPE} = $SIG{XFSZ} = "DEFAULT";
      exec { $ARGV[0] } @ARGV;
      exit 127;
    }
    open(my $out, ">", "$pidFile.new") or die; print $out "$pid\n"; close $out;
    rename("$pidFile.new", $pidFile);
    waitpid($pid, 0);
    open($out, ">", "$endFile.new") or die;
    print $out (($? & 127) ? "signal " . ($? & 127) : "exit " . ($? >> 8)), "\n";
    close $out;
    rename("$endFile.new", $endFile);
  ' "$work/$name.pid" "$work/$name.end" "$@" &
}

# eventually SECONDS COMMAND...: true once COMMAND succeeds, polled every 50 ms.
eventually() {
  local tries=$(($1 * 20))
  shift
  while ! "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.05
  done
}

hidden_files_in() { [ -n "$(find "$1" -maxdepth 1 -name '.*' ! -name . | head -n 1)" ]; }
no_leftovers() {
  local left
  left=$(find "$1" -maxdepth 1 -name '.*' ! -name . | head -n 3)
  [ -z "$left" ] || fail "$2: temporary files left: $left"
}
ended() { [ -s "$work/$1.end" ]; }

# ends_by NAME SIGNAL WHAT: sends SIGNAL to the watched run NAME and checks that it ends by it.
ends_by() {
  local name=$1 signal=$2 what=$3 number
  number=$(kill -l "$signal")
  kill -s "$signal" "$(cat "$work/$name.pid")"
  if ! eventually 30 ended "$name"; then
    fail "$what: still running 30 s after SIG$signal"
    kill -s KILL "$(cat "$work/$name.pid")"
    eventually 30 ended "$name"
    return
  fi
  [ "$(cat "$work/$name.end")" = "signal $number" ] ||
    fail "$what: ended with '$(cat "$work/$name.end")', not by SIG$signal ($(head -c 300 "$work/$name.err"))"
}

"$zorvan" --headless --ticks 4 --time 8 --animation "$work/good.gif" /s >/dev/null 2>&1 ||
  fail "the good animation could not be made"

# ---- A signal in the middle of a run ----
for signal in TERM INT HUP QUIT; do
  # An animation is written to a temporary file until the run ends: a signal drops it and
  # leaves the good one at its path as it was.
  out=$work/animation-$signal
  mkdir "$out"
  cp "$work/good.gif" "$out/a.gif"
  watched anim "$zorvan" --headless --ticks 1000000 --time 8 --animation "$out/a.gif" /s \
    2>"$work/anim.err"
  eventually 30 test -s "$work/anim.pid" || fail "animation, SIG$signal: the run did not start"
  eventually 30 hidden_files_in "$out" || fail "animation, SIG$signal: no temporary file seen"
  ends_by anim "$signal" "animation, SIG$signal"
  cmp -s "$out/a.gif" "$work/good.gif" || fail "animation, SIG$signal: the good animation changed"
  no_leftovers "$out" "animation, SIG$signal"

  # Frames: the signal comes while one is being written; those written whole stay, each the
  # frame that a run without a signal writes.
  out=$work/frames-$signal
  watched frames "$zorvan" --headless --ticks 1000000 --time 8 --frames "$out" /s \
    2>"$work/frames.err"
  eventually 30 test -s "$work/frames.pid" || fail "frames, SIG$signal: the run did not start"
  eventually 30 test -e "$out/frame-000002.png" || fail "frames, SIG$signal: no frames written"
  eventually 30 hidden_files_in "$out" || fail "frames, SIG$signal: no frame seen being written"
  ends_by frames "$signal" "frames, SIG$signal"
  no_leftovers "$out" "frames, SIG$signal"
  count=$(find "$out" -name 'frame-*.png' | wc -l)
  [ "$count" -ge 2 ] || fail "frames, SIG$signal: $count frames kept"
  "$zorvan" --headless --ticks "$count" --time 8 --frames "$work/reference-$signal" /s >/dev/null 2>&1
  for frame in "$out"/frame-*.png; do
    cmp -s "$frame" "$work/reference-$signal/${frame##*/}" ||
      fail "frames, SIG$signal: ${frame##*/} is not the frame that a whole run writes"
  done
done

# A run that writes nothing ends by the signal too.
watched idle "$zorvan" --headless --ticks 1000000 --time 8 /s 2>"$work/idle.err"
eventually 30 test -s "$work/idle.pid" || fail "a plain run did not start"
ends_by idle TERM "a run writing nothing"

# ---- A file-size limit: the write fails with EFBIG, reported as any failed write ----
# check_limited WHAT PATTERN: the watched run "limited" ended with exit code 2 and one line.
check_limited() {
  eventually 60 ended limited || fail "$1: still running"
  [ "$(cat "$work/limited.end")" = "exit 2" ] ||
    fail "$1: ended with '$(cat "$work/limited.end")', not exit 2 ($(head -c 300 "$work/limited.err"))"
  [ "$(wc -l <"$work/limited.err")" -eq 1 ] || fail "$1: not one line on stderr: $(head -c 500 "$work/limited.err")"
  grep -q -- "$2" "$work/limited.err" || fail "$1: the line does not say '$2': $(cat "$work/limited.err")"
}
limited() { watched limited bash -c 'ulimit -f 16 && exec "$@"' bash "$@" 2>"$work/limited.err"; }

out=$work/limit-animation
mkdir "$out"
cp "$work/good.gif" "$out/a.gif"
limited "$zorvan" --headless --ticks 30 --time 8 --animation "$out/a.gif" /s
check_limited "an animation past the limit" "animation $out/a.gif (File too large)"
cmp -s "$out/a.gif" "$work/good.gif" || fail "an animation past the limit changed the good one"
no_leftovers "$out" "an animation past the limit"

out=$work/limit-frames
limited "$zorvan" --headless --ticks 3 --time 8 --frames "$out" /s
check_limited "a frame past the limit" "frame-000001.png: cannot write (File too large)"
no_leftovers "$out" "a frame past the limit"

# The setup's new ~/.xscreensaver past the limit: the file stays as it was.
home=$work/home
mkdir "$home"
{
  cat "$fixtures/xscreensaver-home.txt"
  for line in $(seq 400); do echo "! a comment that makes the file larger than the limit, $line"; done
} >"$home/.xscreensaver"
cp "$home/.xscreensaver" "$work/settings.ref"
limited env HOME="$home" ZORVAN_XSCREENSAVER_DEFAULTS="$work/none" "$zorvan" --xscreensaver-setup
check_limited "the settings file past the limit" "cannot write $home/.xscreensaver (File too large)"
cmp -s "$home/.xscreensaver" "$work/settings.ref" || fail "the settings file past the limit changed"
left=$(find "$home" -mindepth 1 ! -name .xscreensaver | head -n 3)
[ -z "$left" ] || fail "the settings file past the limit: temporary files left: $left"

# ---- A pipe that nobody reads: a write error, reported, not a death by SIGPIPE ----
# into_closed_pipe COMMAND...: runs COMMAND with its standard output a pipe whose reading end is
# closed already and SIGPIPE at its default action, as after `| head -1`; its stderr in
# $work/piped.err. Returns its exit code, or 128 + the signal that ended it.
into_closed_pipe() {
  perl -e '
    pipe(my $read, my $write) or die "pipe: $!";
    close $read;
    my $pid = fork() // die "fork: $!";
    if ($pid == 0) {
      $SIG{PIPE} = "DEFAULT";
      open(STDOUT, ">&", $write) or die;
      exec { $ARGV[0] } @ARGV;
      exit 127;
    }
    waitpid($pid, 0);
    exit(($? & 127) ? 128 + ($? & 127) : $? >> 8);
  ' "$@" 2>"$work/piped.err"
}
for option in help:usage version:version; do
  into_closed_pipe "$zorvan" "--${option%%:*}"
  status=$?
  [ "$status" -eq 2 ] || fail "--${option%%:*} into a closed pipe: exit $status, not 2"
  grep -qx "zorvan: cannot write the ${option#*:} to standard output (Broken pipe)" "$work/piped.err" ||
    fail "--${option%%:*} into a closed pipe said: $(head -c 300 "$work/piped.err")"
done
out=$work/piped-animation
mkdir "$out"
cp "$work/good.gif" "$out/a.gif"
into_closed_pipe "$zorvan" --headless --ticks 100000 --time 8 --digest --animation "$out/a.gif" /s
status=$?
[ "$status" -eq 2 ] || fail "digests into a closed pipe: exit $status, not 2"
[ "$(wc -l <"$work/piped.err")" -eq 1 ] &&
  grep -q "cannot write the digests to standard output (Broken pipe)" "$work/piped.err" ||
  fail "digests into a closed pipe said: $(head -c 300 "$work/piped.err")"
cmp -s "$out/a.gif" "$work/good.gif" || fail "digests into a closed pipe: the good animation changed"
no_leftovers "$out" "digests into a closed pipe"

# ---- Signals at random moments of the setup: never a temporary left ----
# Each run gets one of the signals after a random delay of up to 30 ms: before it starts, while
# it reads, writes, renames, or after it ended. The settings file is whole whichever it was.
home=$work/home-random
mkdir "$home"
{
  cat "$fixtures/xscreensaver-home.txt"
  for line in $(seq 3000); do echo "! a comment that makes the write take a while, $line"; done
} >"$work/random.ref"
signals=(TERM INT HUP QUIT)
rounds=80 killed=0
for round in $(seq "$rounds"); do
  signal=${signals[round % 4]}
  cp "$work/random.ref" "$home/.xscreensaver"
  end=$(HOME="$home" ZORVAN_XSCREENSAVER_DEFAULTS="$work/none" perl -MTime::HiRes=sleep -e '
    my ($signal, $delay) = splice(@ARGV, 0, 2);
    my $pid = fork() // die "fork: $!";
    if ($pid == 0) {
      $SIG{$_} = "DEFAULT" for qw(INT QUIT HUP TERM PIPE);
      open(STDOUT, ">", "/dev/null");
      exec { $ARGV[0] } @ARGV;
      exit 127;
    }
    sleep($delay);
    kill($signal, $pid);
    waitpid($pid, 0);
    print(($? & 127) ? "signal" : "exit " . ($? >> 8));
  ' "$signal" "0.$(printf '%03d' $((RANDOM % 30)))" "$zorvan" --xscreensaver-setup)
  [ "$end" = signal ] && killed=$((killed + 1))
  case "$end" in signal | "exit 0") ;; *) fail "setup, SIG$signal at random: ended with '$end'" ;; esac
  left=$(find "$home" -mindepth 1 ! -name .xscreensaver | head -n 3)
  [ -z "$left" ] || fail "setup, SIG$signal at random (round $round, $end): temporary files left: $left"
  rm -f "$home"/.?*.* 2>/dev/null
  if ! cmp -s "$home/.xscreensaver" "$work/random.ref"; then
    [ "$(grep -c '^ *zorvan --root' "$home/.xscreensaver")" -eq 1 ] &&
      [ "$(wc -l <"$home/.xscreensaver")" -eq $(($(wc -l <"$work/random.ref") + 1)) ] ||
      fail "setup, SIG$signal at random (round $round): the settings file is neither as it was nor edited whole"
  fi
done
[ "$killed" -gt 0 ] || fail "setup at random: no run was ended by its signal"
echo "setup at random: $killed of $rounds runs ended by their signal"

finish "signals and limits"
