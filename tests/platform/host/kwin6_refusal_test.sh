#!/bin/bash
# The saver under KWin 6 (Plasma 6) of a newer Debian suite, in KWin's virtual mode: KWin composes
# there with QPainter only (its OpenGL needs a DRM render node, which this machine lacks), and so
# offers no screenshot of the screen (6.3) or cancels it (6.7). The saver is refused with one line
# that names KWin's screenshot service, exit code 2, and maps no surface.
#   kwin6_refusal_test.sh ZORVAN TREES TREE   (TREE: trixie-kwin or sid-kwin under the folder TREES,
#                                              made by tests/support/debian_tree.sh)
. "$(dirname "$0")/../../support/prologue.sh" program "$@"
trees=${2:?the folder of the Debian trees}
name=${3:?the tree: trixie-kwin or sid-kwin}
skipped=77

if [ ! -f "$trees/$name/.zorvan-tree" ]; then
  "$(dirname "$0")/../../support/debian_tree.sh" make "$trees" "$name"
  case $? in
  0) ;;
  "$skipped") exit "$skipped" ;;
  *)
    fail "the Debian tree $name could not be made"
    finish kwin6_refusal
    ;;
  esac
fi
kwin_tree=$(cd "$trees/$name" && pwd)
. "$(dirname "$0")/../../support/kwin_session.sh"

# The permission check off: the refusal is KWin's compositing, not a missing grant (a grant
# names a path that would have to exist inside the tree).
KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 kwin_start refusal 320 240 || {
  cat "$kwin_folder/kwin.log"
  fail "KWin did not start in $name"
  finish kwin6_refusal
}
information=$(env $kwin_env dbus-send --session --print-reply --dest=org.kde.KWin /KWin \
  org.kde.KWin.supportInformation 2>&1)
version=$(echo "$information" | sed -n 's/^KWin version: *//p' | head -n 1)
echo "KWin $version in $name"
check_that "KWin 6 runs in $name (was \"$version\")" [ "${version%%.*}" = 6 ]
check_that "KWin composes with QPainter (else the frame tests belong here)" \
  grep -q "Compositing Type: QPainter" <<<"$information"

env $kwin_env "$zorvan" --time 1000 /s >"$work/refused.out" 2>&1
code=$?
cat "$work/refused.out"
check_that "refused with exit code 2 (was $code)" [ "$code" -eq 2 ]
check_that "the refusal is one line" [ "$(grep -c . "$work/refused.out")" -eq 1 ]
check_that "the line names KWin's screenshot service" \
  grep -q "KWin.*org\.kde\.KWin\.ScreenShot2" "$work/refused.out"

# Refused before it shows anything: no layer surface in its protocol log.
env $kwin_env WAYLAND_DEBUG=1 "$zorvan" --time 1000 /s >"$work/protocol.log" 2>&1
check_that "no surface before the refusal" [ "$(grep -c 'get_layer_surface(' "$work/protocol.log")" -eq 0 ]
check_that "it connected to KWin" grep -q 'wl_registry' "$work/protocol.log"

finish kwin6_refusal
