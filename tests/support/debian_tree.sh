#!/usr/bin/env bash
# Makes the Debian tree of a newer suite that the Wayland tests run a newer compositor in, once
# for every test and both builds that need it: a ctest fixture, guarded by a lock.
#
#   debian_tree.sh make ROOT TREE    makes ROOT/TREE unless a tree of the last day is there;
#                                    exit 0 when it is ready, 77 (skipped) when the registry
#                                    cannot serve its suite, the reason in ROOT/TREE.unavailable
#   debian_tree.sh remove ROOT TREE  deletes the tree, after unmounting anything under it
# TREE: trixie or sid (the wlroots compositors and their tools), trixie-kwin or sid-kwin (KWin).
#
# The compositors mount /proc, /sys, /dev and /dev/shm into a tree in a mount namespace of their
# own (tests/support/wayland_test_support.cpp), which ends with them; a mount seen here under a
# tree is unmounted all the same before the tree is deleted, and a tree that still holds one is
# never deleted.
set -uo pipefail

usage() {
  echo "usage: $0 make|remove ROOT trixie|sid|trixie-kwin|sid-kwin" >&2
  exit 2
}
[ $# -eq 3 ] || usage
action=$1 root=$2 name=$3
# What each tree holds: the compositors and the tools the tests use inside them.
case "$name" in
trixie) packages=sway,swaylock,grim,swaybg,wtype,wlr-randr ;;
sid) packages=sway,labwc,wayfire,grim,swaybg,wtype,swaylock,wlr-randr ;;
trixie-kwin | sid-kwin) packages=kwin-wayland,dbus,dbus-user-session ;;
*) usage ;;
esac
suite=${name%-kwin}

tree=$root/$name
stamp=$tree/.zorvan-tree
unavailable=$root/$name.unavailable
max_age_minutes=$((24 * 60))

# The mount points at or under $1, deepest first (mountinfo escapes spaces as \040).
mounts_under() {
  local base
  base=$(realpath -m "$1")
  awk -v base="$base" '{ gsub(/\\040/, " ", $5); if ($5 == base || index($5, base "/") == 1) print $5 }' \
    /proc/self/mountinfo | sort -r
}

# Unmounts everything under $1 and deletes it; refuses while a mount stays.
remove_tree() {
  local folder=$1 point
  [ -e "$folder" ] || return 0
  for _ in 1 2 3 4 5; do
    [ -z "$(mounts_under "$folder")" ] && break
    while IFS= read -r point; do umount -l "$point" 2>/dev/null; done < <(mounts_under "$folder")
  done
  if [ -n "$(mounts_under "$folder")" ]; then
    echo "$folder still holds mounts; not deleted:" >&2
    mounts_under "$folder" >&2
    return 1
  fi
  rm -rf --one-file-system "$folder"
}

# The mirror that apt already uses here.
mirror() {
  local uri
  uri=$(sed -n 's/^URIs:[[:space:]]*//p' /etc/apt/sources.list.d/*.sources 2>/dev/null |
    awk '{ print $1 }' | grep -v -- '-security' | head -n 1)
  [ -n "$uri" ] || uri=$(awk '$1 == "deb" && $2 !~ /^\[/ { print $2; exit }' /etc/apt/sources.list 2>/dev/null)
  echo "$uri"
}

# Runs the command without the descriptors that this script was given past 2 (ctest's, the
# lock's): mmdebstrap hands the next free descriptor to scripts that /bin/sh runs, and dash
# refuses a descriptor of two digits ("Bad fd number").
without_inherited_descriptors() {
  local fd closing=""
  for fd in /proc/self/fd/*; do
    fd=${fd##*/}
    [ "$fd" -gt 2 ] && closing+=" $fd>&-"
  done
  eval "\"\$@\"$closing"
}

# Whether mmdebstrap's log $1 says that the registry could not be reached or lacks the suite.
registry_failed() {
  grep -qE "Could not resolve|Failed to fetch|Unable to fetch|Temporary failure resolving|Connection (failed|refused|timed out)|Release' does not have a Release file|404 +Not Found" "$1"
}

make_tree() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "making a Debian tree needs root (mmdebstrap in root mode, chroot)" >"$unavailable"
    return 77
  fi
  if ! command -v mmdebstrap >/dev/null; then
    echo "no mmdebstrap (scripts/packages/wayland.list)" >"$unavailable"
    return 77
  fi
  if [ -f "$stamp" ] && [ -z "$(find "$stamp" -mmin +"$max_age_minutes")" ]; then
    echo "$tree: ready, made $(cat "$stamp")"
    return 0
  fi
  remove_tree "$tree" || return 1
  remove_tree "$tree.new" || return 1
  rm -f "$unavailable"
  local source begun=$SECONDS log=$root/$name.log
  source=$(mirror)
  if [ -z "$source" ]; then
    echo "no Debian mirror in /etc/apt/sources.list.d/*.sources nor /etc/apt/sources.list" >"$unavailable"
    return 77
  fi
  echo "making $tree ($suite: $packages)"
  if ! without_inherited_descriptors mmdebstrap --variant=apt --mode=root \
    --aptopt='Acquire::Check-Valid-Until "false"' \
    --dpkgopt='path-exclude=/usr/share/doc/*' --dpkgopt='path-exclude=/usr/share/man/*' \
    --dpkgopt='path-exclude=/usr/share/locale/*' \
    --include="$packages" "$suite" "$tree.new" "$source" >"$log" 2>&1; then
    if ! registry_failed "$log"; then
      echo "making $tree failed, with the registry reachable:" >&2
      tail -n 20 "$log" >&2
      remove_tree "$tree.new"
      return 1
    fi
    {
      echo -n "the registry cannot serve Debian $suite with $packages: "
      grep -E '^(E:|W:)' "$log" | tail -n 3 | tr '\n' ' '
      echo
    } >"$unavailable"
    tail -n 20 "$log"
    remove_tree "$tree.new"
    return 77
  fi
  date -u '+%Y-%m-%d %H:%M UTC' >"$tree.new/.zorvan-tree"
  mv "$tree.new" "$tree"
  echo "$tree: made in $((SECONDS - begun)) s"
}

mkdir -p "$root" || exit 1
exec 9>"$root/$name.lock"
flock 9
case "$action" in
make)
  make_tree
  code=$?
  [ "$code" -eq 77 ] && echo "SKIPPED: $(cat "$unavailable")"
  exit "$code"
  ;;
remove) remove_tree "$tree" && rm -f "$unavailable" ;;
*) usage ;;
esac
