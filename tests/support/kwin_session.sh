# KWin in its virtual mode for the shell tests, sourced after prologue.sh. Every KWin runs in a
# D-Bus session of its own, with a runtime, config, data and home folder of its own under $work;
# all that a test starts (KWin, its session and bus daemon, the tools) is ended at exit, even on
# failure.
#   kwin_start NAME WIDTH HEIGHT [OUTPUTS]  starts it; sets kwin_folder (run/, data/...),
#       kwin_env (the environment words that reach it: WAYLAND_DISPLAY, bus, XDG_*), kwin_pid
#   kwin_stop                               ends the last one started and waits for it
#   kwin_grant PROGRAM INTERFACES_LINE      a desktop entry in its data folder granting PROGRAM
#   wait_until SECONDS COMMAND...           polls COMMAND until it succeeds; false on time-out
#   track PID                               a process ended at exit
# The copy of kwin_wayland: the installed one carries a file capability that a container cannot
# grant, and a copy drops it.
#
# With kwin_tree=DIR set before this is sourced, KWin is the one of the Debian tree DIR
# (tests/support/debian_tree.sh): it runs chrooted there, in a mount namespace of its own that
# lends it /proc, /sys and /dev for as long as it lives; its folders are under DIR/tmp, and
# kwin_env gives their paths (and its bus's) as seen from here.

tracked=""
track() { tracked="$tracked $1"; }
end_tracked() {
  local pid
  for pid in $tracked; do kill -TERM "$pid" 2>/dev/null; done
  for pid in $tracked; do
    local tries=0
    while kill -0 "$pid" 2>/dev/null && [ "$tries" -lt 100 ]; do
      sleep 0.05
      tries=$((tries + 1))
    done
    kill -KILL "$pid" 2>/dev/null
  done
  wait 2>/dev/null
}
kwin_tree=${kwin_tree:-}
kwin_base=$work
if [ -n "$kwin_tree" ]; then
  kwin_base=$(mktemp -d "$kwin_tree/tmp/zorvan-kwin-XXXXXX")
fi
trap 'end_tracked; rm -rf "$work"; [ "$kwin_base" = "$work" ] || rm -rf "$kwin_base"' EXIT

wait_until() {
  local seconds=$1 tries=0
  shift
  while ! "$@"; do
    tries=$((tries + 1))
    [ "$tries" -ge $((seconds * 20)) ] && return 1
    sleep 0.05
  done
}

# A path under the tree as KWin sees it.
kwin_inside() { echo "${1#"$kwin_tree"}"; }

kwin_program=$kwin_base/bin/kwin_wayland
mkdir -p "$kwin_base/bin"
cp "$kwin_tree/usr/bin/kwin_wayland" "$kwin_program" || {
  echo "no kwin_wayland in ${kwin_tree:-/} (Debian: kwin-wayland)"
  exit 1
}

kwin_grant() {
  local program=$1 line=$2 name
  name=$(basename "$program")
  # Written aside and moved into place: KWin notices new entries, not ones rewritten in place.
  mkdir -p "$kwin_folder/data/applications"
  printf '[Desktop Entry]\nType=Application\nName=%s\nNoDisplay=true\nExec=%s\n%s\n' \
    "$name" "$program" "$line" >"$kwin_folder/$name.desktop"
  mv "$kwin_folder/$name.desktop" "$kwin_folder/data/applications/$name.desktop"
}

kwin_ready() {
  [ -S "$kwin_folder/run/$kwin_socket" ] && [ -s "$kwin_folder/bus" ] &&
    env $kwin_env dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
      org.freedesktop.DBus.NameHasOwner string:org.kde.KWin 2>/dev/null | grep -q 'boolean true'
}

kwin_start() {
  local name=$1 width=$2 height=$3 outputs=${4:-1}
  kwin_folder=$kwin_base/$name
  kwin_socket=wayland-$name
  mkdir -p "$kwin_folder/run" "$kwin_folder/config" "$kwin_folder/data/applications" \
    "$kwin_folder/home"
  chmod 700 "$kwin_folder/run"
  local inside
  inside=$(kwin_inside "$kwin_folder")
  local session=(dbus-run-session -- sh -c 'echo "$DBUS_SESSION_BUS_ADDRESS" >"$0/bus.new" &&
      mv "$0/bus.new" "$0/bus" && echo $$ >"$0/kwin.pid" && exec "$@"' "$inside"
    "$(kwin_inside "$kwin_program")" --virtual --width "$width" --height "$height"
    --output-count "$outputs" --socket "$kwin_socket" --no-lockscreen)
  if [ -n "$kwin_tree" ]; then
    session=(unshare --mount --propagation private sh -c '
      for folder in proc sys dev; do mount --rbind "/$folder" "$0/$folder" || exit 125; done
      exec chroot "$0" "$@"' "$kwin_tree" "${session[@]}")
  fi
  (
    unset WAYLAND_DISPLAY DISPLAY DBUS_SESSION_BUS_ADDRESS
    export XDG_RUNTIME_DIR=$inside/run XDG_CONFIG_HOME=$inside/config \
      XDG_DATA_HOME=$inside/data HOME=$inside/home
    exec "${session[@]}"
  ) >"$kwin_folder/kwin.log" 2>&1 &
  local session=$!
  track "$session"
  wait_until 30 test -s "$kwin_folder/kwin.pid" || return 1
  kwin_pid=$(cat "$kwin_folder/kwin.pid")
  track "$kwin_pid"
  wait_until 30 test -s "$kwin_folder/bus" || return 1
  # A bus socket that is a file in the tree is reached through the tree from here.
  local bus
  bus=$(sed "s#unix:path=/#unix:path=$kwin_tree/#" "$kwin_folder/bus")
  kwin_env="XDG_RUNTIME_DIR=$kwin_folder/run WAYLAND_DISPLAY=$kwin_socket
    DBUS_SESSION_BUS_ADDRESS=$bus XDG_DATA_HOME=$kwin_folder/data
    HOME=$kwin_folder/home"
  wait_until 60 kwin_ready || return 1
  # The session's bus daemon too: dbus-run-session ends it only when KWin ends first.
  local daemon
  daemon=$(env $kwin_env dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.DBus |
    awk '/uint32/ { print $2 }')
  [ -n "$daemon" ] && track "$daemon"
  return 0
}

kwin_stop() {
  kill -TERM "$kwin_pid" 2>/dev/null
  wait_until 30 sh -c "! kill -0 $kwin_pid 2>/dev/null"
}
