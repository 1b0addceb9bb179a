#!/usr/bin/env bash
# The saver's cost under sway headless beside its cost under Xvfb, in the same run: the CPU of
# the saver and of the compositor (or X server) per presented frame of /s, each over one frame's
# memcpy measured in the same run, at 1920x1080 and 3840x2160 for the pinned --time values of
# bench/x11_cpu.sh; the time from SIGTERM to the saver's end; and the commits that the saver
# makes on Wayland during a Hold episode (counted in its protocol log, WAYLAND_DEBUG=1), which
# should be none after the episode's first frame.
# Both screens show the same picture full of detail (tools/detail_pixels.h): Xvfb's root painted
# by zorvan_paint_root, sway's output by swaybg from zorvan_detail_picture's file. sway runs with
# its software renderer (pixman) and no input device, as the tests run it; as root, as the user
# nobody, which sway needs.
# Then, under sway alone, an output turned a quarter beside an upright one of the same shape, and
# one at scale 1.5 beside one at scale 1.
# Usage: bench/wayland_cpu.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/xvfb.sh
seconds=${1:-10}
program=${ZORVAN:-build/linux/zorvan}
frame_copy=${ZORVAN_FRAME_COPY:-build/linux/bench/zorvan_frame_copy}
paint_root=${ZORVAN_PAINT_ROOT:-build/linux/tools/zorvan_paint_root}
detail_picture=${ZORVAN_DETAIL_PICTURE:-build/linux/tools/zorvan_detail_picture}
times="1000 1766000258 1766003600"
hold_time=1234567  # its first episode at 1920x1080: a Hold of 380 ticks (zorvan_episodes)
for tool in "$program" "$frame_copy" "$paint_root" "$detail_picture"; do
  [ -x "$tool" ] || {
    echo "build first: cmake --build --preset linux (no $tool)" >&2
    exit 2
  }
done
for tool in sway swaybg grim Xvfb; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/setup)" >&2; exit 2; }
done

work=$(mktemp -d)
server= compositor= background= runtime=
stop_pid() {
  if [ -n "$1" ]; then
    kill "$1" 2>/dev/null || true
    kill -CONT "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
  fi
}
stop_server() { stop_pid "$server"; server=; }
stop_compositor() {
  stop_pid "$background"
  stop_pid "$compositor"
  background= compositor=
  if [ -n "$runtime" ]; then rm -rf "$runtime"; fi
  runtime=
}
cleanup() {
  stop_server
  stop_compositor
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb of size $1 (WIDTHxHEIGHT), its root painted; DISPLAY names it.
start_server() {
  stop_server
  xvfb_start "$1" || exit 2
  DISPLAY=$x_display "$paint_root"
}

# sway headless with one output of mode $1 (and the output settings $2, such as "transform 90"
# or "scale 1.5"), showing the detail picture of its size upright; WAYLAND_DISPLAY and SWAYSOCK
# name it (exported only to the commands that need them).
start_compositor() {
  stop_compositor
  local settings=${2:-}
  runtime=$(mktemp -d "${TMPDIR:-/tmp}/zorvan-bench-wayland-XXXXXX")
  printf 'output HEADLESS-1 resolution %s position 0 0 %s\nxwayland disable\n' "$1" "$settings" \
    >"$runtime/config"
  local as_user=()
  if [ "$(id -u)" -eq 0 ]; then
    chown 65534:65534 "$runtime"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi
  chmod 700 "$runtime"
  chmod 644 "$runtime/config"
  "${as_user[@]}" env -u DISPLAY -u WAYLAND_DISPLAY HOME="$runtime" XDG_RUNTIME_DIR="$runtime" \
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    sway -c "$runtime/config" >"$work/sway.log" 2>&1 &
  compositor=$!
  wayland_display= swaysock=
  for _ in $(seq 300); do
    wayland_display=$(find "$runtime" -maxdepth 1 -type s -name 'wayland-*' | head -n1)
    swaysock=$(find "$runtime" -maxdepth 1 -type s -name 'sway-ipc.*.sock' | head -n1)
    [ -n "$wayland_display" ] && [ -n "$swaysock" ] && break
    kill -0 "$compositor" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$wayland_display" ] && [ -n "$swaysock" ] || {
    echo "sway $1 did not start:" >&2
    cat "$work/sway.log" >&2
    exit 2
  }
  local width=${1%x*} height=${1#*x}
  case "$settings" in
    *"transform 90"* | *"transform 270"*) local side=$width; width=$height; height=$side ;;
  esac
  "$detail_picture" "$width" "$height" "$work/detail.ppm"
  # At a fractional scale swaybg's picture is scaled: shown once grim sees anything but black.
  local exact=1
  case "$settings" in *scale*) exact= ;; esac
  printf 'P6\n%s %s\n255\n' "$width" "$height" >"$work/black.ppm"
  head -c $((width * height * 3)) /dev/zero >>"$work/black.ppm"
  WAYLAND_DISPLAY=$wayland_display swaybg -o HEADLESS-1 -i "$work/detail.ppm" -m center \
    >/dev/null 2>&1 &
  background=$!
  local shown=
  for _ in $(seq 300); do
    if WAYLAND_DISPLAY=$wayland_display grim -t ppm -o HEADLESS-1 "$work/shot.ppm" 2>/dev/null &&
      { cmp -s "$work/shot.ppm" "$work/detail.ppm" ||
        { [ -z "$exact" ] && ! cmp -s "$work/shot.ppm" "$work/black.ppm"; }; }; then
      shown=1
      break
    fi
    sleep 0.1
  done
  rm -f "$work/shot.ppm"
  [ -n "$shown" ] || { echo "swaybg does not show the picture at $1 $settings" >&2; exit 2; }
}

ticks_per_second=$(getconf CLK_TCK)
# CPU seconds (user + system) that process $1 has used so far; 0 once it has gone.
cpu_seconds() {
  [ -r "/proc/$1/stat" ] || { echo 0; return; }
  awk -v hz="$ticks_per_second" '{ sub(/^.*\) /, ""); printf "%.3f", ($12 + $13) / hz }' "/proc/$1/stat"
}
now() { date +%s.%N; }

# Ends process $1 with SIGTERM and sets end_ms to the time until it was gone (polled every
# 5 ms); one still there after 5 s is killed and reported.
stop() {
  local sent; sent=$(now)
  kill -TERM "$1" 2>/dev/null || true
  for _ in $(seq 1000); do kill -0 "$1" 2>/dev/null || break; sleep 0.005; done
  end_ms=$(awk -v a="$sent" -v b="$(now)" 'BEGIN { printf "%.0f", 1000 * (b - a) }')
  if kill -0 "$1" 2>/dev/null; then
    echo "(process $1 did not end within 5 s of SIGTERM: killed)" >&2
    kill -KILL "$1" 2>/dev/null || true
    end_ms=-
  fi
  wait "$1" 2>/dev/null || true
}

# Runs the command for $seconds after a second of start-up, the display server's CPU counted
# from process $1; sets cpu_own, cpu_server, wall, fps (as the program reports it, or -) and
# end_ms.
run_measured() {
  local display_pid=$1; shift
  "$@" 2>"$work/run.err" &
  local pid=$!
  sleep 1
  if ! kill -0 $pid 2>/dev/null; then
    echo "($* ended at its start: $(grep -v '^\[' "$work/run.err" | head -n1))" >&2
  fi
  local start_cpu start_server start_time end_cpu end_server end_time
  start_cpu=$(cpu_seconds $pid)
  start_server=$(cpu_seconds "$display_pid")
  start_time=$(now)
  sleep "$seconds"
  end_cpu=$(cpu_seconds $pid)
  end_server=$(cpu_seconds "$display_pid")
  end_time=$(now)
  stop $pid
  cpu_own=$(awk -v a="$start_cpu" -v b="$end_cpu" 'BEGIN { print b - a }')
  cpu_server=$(awk -v a="$start_server" -v b="$end_server" 'BEGIN { print b - a }')
  wall=$(awk -v a="$start_time" -v b="$end_time" 'BEGIN { print b - a }')
  fps=$(sed -n 's/.* \([0-9.]*\) per second.*/\1/p' "$work/run.err" | tail -n1)
  fps=${fps:--}
}

# The command on Xvfb or on sway, as the same process (for run_measured and the Hold count,
# which start it in the background: exec leaves them its process id).
on_x11() { exec env -u WAYLAND_DISPLAY DISPLAY="$x_display" "$@"; }
on_wayland() {
  exec env -u DISPLAY WAYLAND_DISPLAY="$wayland_display" SWAYSOCK="$swaysock" XDG_RUNTIME_DIR="$runtime" "$@"
}

echo "per frame of /s, screen: detail; $seconds s each after 1 s of start-up"
printf "%-10s %-11s %-8s %9s %9s %9s %9s %11s %9s %9s %7s\n" "size" "--time" "display" "frames/s" \
  "ms/frame" "saver ms" "server ms" "memcpy ms" "saver/cp" "server/cp" "end ms"
# The memory's speed drifts over minutes: the yardstick is the faster of two copies, one before
# and one after the runs of its size.
summary=()
for size in 1920x1080 3840x2160; do
  copy=$("$frame_copy" "${size%x*}" "${size#*x}")
  rows=()
  for time in $times; do
    start_server "$size"
    run_measured "$server" on_x11 "$program" --time "$time" --fps-report /s
    rows+=("$time X11 $cpu_own $cpu_server $wall $fps $end_ms")
    stop_server
    start_compositor "$size"
    run_measured "$compositor" on_wayland "$program" --time "$time" --fps-report /s
    rows+=("$time Wayland $cpu_own $cpu_server $wall $fps $end_ms")
    stop_compositor
  done
  copy=$(awk -v a="$copy" -v b="$("$frame_copy" "${size%x*}" "${size#*x}")" \
    'BEGIN { print (b < a ? b : a) }')
  for row in "${rows[@]}"; do
    read -r time display own serverCpu length rate ended <<<"$row"
    awk -v z="$size" -v t="$time" -v w="$display" -v c="$own" -v s="$serverCpu" -v d="$length" \
        -v fps="$rate" -v copy="$copy" -v e="$ended" 'BEGIN {
          frames = fps > 0 ? fps * d : 0
          own = frames > 0 ? c / frames : 0
          srv = frames > 0 ? s / frames : 0
          printf "%-10s %-11s %-8s %9s %9.2f %9.2f %9.2f %11.3f %8.2fx %8.2fx %7s\n", z, t, w, fps,
                 1000 * (own + srv), 1000 * own, 1000 * srv, 1000 * copy,
                 (copy > 0 ? own / copy : 0), (copy > 0 ? srv / copy : 0), e }'
  done
  # Wayland over X11 for each time: the saver's own CPU per frame, and the compositor's over
  # the X server's.
  for ((index = 0; index < ${#rows[@]}; index += 2)); do
    read -r time _ xOwn xServer xWall xFps _ <<<"${rows[index]}"
    read -r _ _ wOwn wServer wWall wFps _ <<<"${rows[index + 1]}"
    summary+=("$(awk -v z="$size" -v t="$time" -v xo="$xOwn" -v xs="$xServer" -v xd="$xWall" \
      -v xf="$xFps" -v wo="$wOwn" -v ws="$wServer" -v wd="$wWall" -v wf="$wFps" 'BEGIN {
        xn = xf > 0 ? xf * xd : 0; wn = wf > 0 ? wf * wd : 0
        if (xn == 0 || wn == 0 || xo == 0 || xs == 0) { printf "%-10s %-11s %12s %12s", z, t, "-", "-"; exit }
        printf "%-10s %-11s %11.2fx %11.2fx", z, t, (wo / wn) / (xo / xn), (ws / wn) / (xs / xn) }')")
  done
done
echo "ms/frame: CPU (saver + display server) per presented frame, then each one's share;"
echo "saver/cp, server/cp: each share over one frame's memcpy; end ms: from SIGTERM to the saver's end."
echo
echo "Wayland over X11, per presented frame (goal: at most 1.00x each)"
printf "%-10s %-11s %12s %12s\n" "size" "--time" "saver" "sway/Xvfb"
printf '%s\n' "${summary[@]}"

# Outputs as people's desktops have them, under sway alone: turned a quarter (a monitor in
# portrait) and at the scale of 1.5 that laptops ship with. Each beside the upright output of the
# same picture: the turned one beside a portrait mode (1080x1920), whose rows are as long, so that
# only the turn differs; the scaled one beside 1920x1080 at scale 1. Goal: a turned output at most
# 1.10x the upright one (saver and sway together).
echo
echo "Wayland outputs: turned 90 and scale 1.5, each over its upright twin (per frame of /s)"
printf "%-11s %-22s %9s %9s %9s %9s %11s\n" "--time" "output" "frames/s" "ms/frame" "saver ms" \
  "sway ms" "over twin"
for time in $times; do
  declare -A total_of=()
  for output in "portrait 1080x1920:1080x1920::" "turned-90 1920x1080:1920x1080:transform 90:portrait" \
    "upright 1920x1080:1920x1080::" "scale-1.5 1920x1080:1920x1080:scale 1.5:upright"; do
    IFS=: read -r name mode settings twin <<<"$output"
    start_compositor "$mode" "$settings"
    run_measured "$compositor" on_wayland "$program" --time "$time" --fps-report /s
    stop_compositor
    line=$(awk -v c="$cpu_own" -v s="$cpu_server" -v d="$wall" -v fps="$fps" 'BEGIN {
      frames = fps > 0 ? fps * d : 0
      if (frames == 0) { print "0 - -"; exit }
      printf "%.2f %.2f %.2f", 1000 * (c + s) / frames, 1000 * c / frames, 1000 * s / frames }')
    read -r total own srv <<<"$line"
    total_of[${name%% *}]=$total
    base=${twin:+${total_of[$twin]:-0}}
    awk -v t="$time" -v o="$name" -v f="$fps" -v a="$total" -v b="$own" -v c="$srv" \
        -v u="${base:-0}" 'BEGIN {
      ratio = u > 0 ? sprintf("%10.2fx", a / u) : sprintf("%11s", "-")
      printf "%-11s %-22s %9s %9s %9s %9s %s\n", t, o, f, a, b, c, ratio }'
  done
done

# Commits during a Hold episode: the protocol log's commit requests in the run's first second
# (the capture and the Hold's first frame) and in the following seconds, which stay within the
# Hold's 380 ticks of 30 ms.
hold_seconds=$((seconds < 8 ? seconds : 8))
start_compositor 1920x1080
on_wayland env WAYLAND_DEBUG=1 "$program" --time "$hold_time" /s 2>"$work/hold.log" &
saver=$!
sleep 1
if ! kill -0 $saver 2>/dev/null; then
  echo "(the saver ended at its start: $(grep -v '^\[' "$work/hold.log" | head -n1))" >&2
fi
first=$(grep -c -- '-> wl_surface@[0-9]*\.commit()' "$work/hold.log" || true)
sleep "$hold_seconds"
all=$(grep -c -- '-> wl_surface@[0-9]*\.commit()' "$work/hold.log" || true)
stop $saver
stop_compositor
echo
echo "Hold episode (--time $hold_time, 1920x1080): $first commit(s) in the first second," \
  "$((all - first)) in the next $hold_seconds s (goal: 0)"
