#!/usr/bin/env bash
# zorvan --xscreensaver-setup on a home folder: a real ~/.xscreensaver gains one line and keeps
# every other; a missing one is made from XScreenSaver's defaults (a stand-in given through
# ZORVAN_XSCREENSAVER_DEFAULTS, so that no installed XScreenSaver is needed) or, without them,
# holds Zorvan alone; the second run changes nothing.
. "$(dirname "$0")/../../support/prologue.sh" program "$@"
fixtures=$(dirname "$0")/fixtures
home=$work/home
mkdir "$home"

setup() {
  HOME=$home ZORVAN_XSCREENSAVER_DEFAULTS=$1 "$zorvan" --xscreensaver-setup >"$work/out" 2>"$work/err"
  status=$?
}

# A real file: one line added, in front of the list's last entry; its mode kept.
cp "$fixtures/xscreensaver-home.txt" "$home/.xscreensaver"
chmod 600 "$home/.xscreensaver"
setup "$work/none"
[ "$status" -eq 0 ] || fail "a real file: exit code $status ($(cat "$work/err"))"
grep -q "added zorvan --root to the programs list of $home/.xscreensaver" "$work/out" ||
  fail "a real file: it does not say what it did: $(cat "$work/out")"
diff "$fixtures/xscreensaver-home.txt" "$home/.xscreensaver" >"$work/diff"
[ "$(grep -c '^[<>]' "$work/diff")" -eq 1 ] && grep -q '^> *zorvan --root *\\n\\$' "$work/diff" ||
  fail "a real file: not exactly Zorvan's line added: $(cat "$work/diff")"
grep -A1 'zorvan --root' "$home/.xscreensaver" | grep -q 'xanalogtv' ||
  fail "a real file: Zorvan's line is not before the last entry"
[ "$(stat -c %a "$home/.xscreensaver")" = 600 ] || fail "a real file: mode $(stat -c %a "$home/.xscreensaver")"
cp "$home/.xscreensaver" "$work/once"
setup "$work/none"
[ "$status" -eq 0 ] || fail "the second run: exit code $status"
grep -q "lists zorvan already: nothing changed" "$work/out" || fail "the second run says: $(cat "$work/out")"
cmp -s "$work/once" "$home/.xscreensaver" || fail "the second run changed the file"

# A missing file, from the defaults: their programs list with Zorvan in it.
rm "$home/.xscreensaver"
setup "$fixtures/xscreensaver-app-defaults.txt"
[ "$status" -eq 0 ] || fail "from the defaults: exit code $status ($(cat "$work/err"))"
grep -q "made $home/.xscreensaver from XScreenSaver's defaults" "$work/out" ||
  fail "from the defaults: it says $(cat "$work/out")"
for entry in "maze --root" "- GL: .*superquadrics --root" "squirtorus --root" "zorvan --root"; do
  grep -q -- "$entry" "$home/.xscreensaver" || fail "from the defaults: no '$entry' in $(cat "$home/.xscreensaver")"
done
grep -q '^programs:' "$home/.xscreensaver" || fail "from the defaults: no programs: resource"
! grep -q '^\*' "$home/.xscreensaver" || fail "from the defaults: app-defaults keys copied"
cp "$home/.xscreensaver" "$work/made"
setup "$fixtures/xscreensaver-app-defaults.txt"
cmp -s "$work/made" "$home/.xscreensaver" || fail "the second run changed the file made from the defaults"

# A missing file without defaults: Zorvan alone, and it says so.
rm "$home/.xscreensaver"
setup "$work/no-such-defaults"
[ "$status" -eq 0 ] || fail "without defaults: exit code $status"
grep -q "zorvan --root alone: XScreenSaver's defaults were not found ($work/no-such-defaults)" "$work/out" ||
  fail "without defaults: it says $(cat "$work/out")"
[ "$(grep -c -- '--root' "$home/.xscreensaver")" -eq 1 ] || fail "without defaults: $(cat "$home/.xscreensaver")"
setup "$work/no-such-defaults"
grep -q "nothing changed" "$work/out" || fail "without defaults, the second run says $(cat "$work/out")"

# A last entry over two lines (its arguments continued): both stay one entry, Zorvan's line
# before it; each run after finds Zorvan and adds nothing.
printf 'programs: \\\n  maze -root \\n\\\n  qix -root -segments 100 \\\n  -solid \\n\\\n\nlock: False\n' \
  >"$home/.xscreensaver"
cp "$home/.xscreensaver" "$work/continued"
for run in 1 2; do
  setup "$work/none"
  [ "$status" -eq 0 ] || fail "a continued last entry, run $run: exit code $status ($(cat "$work/err"))"
done
printf 'programs: \\\n  maze -root \\n\\\n                zorvan --root                   \\n\\\n  qix -root -segments 100 \\\n  -solid \\n\\\n\nlock: False\n' \
  >"$work/continued.expected"
cmp -s "$home/.xscreensaver" "$work/continued.expected" ||
  fail "a continued last entry: the file became $(cat -A "$home/.xscreensaver")"
# A list that would not read back as itself with Zorvan's entry: one line, left as it was.
printf 'programs: \\\n  maze -root \\n\\' >"$home/.xscreensaver"
cp "$home/.xscreensaver" "$work/not-understood"
setup "$work/none"
[ "$status" -eq 2 ] || fail "a list not understood: exit code $status"
[ "$(wc -l <"$work/err")" -eq 1 ] && grep -q "is not one that zorvan can add to: nothing changed" "$work/err" ||
  fail "a list not understood says: $(cat "$work/err")"
cmp -s "$home/.xscreensaver" "$work/not-understood" || fail "a list not understood was changed"

# Failures: one line, exit code 2, nothing written.
HOME= "$zorvan" --xscreensaver-setup >"$work/out" 2>"$work/err"
[ $? -eq 2 ] && grep -q "HOME is not set" "$work/err" || fail "no HOME: $(cat "$work/err")"
"$zorvan" --xscreensaver-setup --headless >"$work/out" 2>"$work/err"
[ $? -eq 2 ] && grep -q "takes nothing more" "$work/err" || fail "with other options: $(cat "$work/err")"
mkdir "$work/home2" "$work/home2/.xscreensaver"
HOME=$work/home2 "$zorvan" --xscreensaver-setup >"$work/out" 2>"$work/err"
[ $? -eq 2 ] && grep -q "cannot read $work/home2/.xscreensaver (Is a directory)" "$work/err" ||
  fail "a folder in its place: $(cat "$work/err")"

# Refused at once, with a line that says why, and left as it was: a FIFO (which a plain open
# would wait on for ever), a read-only file.
mkdir "$work/home3"
mkfifo "$work/home3/.xscreensaver"
HOME=$work/home3 timeout 20 "$zorvan" --xscreensaver-setup >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 2 ] && grep -q "it is a FIFO, not a settings file" "$work/err" ||
  fail "a FIFO in its place: exit code $status: $(cat "$work/err")"
[ -p "$work/home3/.xscreensaver" ] || fail "a FIFO in its place: it is gone"
rm "$work/home3/.xscreensaver"
printf 'programs: qix -root\n' >"$work/home3/.xscreensaver"
chmod 444 "$work/home3/.xscreensaver"
HOME=$work/home3 "$zorvan" --xscreensaver-setup >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 2 ] && grep -q "is read-only (mode 0444): nothing changed" "$work/err" ||
  fail "a read-only file: exit code $status: $(cat "$work/err")"
[ "$(cat "$work/home3/.xscreensaver")" = "programs: qix -root" ] || fail "a read-only file was changed"
[ "$(stat -c %a "$work/home3/.xscreensaver")" = 444 ] || fail "a read-only file: its mode changed"

# The new file reaches the disk before it takes the old one's place, and the rename after.
if command -v strace >/dev/null && strace -o /dev/null true 2>/dev/null; then
  cp "$fixtures/xscreensaver-home.txt" "$home/.xscreensaver"
  # LeakSanitizer cannot run under ptrace: a sanitizer build leaves it out of this one run.
  HOME=$home ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -o "$work/trace" -e trace=fsync,fdatasync,rename,renameat,renameat2 \
    "$zorvan" --xscreensaver-setup >"$work/out" 2>"$work/err"
  [ $? -eq 0 ] || fail "under strace: $(cat "$work/err")"
  order=$(sed -n 's/^\(fsync\|fdatasync\|rename[a-z0-9]*\)(.*/\1/p' "$work/trace" | sed 's/^rename.*/rename/' | tr '\n' ' ')
  [ "$order" = "fsync rename fsync " ] || fail "flushes and rename in the order: $order"
else
  echo "skipped: the order of fsync and rename (strace cannot run here)"
fi

# Run as root on a user's file (people sudo it): the file stays the user's, with its group and
# mode, and a new file in a user's home is the user's; a link that the user could not have
# written is not followed.
if [ "$(id -u)" -eq 0 ] && id nobody >/dev/null 2>&1; then
  user=nobody group=$(id -gn nobody)
  users=$work/users
  mkdir -m 755 "$users" "$users/home"
  chown "$user:$group" "$users/home"
  cp "$fixtures/xscreensaver-home.txt" "$users/home/.xscreensaver"
  chown "$user:$group" "$users/home/.xscreensaver"
  chmod 640 "$users/home/.xscreensaver"
  HOME=$users/home "$zorvan" --xscreensaver-setup >"$work/out" 2>"$work/err"
  [ $? -eq 0 ] || fail "as root on a user's file: $(cat "$work/err")"
  grep -q 'zorvan --root' "$users/home/.xscreensaver" || fail "as root on a user's file: not edited"
  [ "$(stat -c '%U:%G %a' "$users/home/.xscreensaver")" = "$user:$group 640" ] ||
    fail "as root on a user's file: it became $(stat -c '%U:%G %a' "$users/home/.xscreensaver")"
  rm "$users/home/.xscreensaver"
  HOME=$users/home "$zorvan" --xscreensaver-setup >"$work/out" 2>"$work/err"
  [ $? -eq 0 ] && [ "$(stat -c %U "$users/home/.xscreensaver")" = "$user" ] ||
    fail "as root making a user's file: $(cat "$work/err") $(stat -c %U "$users/home/.xscreensaver")"
  # The user's link to root's file: following it would let the user write where they may not.
  rm "$users/home/.xscreensaver"
  printf 'programs: qix -root\n' >"$users/roots"
  chmod 644 "$users/roots"
  ln -s "$users/roots" "$users/home/.xscreensaver"
  chown -h "$user:$group" "$users/home/.xscreensaver"
  HOME=$users/home "$zorvan" --xscreensaver-setup >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" -eq 2 ] && grep -q "is a link to $users/roots, which the link's owner ($user) may not replace" "$work/err" ||
    fail "as root, a user's link to root's file: exit code $status: $(cat "$work/err")"
  [ "$(cat "$users/roots")" = "programs: qix -root" ] && [ "$(stat -c %U "$users/roots")" = root ] ||
    fail "as root, the file that a user's link names was changed"
  # A link to a file of the user's own is followed, and stays a link.
  rm "$users/home/.xscreensaver"
  cp "$fixtures/xscreensaver-home.txt" "$users/home/real"
  chown "$user:$group" "$users/home/real"
  ln -s real "$users/home/.xscreensaver"
  chown -h "$user:$group" "$users/home/.xscreensaver"
  HOME=$users/home "$zorvan" --xscreensaver-setup >"$work/out" 2>"$work/err"
  [ $? -eq 0 ] && [ -L "$users/home/.xscreensaver" ] && grep -q 'zorvan --root' "$users/home/real" &&
    [ "$(stat -c %U "$users/home/real")" = "$user" ] ||
    fail "as root, a user's link to their own file: $(cat "$work/err")"
else
  echo "skipped: the runs as root on a user's file (not root, or no user nobody)"
fi

finish "xscreensaver setup"
