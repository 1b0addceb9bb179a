#!/usr/bin/env bash
# `cmake --install` with the prefix /usr puts the program where XScreenSaver looks for hacks on
# Debian, stripped, with a link to it on the PATH, its XML entry for the settings dialog, the
# manual page zorvan(6) compressed, a desktop entry, the copyright and the changelog.
# Usage: install_test.sh BUILD_DIR
. "$(dirname "$0")/../../support/prologue.sh" build "$@"

root=$work/root

cmake --install "$build" --prefix "$root/usr" >/dev/null || fail "cmake --install failed"
program=$root/usr/libexec/xscreensaver/zorvan
[ -x "$program" ] || fail "no program at /usr/libexec/xscreensaver/zorvan"
[ -x "$program" ] && { "$program" --help | grep -q -- "-window-id" || fail "the installed program's usage does not name -window-id"; }
# Installed stripped, unless the build is one for debugging; the build's own program keeps its
# symbols either way.
debug_sections() { readelf -S --wide "$1" | grep -c ' \.debug_\| \.symtab '; }
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
if [ -x "$program" ]; then
  if [ "$build_type" = Debug ]; then
    [ "$(debug_sections "$program")" -gt 0 ] || fail "a debugging build installed its program stripped"
  else
    [ "$(debug_sections "$program")" -eq 0 ] || fail "the installed program is not stripped ($build_type build)"
  fi
fi
[ "$(debug_sections "$build/zorvan")" -gt 0 ] || fail "the program in the build folder lost its symbols"
# On the PATH as well: /usr/bin/zorvan, a relative link to the hack, which runs as the hack does.
link=$root/usr/bin/zorvan
if [ -L "$link" ]; then
  [ "$(readlink -e "$link")" = "$(readlink -e "$program")" ] ||
    fail "/usr/bin/zorvan points to $(readlink "$link"), not to the hack"
  case $(readlink "$link") in /*) fail "/usr/bin/zorvan is an absolute link: $(readlink "$link")" ;; esac
  "$link" --help 2>&1 | grep -q -- "-window-id" || fail "zorvan --help through /usr/bin/zorvan does not name -window-id"
else
  fail "no link /usr/bin/zorvan"
fi

xml=$root/usr/share/xscreensaver/config/zorvan.xml
if [ -f "$xml" ]; then
  python3 - "$xml" <<'PY' || fail "zorvan.xml is not the entry of a screensaver named zorvan with a --root command"
import sys, xml.dom.minidom
document = xml.dom.minidom.parse(sys.argv[1]).documentElement
assert document.tagName == "screensaver" and document.getAttribute("name") == "zorvan"
assert [c.getAttribute("arg") for c in document.getElementsByTagName("command")] == ["--root"]
assert document.getElementsByTagName("_description")
PY
  python3 - "$xml" <<'PY' || fail "zorvan.xml has no frame-rate check box giving --fps, or no credit line ending its description"
import sys, xml.dom.minidom
document = xml.dom.minidom.parse(sys.argv[1]).documentElement
boxes = [b for b in document.getElementsByTagName("boolean") if b.getAttribute("id") == "showfps"]
assert len(boxes) == 1 and boxes[0].getAttribute("arg-set") == "--fps"
text = "".join(n.data for n in document.getElementsByTagName("_description")[0].childNodes)
assert text.strip().splitlines()[-1].startswith("Written by ")
PY
  # The settings dialog offers XScreenSaver's image settings (desktop, image folder) for Zorvan.
  python3 - "$xml" <<'PY' || fail "zorvan.xml has no <xscreensaver-image />"
import sys, xml.dom.minidom
document = xml.dom.minidom.parse(sys.argv[1]).documentElement
assert len(document.getElementsByTagName("xscreensaver-image")) == 1
PY
else
  fail "no /usr/share/xscreensaver/config/zorvan.xml"
fi
page=$root/usr/share/man/man6/zorvan.6.gz
if [ -f "$page" ]; then
  zcat "$page" >"$work/zorvan.6" || fail "zorvan.6.gz is not gzip data"
  grep -q '^\.TH ZORVAN 6' "$work/zorvan.6" || fail "zorvan.6 has no .TH ZORVAN 6 header"
  for form in '/s' '/p' '/c' '\\-root' '\\-window\\-id' '\\-\\-headless' '\\-\\-time' '\\-fps' \
    '\\-display' '\\-sync' '\\-help' '\\-version'; do
    grep -q -- "$form" "$work/zorvan.6" || fail "zorvan.6 does not give $form"
  done
  # The sections that Debian's hacks' pages have, each naming what it must.
  section() { sed -n "/^\.SH \"\{0,1\}$1\"\{0,1\}\$/,/^\.SH /p" "$work/zorvan.6"; }
  for entry in "ENVIRONMENT:DISPLAY" "ENVIRONMENT:XSCREENSAVER_WINDOW" "ENVIRONMENT:HOME" \
    "SEE ALSO:xscreensaver (1)" "SEE ALSO:xscreensaver\\-settings (1)" "COPYRIGHT:MIT"; do
    name=${entry%%:*}
    section "$name" | grep -qF -- "${entry#*:}" || fail "zorvan.6's section $name does not name ${entry#*:}"
  done
else
  fail "no /usr/share/man/man6/zorvan.6.gz"
fi
# The desktop entry and the documents that Debian's hacks have too.
for file in share/applications/screensavers/zorvan.desktop share/doc/zorvan/copyright \
  share/doc/zorvan/changelog.gz; do
  [ -f "$root/usr/$file" ] || fail "no /usr/$file"
done
# KWin's grant of the screen names the installed program by its absolute path.
grant=$root/usr/share/applications/zorvan-screen-read.desktop
check_that "the grant's entry names the installed program" \
  grep -qxF "Exec=/usr/libexec/xscreensaver/zorvan" "$grant"
check_that "the grant's entry grants the screenshot service" \
  grep -qxF "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2" "$grant"
check_that "the grant's entry is in no menu" grep -qxF "NoDisplay=true" "$grant"

finish "install"
