#!/usr/bin/env bash
# The figures of presenting, in one run, each host beside the others and the old build beside the
# new one (ZORVAN_BASE):
#  1. CPU per presented frame of /s (the saver's and the display server's together, and each),
#     over one frame's memcpy measured in the same run, on X11 (Xvfb), sway and KWin at 1920x1080
#     and 3840x2160, a screen of detail, the pinned --time values; then the means over the times
#     and Wayland over X11 (goal: at most 1.00).
#  2. Peak RSS of /s at 3840x2160 and 7680x4320 on X11, sway and the headless host, in MB and in
#     frames of the screen's size (W*H*4 bytes).
#  3. -fps: the CPU per frame with it over the same run without it, on black and on detail, at
#     1920x1080 and 3840x2160, for -root and /s on X11 and /s on sway (goal: at most 1.10).
#  4. Start-up at 3840x2160: from the start of /s to its first frame, seen from outside (X11: the
#     server's first damage to the saver's window; Wayland: the protocol log's first commit of a
#     buffer, then the frame callback that says it was drawn), on X11, sway 1.7, sway 1.12 from a
#     Debian sid tree and KWin, beside the capture alone of the same screen (X11: one XGetImage of
#     the root; sway: grim; KWin: its ScreenShot2 call): the median of several starts.
# A host that cannot run here is skipped with the reason. sway and KWin run as the tests run them
# (software rendering, no input device; as root, sway as the user nobody).
# Usage: bench/present_table.sh [SECONDS]   (4 s of each CPU measurement, after 1 s of start-up)
#   ZORVAN=PROGRAM         the program measured (build/linux/zorvan)
#   ZORVAN_BASE=PROGRAM    the older build beside it, e.g. one built from an earlier commit; without
#                          it only the new build is measured
#   ZORVAN_PARTS="cpu memory fps startup"  the parts to run (all)
#   ZORVAN_HOSTS="x11 sway kwin"           the display hosts of parts 1 and 4 (all)
#   ZORVAN_TIMES="1000 1766000258 1766003600"  the --time values of part 1
#   ZORVAN_STARTS=5        starts of each program in part 4
#   ZORVAN_SID_TREE=DIR    the sid tree of sway 1.12 (build/debian-trees/sid, made by
#                          `ctest --test-dir build/linux -R debian_tree.sid`)
# With defaults it takes about 10 minutes; ZORVAN_PARTS, ZORVAN_HOSTS, one --time and fewer
# SECONDS make it shorter.
set -uo pipefail
cd "$(dirname "$0")/.."
. bench/xvfb.sh
seconds=${1:-4}
program=$(readlink -f "${ZORVAN:-build/linux/zorvan}")
base=${ZORVAN_BASE:-}
[ -z "$base" ] || base=$(readlink -f "$base")
parts=${ZORVAN_PARTS:-cpu memory fps startup}
hosts=${ZORVAN_HOSTS:-x11 sway kwin}
times=${ZORVAN_TIMES:-1000 1766000258 1766003600}
starts=${ZORVAN_STARTS:-5}
sid_tree=$(readlink -f "${ZORVAN_SID_TREE:-build/debian-trees/sid}")
tools=build/linux
frame_copy=$tools/bench/zorvan_frame_copy
first_frame=$tools/bench/zorvan_first_frame
root_read=$tools/bench/zorvan_root_read
paint_root=$tools/tools/zorvan_paint_root
detail_picture=$tools/tools/zorvan_detail_picture
kwin_tools=$tools/tests/support/kwin
for tool in "$program" "$frame_copy" "$first_frame" "$root_read" "$paint_root" "$detail_picture"; do
  [ -x "$tool" ] || { echo "build first: cmake --build build/linux (no $tool)" >&2; exit 2; }
done
[ -z "$base" ] || [ -x "$base" ] || { echo "ZORVAN_BASE is not a program: $base" >&2; exit 2; }
for tool in Xvfb sway swaybg grim; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/setup)" >&2; exit 2; }
done
wants() { case " $1 " in *" $2 "*) return 0 ;; *) return 1 ;; esac; }
programs=(new)
[ -z "$base" ] || programs+=(old)
program_of() { if [ "$1" = new ]; then echo "$program"; else echo "$base"; fi; }
began=$(date +%s)

work=$(mktemp -d "${TMPDIR:-/tmp}/zorvan-present-XXXXXX")
server= compositor= background= runtime= tree_used=
# Ends process $1 (a child of ours) with SIGTERM, and with SIGKILL when it is still there 3 s
# later (sway 1.12 in its tree may not end on SIGTERM alone).
stop_pid() {
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null
  kill -CONT "$1" 2>/dev/null
  for _ in $(seq 300); do kill -0 "$1" 2>/dev/null || break; sleep 0.01; done
  kill -KILL "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}
stop_x11() { stop_pid "$server"; server=; }
stop_sway() {
  stop_pid "$background"
  stop_pid "$compositor"
  background= compositor=
  [ -z "$runtime" ] || rm -rf "$runtime"
  runtime=
}
# KWin's session (tests/support/kwin_session.sh), where KWin is installed: it ends what it started
# at exit, and removes $work.
kwin_here=
if wants "$hosts" kwin && command -v kwin_wayland >/dev/null && [ -x "$kwin_tools/kwin_screenshot" ] &&
  [ -x "$kwin_tools/kwin_picture_layer" ]; then
  . tests/support/kwin_session.sh >/dev/null && kwin_here=1
fi
cleanup() {
  stop_x11
  stop_sway
  if [ -n "$kwin_here" ]; then end_tracked; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

hz=$(getconf CLK_TCK)
# CPU seconds (user + system) that process $1 has used so far; 0 once it has gone.
cpu_seconds() {
  [ -r "/proc/$1/stat" ] || { echo 0; return; }
  awk -v hz="$hz" '{ sub(/^.*\) /, ""); printf "%.3f", ($12 + $13) / hz }' "/proc/$1/stat"
}
now() { date +%s.%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print NR ? v[int((NR + 1) / 2)] : "-" }'; }

# Ends process $1 with SIGTERM, and kills it when it is still there 5 s later.
stop() {
  kill -TERM "$1" 2>/dev/null
  for _ in $(seq 500); do kill -0 "$1" 2>/dev/null || break; sleep 0.01; done
  kill -KILL "$1" 2>/dev/null && echo "(process $1 did not end within 5 s of SIGTERM: killed)" >&2
  wait "$1" 2>/dev/null
}

# --- The display servers ---

# Xvfb of size $1 showing $2 (detail: the picture of zorvan_paint_root; black: its own screen).
start_x11() {
  stop_x11
  xvfb_start "$1" || return 1
  [ "${2:-detail}" = black ] || DISPLAY=$x_display "$paint_root"
}

# A binary PPM of size $1 x $2 in $3: the detail picture, or black.
picture() {
  if [ "$4" = black ]; then
    { printf 'P6\n%s %s\n255\n' "$1" "$2"; head -c $(($1 * $2 * 3)) /dev/zero; } >"$3"
  else
    "$detail_picture" "$1" "$2" "$3"
  fi
}

# sway headless with one output of size $1 showing $2 (detail or black), from the Debian tree $3
# when given (chrooted, in a mount namespace of its own that lends it /proc, /sys and /dev), as the
# user nobody when we are root; WAYLAND_DISPLAY names it for the commands that need it. The
# picture is shown by swaybg, and shown once grim reads it back.
start_sway() {
  stop_sway
  local tree=${3:-} folder
  if [ -n "$tree" ]; then
    folder=$(mktemp -d "$tree/tmp/zorvan-present-XXXXXX")
  else
    folder=$(mktemp -d "${TMPDIR:-/tmp}/zorvan-present-sway-XXXXXX")
  fi
  runtime=$folder
  local inside=${folder#"$tree"}
  printf 'output HEADLESS-1 resolution %s position 0 0\nxwayland disable\n' "$1" >"$folder/config"
  local as_user=()
  if [ "$(id -u)" -eq 0 ]; then
    chown 65534:65534 "$folder"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi
  chmod 700 "$folder"
  chmod 644 "$folder/config"
  local run=("${as_user[@]}" env -u DISPLAY -u WAYLAND_DISPLAY HOME="$inside" XDG_RUNTIME_DIR="$inside"
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 sway -c "$inside/config")
  if [ -n "$tree" ]; then
    unshare --mount --propagation private sh -c '
      for folder in proc sys dev; do mount --rbind "/$folder" "$0/$folder" || exit 125; done
      exec chroot "$0" "$@"' "$tree" "${run[@]}" >"$work/sway.log" 2>&1 &
  else
    "${run[@]}" >"$work/sway.log" 2>&1 &
  fi
  compositor=$!
  wayland_display=
  for _ in $(seq 300); do
    wayland_display=$(find "$folder" -maxdepth 1 -type s -name 'wayland-*' | head -n1)
    [ -n "$wayland_display" ] && break
    kill -0 "$compositor" 2>/dev/null || break
    sleep 0.05
  done
  [ -n "$wayland_display" ] || { tail -n 3 "$work/sway.log" >&2; return 1; }
  local width=${1%x*} height=${1#*x}
  picture "$width" "$height" "$work/screen.ppm" "${2:-detail}"
  WAYLAND_DISPLAY=$wayland_display swaybg -o HEADLESS-1 -i "$work/screen.ppm" -m center \
    >/dev/null 2>&1 &
  background=$!
  for _ in $(seq 300); do
    if WAYLAND_DISPLAY=$wayland_display grim -t ppm -o HEADLESS-1 "$work/shot.ppm" 2>/dev/null &&
      cmp -s "$work/shot.ppm" "$work/screen.ppm"; then
      rm -f "$work/shot.ppm"
      return 0
    fi
    sleep 0.1
  done
  echo "swaybg does not show the picture at $1" >&2
  return 1
}

# KWin's virtual output of size $1 showing the detail picture, the saver builds and the capture
# tool granted its screenshots.
start_kwin() {
  local width=${1%x*} height=${1#*x}
  # Each KWin in folders of its own: a second one in the same would find the first one's files.
  kwin_runs=$((${kwin_runs:-0} + 1))
  kwin_start "present-$kwin_runs-$1" "$width" "$height" 1 || { echo "KWin did not start" >&2; return 1; }
  # Each its own desktop entry: both builds are named zorvan. Written aside and moved into place:
  # KWin notices new entries, not ones rewritten in place.
  local granted entry=0
  mkdir -p "$kwin_folder/data/applications"
  for granted in "$(readlink -f "$kwin_tools/kwin_screenshot")" "$program" ${base:+"$base"}; do
    entry=$((entry + 1))
    printf '[Desktop Entry]\nType=Application\nName=%s\nNoDisplay=true\nExec=%s\n%s\n' \
      "$(basename "$granted")" "$granted" "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2" \
      >"$kwin_folder/granted-$entry.desktop"
    mv "$kwin_folder/granted-$entry.desktop" "$kwin_folder/data/applications/"
  done
  picture "$width" "$height" "$work/screen.ppm" detail
  env $kwin_env "$kwin_tools/kwin_picture_layer" "$work/screen.ppm" >"$work/layer.out" 2>&1 &
  track $!
  wait_until 60 grep -q shown "$work/layer.out" || { echo "KWin shows no picture" >&2; return 1; }
  wait_until 30 kwin_captured || { echo "KWin does not grant its screenshots" >&2; return 1; }
}
kwin_captured() {
  env $kwin_env "$kwin_tools/kwin_screenshot" Virtual-0 "$work/shot.ppm" >/dev/null 2>&1
}

# Starts host $1 (x11, sway, sway-1.12, kwin) at size $2 showing $3; sets host_pid, the display
# server's process. False, with the reason in skip_reason, when it cannot run here.
start_host() {
  skip_reason=
  case $1 in
    x11) start_x11 "$2" "$3" && host_pid=$server ;;
    sway) start_sway "$2" "$3" && host_pid=$compositor ;;
    sway-1.12)
      if [ ! -x "$sid_tree/usr/bin/sway" ]; then
        skip_reason="no sid tree at $sid_tree (ctest --test-dir build/linux -R debian_tree.sid)"
        return 1
      fi
      start_sway "$2" "$3" "$sid_tree" && host_pid=$compositor
      ;;
    kwin)
      if [ -z "$kwin_here" ]; then
        skip_reason="KWin is not installed, or its test tools are not built"
        return 1
      fi
      start_kwin "$2" && host_pid=$kwin_pid
      ;;
  esac
  local started=$?
  if [ $started -ne 0 ]; then
    skip_reason=${skip_reason:-"$1 did not start at $2"}
    stop_host "$1"
  fi
  return $started
}
stop_host() {
  case $1 in
    x11) stop_x11 ;;
    sway | sway-1.12) stop_sway ;;
    kwin)
      [ -z "$kwin_here" ] || { kwin_stop; end_tracked; tracked=; }
      ;;
  esac
}

# The command on the host that start_host started, as the same process (exec).
on_host() {
  local host=$1
  shift
  case $host in
    x11) exec env -u WAYLAND_DISPLAY DISPLAY="$x_display" "$@" ;;
    sway | sway-1.12) exec env -u DISPLAY WAYLAND_DISPLAY="$wayland_display" XDG_RUNTIME_DIR="$runtime" "$@" ;;
    kwin) exec env -u DISPLAY $kwin_env "$@" ;;
  esac
}

# Runs the command for $seconds after a second of start-up, the display server's CPU counted from
# process $1; prints "saver-cpu server-cpu wall frames/s" (frames/s as the program reports it).
run_measured() {
  local display_pid=$1
  shift
  "$@" 2>"$work/run.err" &
  local pid=$!
  sleep 1
  kill -0 $pid 2>/dev/null || echo "($* ended at its start: $(head -n1 "$work/run.err"))" >&2
  local own0 server0 wall0 own1 server1 wall1
  own0=$(cpu_seconds $pid) server0=$(cpu_seconds "$display_pid") wall0=$(now)
  sleep "$seconds"
  own1=$(cpu_seconds $pid) server1=$(cpu_seconds "$display_pid") wall1=$(now)
  stop $pid
  local fps
  fps=$(sed -n 's/.* \([0-9.]*\) per second.*/\1/p' "$work/run.err" | tail -n1)
  awk -v a="$own0" -v b="$own1" -v c="$server0" -v d="$server1" -v e="$wall0" -v f="$wall1" \
    -v fps="${fps:-0}" 'BEGIN { printf "%.3f %.3f %.3f %s\n", b - a, d - c, f - e, fps }'
}

# --- 1. CPU per presented frame ---
if wants "$parts" cpu; then
  echo "1. CPU per presented frame of /s over one frame's memcpy; screen of detail, $seconds s each"
  echo "   new: $program${base:+; old: $base}"
  printf "%-10s %-6s %-4s %-11s %9s %9s %9s %9s %10s %8s\n" size host prog --time frames/s \
    "ms/frame" "saver ms" "server ms" "memcpy ms" "vs_memcpy"
  figures=$work/cpu
  : >"$figures"
  for size in 1920x1080 3840x2160; do
    copy=$("$frame_copy" "${size%x*}" "${size#*x}")
    rows=()
    for host in $hosts; do
      if ! start_host "$host" "$size" detail; then
        rows+=("skip $host $skip_reason")
        continue
      fi
      # The two builds one after the other at each time: a drift of the machine's load falls on
      # both.
      for time in $times; do
        for name in "${programs[@]}"; do
          rows+=("$host $name $time $(run_measured "$host_pid" on_host "$host" \
            "$(program_of "$name")" --time "$time" --fps-report /s)")
        done
      done
      stop_host "$host"
    done
    copy=$(awk -v a="$copy" -v b="$("$frame_copy" "${size%x*}" "${size#*x}")" \
      'BEGIN { print (b < a ? b : a) }')
    for row in "${rows[@]}"; do
      if [ "${row%% *}" = skip ]; then
        read -r _ host reason <<<"$row"
        printf "%-10s %-6s skipped: %s\n" "$size" "$host" "$reason"
        continue
      fi
      read -r host name time own srv wall fps <<<"$row"
      awk -v z="$size" -v h="$host" -v n="$name" -v t="$time" -v c="$own" -v s="$srv" \
        -v d="$wall" -v fps="$fps" -v copy="$copy" -v out="$figures" 'BEGIN {
          frames = fps * d
          if (frames <= 0) { printf "%-10s %-6s %-4s %-11s no frames\n", z, h, n, t; exit }
          own = c / frames; srv = s / frames
          printf "%-10s %-6s %-4s %-11s %9.1f %9.2f %9.2f %9.2f %10.3f %7.2fx\n", z, h, n, t, fps,
            1000 * (own + srv), 1000 * own, 1000 * srv, 1000 * copy, (own + srv) / copy
          printf "%s %s %s %.4f\n", z, h, n, (own + srv) / copy >> out }'
    done
  done
  echo "   ms/frame: CPU of the saver and the display server per presented frame, then each one's"
  echo "   share; vs_memcpy: ms/frame over one frame's memcpy of that size."
  echo
  echo "   means over the times (vs_memcpy), Wayland over X11 (goal: at most 1.00), new over old"
  awk -v programs="${programs[*]}" '
    { sum[$1 " " $2 " " $3] += $4; count[$1 " " $2 " " $3]++; size[$1] = 1 }
    function m(k) { return count[k] ? sum[k] / count[k] : 0 }
    function r(a, b) { return a > 0 && b > 0 ? sprintf("%.2f", a / b) : "-" }
    END {
      n = split(programs, names, " ")
      for (z in size) {
        for (i = 1; i <= n; i++) {
          x = m(z " x11 " names[i]); s = m(z " sway " names[i]); k = m(z " kwin " names[i])
          printf "   %-10s %-4s X11 %s  sway %s  KWin %s   sway/X11 %s  KWin/X11 %s\n", z, names[i],
            x ? sprintf("%.2fx", x) : "-", s ? sprintf("%.2fx", s) : "-", k ? sprintf("%.2fx", k) : "-",
            r(s, x), r(k, x)
        }
        if (n > 1) {
          printf "   %-10s new/old: X11 %s  sway %s  KWin %s\n", z, r(m(z " x11 new"), m(z " x11 old")),
            r(m(z " sway new"), m(z " sway old")), r(m(z " kwin new"), m(z " kwin old"))
        }
      }
    }' "$figures" | sort
  echo
fi

# --- 2. Peak RSS ---
if wants "$parts" memory; then
  echo "2. Peak RSS of /s (VmHWM after 3 s; headless: over 30 ticks), in MB and in frames (W*H*4)"
  printf "%-10s %-9s %-4s %10s %8s\n" size host prog "peak MB" frames
  for size in 3840x2160 7680x4320; do
    width=${size%x*} height=${size#*x}
    frame=$((width * height * 4))
    picture "$width" "$height" "$work/headless.ppm" detail
    for host in x11 sway headless; do
      if [ "$host" != headless ] && ! start_host "$host" "$size" black; then
        printf "%-10s %-9s skipped: %s\n" "$size" "$host" "$skip_reason"
        continue
      fi
      for name in "${programs[@]}"; do
        saver=$(program_of "$name")
        if [ "$host" = headless ]; then
          kb=$(/usr/bin/time -f %M "$saver" --headless --screen "$work/headless.ppm" --ticks 30 /s \
            2>&1 >/dev/null | tail -n1)
        else
          (on_host "$host" "$saver" --time 1000 /s) 2>/dev/null &
          pid=$!
          sleep 3
          kb=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
          stop $pid
        fi
        awk -v z="$size" -v h="$host" -v n="$name" -v kb="${kb:-0}" -v f="$frame" 'BEGIN {
          printf "%-10s %-9s %-4s %10.0f %8.2f\n", z, h, n, kb * 1024 / 1e6, kb * 1024 / f }'
      done
      [ "$host" = headless ] || stop_host "$host"
    done
  done
  echo "   goals: X11 within 5 frames, Wayland within 6, headless within 4 frames plus its output."
  echo
fi

# --- 3. -fps ---
if wants "$parts" fps; then
  echo "3. -fps: CPU (saver + display server) per presented frame with -fps over the same run"
  echo "   without it (goal: at most 1.10); new build, --time 1000, $seconds s each"
  printf "%-10s %-7s %-6s %-6s %11s %11s %7s\n" size screen host mode "without ms" "with ms" ratio
  per_frame() {
    read -r own srv wall fps <<<"$1"
    awk -v c="$own" -v s="$srv" -v d="$wall" -v fps="$fps" 'BEGIN {
      frames = fps * d; printf "%.4f", (frames > 0 ? 1000 * (c + s) / frames : 0) }'
  }
  for size in 1920x1080 3840x2160; do
    for screen in detail black; do
      for way in "x11 /s" "x11 -root" "sway /s"; do
        read -r host mode <<<"$way"
        figures=()
        for fps_option in "" -fps; do
          # A run on the root leaves its last frame there: a fresh X server for each run.
          if [ "$host" = x11 ] || [ -z "$fps_option" ]; then
            if ! start_host "$host" "$size" "$screen"; then
              figures=()
              break
            fi
          fi
          # shellcheck disable=SC2086  # the option is one word or none
          figures+=("$(per_frame "$(run_measured "$host_pid" on_host "$host" "$program" \
            --time 1000 --fps-report $fps_option "$mode")")")
          [ "$host" != x11 ] || stop_host "$host"
        done
        [ "$host" = x11 ] || stop_host "$host"
        if [ ${#figures[@]} -ne 2 ]; then
          printf "%-10s %-7s %-6s %-6s skipped: %s\n" "$size" "$screen" "$host" "$mode" "$skip_reason"
          continue
        fi
        awk -v z="$size" -v p="$screen" -v h="$host" -v m="$mode" -v a="${figures[0]}" \
          -v b="${figures[1]}" 'BEGIN {
            printf "%-10s %-7s %-6s %-6s %11.2f %11.2f %7s\n", z, p, h, m, a, b,
              (a > 0 ? sprintf("%.2fx", b / a) : "-") }'
      done
    done
  done
  echo
fi

# --- 4. Start-up ---
if wants "$parts" startup; then
  size=3840x2160
  echo "4. Start-up at $size: ms from the start of /s to its first frame, median of $starts starts,"
  echo "   beside the capture alone of the same screen (goal: within 1.20x of it)"
  printf "%-10s %-4s %10s %10s %10s %15s %15s\n" host prog capture "1st commit" drawn \
    "commit/capture" "drawn/capture"
  # The first commit of a buffer, then the frame callback: the frame has been drawn.
  commit_lines=(--line 'wl_surface@[0-9]+\.attach\(wl_buffer' --line 'wl_surface@[0-9]+\.commit\(\)'
    --line 'wl_callback@[0-9]+\.done\(')
  for host in $(for h in $hosts; do echo "$h"; [ "$h" = sway ] && echo sway-1.12; done); do
    if ! start_host "$host" "$size" detail; then
      printf "%-10s skipped: %s\n" "$host" "$skip_reason"
      continue
    fi
    case $host in
      x11) capture=("$root_read") ;;
      sway | sway-1.12) capture=(grim -t ppm -) ;;
      kwin) capture=("$kwin_tools/kwin_screenshot" Virtual-0 "$work/shot.ppm") ;;
    esac
    : >"$work/capture"
    for name in "${programs[@]}"; do : >"$work/commit-$name"; : >"$work/frame-$name"; done
    for _ in $(seq "$starts"); do
      (on_host "$host" "$first_frame" -- "${capture[@]}") >>"$work/capture" 2>/dev/null
      for name in "${programs[@]}"; do
        if [ "$host" = x11 ]; then
          line=$(on_host "$host" "$first_frame" --x11-damage -- "$(program_of "$name")" --time 1000 /s \
            2>/dev/null)
          commit=-
          frame=$line
        else
          line=$(on_host "$host" env WAYLAND_DEBUG=1 "$first_frame" --echo --settle 1000 \
            "${commit_lines[@]}" -- "$(program_of "$name")" --time 1000 /s 2>"$work/start.log")
          read -r _ commit frame <<<"$line"
          if [ -z "$commit" ] || [ "$commit" = - ]; then
            echo "($name on $host showed no frame: $(grep -v '\] ' "$work/start.log" | tail -n2 |
              tr '\n' ' '))" >&2
          fi
        fi
        [ "$commit" = - ] || echo "$commit" >>"$work/commit-$name"
        echo "${frame:--}" >>"$work/frame-$name"
      done
    done
    captured=$(grep -v -- - "$work/capture" | median)
    for name in "${programs[@]}"; do
      commit=$(grep -v -- - "$work/commit-$name" | median)
      frame=$(grep -v -- - "$work/frame-$name" | median)
      awk -v h="$host" -v n="$name" -v c="$commit" -v f="$frame" -v g="$captured" '
        function r(a) { return (a != "-" && g != "-" && g > 0) ? sprintf("%.2fx", a / g) : "-" }
        BEGIN { printf "%-10s %-4s %10s %10s %10s %15s %15s\n", h, n, g, c, f, r(c), r(f) }'
    done
    stop_host "$host"
  done
  echo "   X11: the first frame is the server's first damage to the saver's window, the capture one"
  echo "   XGetImage of the root; Wayland: the first commit of a buffer and then its frame callback"
  echo "   as the saver reads it (WAYLAND_DEBUG), the capture grim (PPM to nothing) or KWin's"
  echo "   ScreenShot2 call (kwin_screenshot). sway 1.12 is read by ext-image-copy-capture, grim by"
  echo "   wlr-screencopy."
  echo
fi
echo "($(($(date +%s) - began)) s in all)"
