#!/bin/bash
# tests/support/debian_tree.sh with a stand-in mmdebstrap: a suite the registry cannot serve is
# skipped (77) with the registry's reason and leaves no tree, any other failure fails; the
# stand-in inherits none of the script's descriptors; a tree is made once and reused
# until it is a day old; a tree holding a live bind mount is deleted only after the mount is
# gone, and nothing is deleted through the mount.
#   debian_tree_test.sh BUILD
. "$(dirname "$0")/prologue.sh" build "$@"
script=$(cd "$(dirname "$0")" && pwd)/debian_tree.sh
[ "$(id -u)" -eq 0 ] || {
  echo "SKIPPED: making and mounting trees needs root"
  exit 77
}

# The stand-in: its target is the second argument from the end; $work/answer says how it ends.
mkdir -p "$work/bin"
cat >"$work/bin/mmdebstrap" <<'EOF'
#!/bin/sh
eval "target=\${$(($# - 1))}"
echo run >>"$WORK/runs"
mkdir -p "$target/dev" "$target/tmp"
# The script's lock is on 9; the test gives it 12 too.
for fd in 9 12; do
  [ -e "/proc/$$/fd/$fd" ] && echo "descriptor $fd inherited" >>"$WORK/inherited"
done
case "$(cat "$WORK/answer")" in
fail)
  echo "E: Failed to fetch http://archive.invalid/dists/sid/InRelease  Could not resolve host" >&2
  exit 1 ;;
break)
  echo "E: Sub-process cat >&11 returned an error code (2)" >&2
  exit 1 ;;
esac
echo made >"$target/made"
EOF
chmod +x "$work/bin/mmdebstrap"
export WORK=$work PATH=$work/bin:$PATH
trees=$work/trees
runs() { [ -f "$work/runs" ] && wc -l <"$work/runs" || echo 0; }

echo fail >"$work/answer"
output=$("$script" make "$trees" sid)
code=$?
check_that "an unserved suite is skipped (was $code)" [ "$code" -eq 77 ]
check_that "the skip says why" grep -q "SKIPPED: the registry cannot serve Debian sid.*Could not resolve" <<<"$output"
check_that "the reason is kept for the tests" grep -q "Could not resolve" "$trees/sid.unavailable"
check_that "no tree is left" [ ! -e "$trees/sid" ] && [ ! -e "$trees/sid.new" ]

echo break >"$work/answer"
"$script" make "$trees" sid >/dev/null 2>&1
code=$?
check_that "a failure with the registry reachable fails, not skipped (was $code)" [ "$code" -eq 1 ]
check_that "and leaves no tree" [ ! -e "$trees/sid" ] && [ ! -e "$trees/sid.new" ]

echo succeed >"$work/answer"
rm -f "$work/inherited"
"$script" make "$trees" sid >/dev/null 12>/dev/null 3>/dev/null
code=$?
check_that "mmdebstrap is given none of the descriptors: $(cat "$work/inherited" 2>/dev/null)" [ ! -e "$work/inherited" ]
check_that "a served suite is made (was $code)" [ "$code" -eq 0 ] && [ -f "$trees/sid/made" ]
check_that "its stamp is there" [ -f "$trees/sid/.zorvan-tree" ]
check_that "the old reason is gone" [ ! -e "$trees/sid.unavailable" ]
"$script" make "$trees" sid >/dev/null
check_that "a ready tree is used again, not made again ($(runs) runs)" [ "$(runs)" -eq 3 ]
touch -d '2 days ago' "$trees/sid/.zorvan-tree"
"$script" make "$trees" sid >/dev/null
check_that "a tree of two days ago is made again ($(runs) runs)" [ "$(runs)" -eq 4 ]

# A live bind mount in the tree, as a compositor's would be if its namespace leaked here.
mkdir -p "$work/kept"
echo precious >"$work/kept/file"
if mount --bind "$work/kept" "$trees/sid/dev"; then
  "$script" remove "$trees" sid
  code=$?
  check_that "the tree with a mount is removed (was $code)" [ "$code" -eq 0 ] && [ ! -e "$trees/sid" ]
  check_that "nothing was deleted through the mount" grep -q precious "$work/kept/file"
  check_that "no mount is left under the trees" sh -c "! grep -q ' $trees/' /proc/self/mountinfo"
  umount -l "$trees/sid/dev" 2>/dev/null
else
  fail "cannot bind-mount into the tree"
fi

finish debian_tree
