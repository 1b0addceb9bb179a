#!/usr/bin/env bash
# The downloads that scripts/package makes: the Debian package (its control fields, where each
# file lies, the link on the PATH, lintian without errors, the unpacked program run headless) and
# the Windows zip (its folders, both savers checked as built, the read-me with the README's table
# of folders, the licence).
# Usage: package_test.sh PACKAGES_DIR [LINUX_PROGRAM]   (the program's digests are compared)
. "$(dirname "$0")/../support/prologue.sh" packages "$@"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
reference=${2:-}

version=$(sed -n 's/^project(zorvan VERSION \([0-9.]*\) .*/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$version" ] || fail "no version in the top-level CMakeLists.txt"
deb=$packages/zorvan_${version}_amd64.deb
zip=$packages/zorvan-$version-windows.zip

# --- The Debian package --------------------------------------------------------------------
if [ -f "$deb" ]; then
  field() { dpkg-deb -f "$deb" "$1"; }
  check_that "Package is $(field Package)" [ "$(field Package)" = zorvan ]
  check_that "Version is $(field Version), not $version" [ "$(field Version)" = "$version" ]
  check_that "Architecture is $(field Architecture)" [ "$(field Architecture)" = amd64 ]
  check_that "Section is $(field Section)" [ "$(field Section)" = x11 ]
  # Found by dpkg-shlibdeps from what the program links; libc6 with the version it needs.
  depends=$(field Depends | tr ',' '\n' | awk '{print $1}')
  # The dialog font is read from its path: no library names it.
  for library in libc6 libx11-6 libxext6 libwayland-client0 libxkbcommon0 libpng16-16 libfreetype6 \
    libstdc++6 fonts-dejavu-core; do
    check_that "Depends lacks $library: $(field Depends)" grep -qxF "$library" <<<"$depends"
  done
  check_that "Depends names libc6 without a version" grep -qE "(^|, )libc6 \(>= " <<<"$(field Depends)"

  root=$work/root
  dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
  listing=$(cd "$root" && find . -type f | sort)
  expected=$(printf '%s\n' ./usr/libexec/xscreensaver/zorvan \
    ./usr/share/applications/screensavers/zorvan.desktop \
    ./usr/share/applications/zorvan-screen-read.desktop ./usr/share/doc/zorvan/changelog.gz \
    ./usr/share/doc/zorvan/copyright ./usr/share/man/man6/zorvan.6.gz \
    ./usr/share/xscreensaver/config/zorvan.xml | sort)
  check_that "the package holds $listing" [ "$listing" = "$expected" ]
  # On the PATH through a relative link to the hack, which runs as the hack does.
  links=$(cd "$root" && find . -type l | sort)
  check_that "the package's links are $links, not ./usr/bin/zorvan" [ "$links" = ./usr/bin/zorvan ]
  link=$root/usr/bin/zorvan
  check_that "/usr/bin/zorvan points to $(readlink "$link"), not ../libexec/xscreensaver/zorvan" \
    [ "$(readlink "$link")" = ../libexec/xscreensaver/zorvan ]
  check_that "/usr/bin/zorvan does not resolve to the packaged hack" \
    [ "$(readlink -e "$link")" = "$(readlink -e "$root/usr/libexec/xscreensaver/zorvan")" ]
  answer=$("$link" --version 2>&1)
  code=$?
  check_that "zorvan --version through /usr/bin/zorvan ended with $code: $answer" [ "$code" -eq 0 ]
  check_that "zorvan --version through /usr/bin/zorvan printed $answer" [ "$answer" = "zorvan $version" ]

  program=$root/usr/libexec/xscreensaver/zorvan
  check_that "the packaged program is not stripped" \
    [ "$(readelf -S --wide "$program" | grep -c ' \.debug_\| \.symtab ')" -eq 0 ]
  # The unpacked program runs headless, frame for frame as the build's program.
  for arguments in "--time 1766000258 --ticks 60 /s" "--time 1766000005 --ticks 40 --preview 480x270"; do
    # shellcheck disable=SC2086
    digests=$("$program" --headless --digest $arguments 2>&1)
    code=$?
    check_that "the unpacked program ($arguments) ended with $code: $(head -c 200 <<<"$digests")" [ "$code" -eq 0 ]
    ticks=$(sed 's/.*--ticks \([0-9]*\).*/\1/' <<<"$arguments")
    check_that "the unpacked program ($arguments) printed $(grep -c . <<<"$digests") digests" \
      [ "$(grep -cE '^[0-9]+ [0-9a-f]{64}$' <<<"$digests")" -eq "$ticks" ]
    if [ -n "$reference" ]; then
      # shellcheck disable=SC2086
      check_that "the unpacked program's frames ($arguments) differ from $reference's" \
        [ "$digests" = "$("$reference" --headless --digest $arguments 2>&1)" ]
    fi
  done

  page=$root/usr/share/man/man6/zorvan.6.gz
  check_that "the manual page is not gzip data with no name nor time" \
    [ "$(od -An -tx1 -N8 "$page" | tr -d ' ')" = 1f8b080000000000 ]
  check_that "the manual page's header does not name Zorvan $version" \
    grep -q "^\.TH ZORVAN 6 .*\"Zorvan $version\"" <(zcat "$page")
  check_that "the changelog's first entry is not that of $version" \
    grep -q "^zorvan ($version) " <(zcat "$root/usr/share/doc/zorvan/changelog.gz" | head -n 1)
  check_that "the copyright file is not in Debian's format" \
    grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
    "$root/usr/share/doc/zorvan/copyright"
  # Every file under the MIT licence, its text that of LICENSE (a paragraph's blank line is " .").
  copyright=$root/usr/share/doc/zorvan/copyright
  check_that "the copyright file's Files: * is not under License: MIT" \
    grep -qx "License: MIT" <(sed -n '/^Files: \*$/,/^$/p' "$copyright")
  stated=$(sed -n '/^License: MIT$/,/^$/p' "$copyright" | sed -n '/^ /{s/^ //; s/^\.$//; p}')
  check_that "the copyright file's MIT text is not that of LICENSE" \
    [ "$stated" = "$(sed -n '/^Permission/,$p' "$source_dir/LICENSE")" ]

  # The desktop entry as Debian's own hacks have theirs.
  desktop=$root/usr/share/applications/screensavers/zorvan.desktop
  for line in "[Desktop Entry]" "Name=Zorvan" "Exec=/usr/libexec/xscreensaver/zorvan --root" \
    "TryExec=/usr/libexec/xscreensaver/zorvan" "Type=Application" "Categories=Screensaver;" \
    "Terminal=false" "StartupNotify=false"; do
    check_that "the desktop entry lacks the line $line" grep -qxF "$line" "$desktop"
  done
  check_that "the desktop entry has no Comment" grep -q '^Comment=..' "$desktop"
  if command -v desktop-file-validate >/dev/null; then
    verdict=$(desktop-file-validate "$desktop" 2>&1)
    code=$?
    check_that "desktop-file-validate: $verdict" [ "$code" -eq 0 ]
  fi

  # KWin's grant of the screen to the installed program, by its absolute path, shown in no menu.
  grant=$root/usr/share/applications/zorvan-screen-read.desktop
  for line in "[Desktop Entry]" "Type=Application" "NoDisplay=true" \
    "Exec=/usr/libexec/xscreensaver/zorvan" \
    "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2"; do
    check_that "the grant's desktop entry lacks the line $line" grep -qxF "$line" "$grant"
  done
  if command -v desktop-file-validate >/dev/null; then
    verdict=$(desktop-file-validate "$grant" 2>&1)
    code=$?
    check_that "desktop-file-validate of the grant: $verdict" [ "$code" -eq 0 ]
  fi

  # lintian: no errors (the remaining tags are listed in its output).
  if command -v lintian >/dev/null; then
    tags=$(lintian --pedantic "$deb" 2>&1 | grep -v 'running with root privileges')
    check_that "lintian ended with an error: $tags" lintian "$deb" >/dev/null 2>&1
    check_that "lintian reports errors: $tags" [ "$(grep -c '^E: ' <<<"$tags")" -eq 0 ]
    [ -z "$tags" ] || echo "lintian: $tags"
  else
    fail "lintian is not installed (scripts/setup installs it)"
  fi
else
  fail "no $deb"
fi

# --- The Windows zip -----------------------------------------------------------------------
if [ -f "$zip" ]; then
  name=zorvan-$version-windows
  entries=$(unzip -Z1 "$zip" | grep -v '/$' | sort)
  expected=$(printf '%s\n' "$name/32-bit/zorvan.scr" "$name/64-bit/zorvan.scr" "$name/README.txt" \
    "$name/LICENSE.txt" | sort)
  check_that "the zip holds $entries" [ "$entries" = "$expected" ]
  unzip -q "$zip" -d "$work/zip" || fail "unzip failed"
  # Each saver in its folder, checked as the build's savers are (the folder names the build).
  mkdir -p "$work/check/win32" "$work/check/win64"
  cp "$work/zip/$name/32-bit/zorvan.scr" "$work/check/win32/" 2>/dev/null
  cp "$work/zip/$name/64-bit/zorvan.scr" "$work/check/win64/" 2>/dev/null
  /usr/bin/python3 "$source_dir/tests/windows/check_pe.py" "$work/check/win32/zorvan.scr" \
    "$work/check/win64/zorvan.scr" >"$work/pe.log" 2>&1
  code=$?
  check_that "the zip's savers fail tests/windows/check_pe.py: $(tail -n 30 "$work/pe.log")" [ "$code" -eq 0 ]

  licence=$work/zip/$name/LICENSE.txt
  check_that "LICENSE.txt has lines without Windows' line end" [ "$(grep -c $'\r$' "$licence")" -eq "$(wc -l <"$licence")" ]
  check_that "LICENSE.txt is not the source's LICENSE" [ "$(tr -d '\r' <"$licence")" = "$(cat "$source_dir/LICENSE")" ]

  readme=$work/zip/$name/README.txt
  check_that "README.txt has lines without Windows' line end" [ "$(grep -c $'\r$' "$readme")" -eq "$(wc -l <"$readme")" ]
  text=$(tr -d '\r' <"$readme")
  check_that "README.txt does not name version $version" grep -q "^Zorvan $version," <<<"$text"
  check_that "README.txt holds an unreplaced @VERSION@" [ "$(grep -c @VERSION@ <<<"$text")" -eq 0 ]
  for heading in Installing Removing; do
    check_that "README.txt has no section $heading" grep -qx "$heading" <<<"$text"
  done
  # Every row of the README's table of folders, with the zip's folder for the file.
  rows=$(sed -n '/^| Windows | file | folder |$/,/^$/p' "$source_dir/README.md" | grep '^| ' | tail -n +3)
  check_that "the README has no table of folders" [ -n "$rows" ]
  while IFS='|' read -r _ windows file folder _; do
    windows=$(sed 's/^ *//; s/ *$//' <<<"$windows")
    folder=$(sed 's/^ *`//; s/` *$//' <<<"$folder")
    bits=$(sed -n 's/.*win\(32\|64\).*/\1/p' <<<"$file")
    check_that "README.txt lacks the row: $windows, $bits-bit\\zorvan.scr, $folder" \
      grep -qF "$windows" <(grep -F "$bits-bit\\zorvan.scr" <<<"$text" | grep -F "$folder")
  done <<<"$rows"
else
  fail "no $zip"
fi

finish "packages"
