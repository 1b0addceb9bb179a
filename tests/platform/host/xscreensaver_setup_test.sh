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

# Failures: one line, exit code 2, nothing written.
HOME= "$zorvan" --xscreensaver-setup >"$work/out" 2>"$work/err"
[ $? -eq 2 ] && grep -q "HOME is not set" "$work/err" || fail "no HOME: $(cat "$work/err")"
"$zorvan" --xscreensaver-setup --headless >"$work/out" 2>"$work/err"
[ $? -eq 2 ] && grep -q "takes nothing more" "$work/err" || fail "with other options: $(cat "$work/err")"
mkdir "$work/home2" "$work/home2/.xscreensaver"
HOME=$work/home2 "$zorvan" --xscreensaver-setup >"$work/out" 2>"$work/err"
[ $? -eq 2 ] && grep -q "cannot read $work/home2/.xscreensaver (Is a directory)" "$work/err" ||
  fail "a folder in its place: $(cat "$work/err")"

finish "xscreensaver setup"
