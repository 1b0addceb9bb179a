#!/usr/bin/env bash
# The saver's cost under Xvfb. First, CPU time per second of wall time (the program's, the X
# server's on its behalf, and both) and frames presented per second at 1920x1080, full-screen (/s)
# and on the root as XScreenSaver starts hacks (-root), beside XScreenSaver's decayscreen started
# the same way (-root). Then the CPU (saver + X server) per presented frame of /s divided by one
# frame's memcpy measured in the same run, at 1920x1080 and 3840x2160 over a few pinned --time
# values, and the frames/s of /s at 7680x4320.
# Usage: bench/x11_cpu.sh [SECONDS]; ZORVAN_DEPTH=16 (15, 30) gives the per-frame figures at
# that depth of the screen. The screen shows a picture whose rows all differ (bench/paint_root.cpp),
# as a screen full of detail; ZORVAN_SCREEN=black leaves Xvfb's own black screen, on which only
# snow changes what is shown.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
program=${ZORVAN:-build/linux/zorvan}
frame_copy=${ZORVAN_FRAME_COPY:-build/linux/bench/zorvan_frame_copy}
decayscreen=/usr/libexec/xscreensaver/decayscreen
times="1000 1766000258 1766003600"
depth=${ZORVAN_DEPTH:-24}  # the screen depth of the per-frame figures
screen_picture=${ZORVAN_SCREEN:-detail}  # what the screen shows: detail or black
paint_root=${ZORVAN_PAINT_ROOT:-build/linux/bench/zorvan_paint_root}
[ -x "$program" ] || { echo "build first: cmake --build --preset linux --target zorvan" >&2; exit 2; }
[ -x "$frame_copy" ] || {
  echo "build first: cmake --build --preset linux --target zorvan_frame_copy" >&2
  exit 2
}
case $screen_picture in
  black) ;;
  detail)
    [ -x "$paint_root" ] || {
      echo "build first: cmake --build --preset linux --target zorvan_paint_root" >&2
      exit 2
    } ;;
  *) echo "ZORVAN_SCREEN is detail or black" >&2; exit 2 ;;
esac
command -v Xvfb >/dev/null || { echo "Xvfb is not installed (scripts/setup)" >&2; exit 2; }

work=$(mktemp -d)
server=
stop_server() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    server=
  fi
}
cleanup() {
  stop_server
  rm -rf "$work"
}
trap cleanup EXIT

# Starts an Xvfb of screen size $1 (WIDTHxHEIGHT) and depth $2 (24) and points DISPLAY at it.
# The screen is painted (paint_screen) before each measurement; -noreset keeps the picture after
# its painter has gone.
start_server() {
  stop_server
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 "$1x${2:-24}" -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
  server=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "Xvfb $1 did not start" >&2; exit 2; }
  export DISPLAY=":$(head -n1 "$work/display")"
}
paint_screen() {
  if [ "$screen_picture" = detail ]; then "$paint_root"; fi
}
ticks_per_second=$(getconf CLK_TCK)

# Ends process $1 with SIGTERM, as XScreenSaver does; one that is still there after 5 s (it did
# not hear the signal) is killed and reported.
stop() {
  kill -TERM "$1" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$1" 2>/dev/null; then
    echo "(process $1 did not end within 5 s of SIGTERM: killed)" >&2
    kill -KILL "$1" 2>/dev/null || true
  fi
  wait "$1" || true
}

# CPU seconds (user + system) that process $1 has used so far.
cpu_seconds() {
  awk -v hz="$ticks_per_second" '{ sub(/^.*\) /, ""); printf "%.3f", ($12 + $13) / hz }' "/proc/$1/stat"
}

# Runs the command for $seconds after a second of start-up (the capture and the first frames are
# not the steady state) and sets: cpu_own, cpu_server (CPU seconds in that time), wall (its
# length) and fps (frames per second that the program reports over its whole run, or -).
run_measured() {
  local log="$work/run.err"
  "$@" 2>"$log" &
  local pid=$!
  sleep 1
  local start_cpu; start_cpu=$(cpu_seconds $pid)
  local start_server; start_server=$(cpu_seconds $server)
  local start_time; start_time=$(date +%s.%N)
  sleep "$seconds"
  local end_cpu; end_cpu=$(cpu_seconds $pid)
  local end_server; end_server=$(cpu_seconds $server)
  local end_time; end_time=$(date +%s.%N)
  stop $pid
  cpu_own=$(awk -v a="$start_cpu" -v b="$end_cpu" 'BEGIN { print b - a }')
  cpu_server=$(awk -v a="$start_server" -v b="$end_server" 'BEGIN { print b - a }')
  wall=$(awk -v a="$start_time" -v b="$end_time" 'BEGIN { print b - a }')
  fps=$(sed -n 's/.* \([0-9.]*\) per second.*/\1/p' "$log" | tail -n1)
  fps=${fps:--}
}

# Prints "name cpu-per-second frames-per-second" for the command.
measure() {
  local name=$1; shift
  run_measured "$@"
  awk -v n="$name" -v c="$cpu_own" -v s="$cpu_server" -v d="$wall" -v fps="$fps" 'BEGIN {
        printf "%-20s %8.1f%% %8.1f%% %8.1f%% %9s\n", n, 100 * c / d, 100 * s / d,
               100 * (c + s) / d, fps }'
}

start_server 1920x1080
paint_screen
printf "%-20s %9s %9s %9s %9s   (1920x1080, %s s each)\n" "program" "its CPU" "X server" "together" \
  "frames/s" "$seconds"
measure "zorvan /s" "$program" --time 1000 --fps-report /s
measure "zorvan -root" "$program" --time 1000 --fps-report -root
if [ -x "$decayscreen" ]; then
  measure "decayscreen -root" "$decayscreen" -root
else
  echo "decayscreen is not installed (Debian: xscreensaver-data-extra)"
fi
echo "frames/s of zorvan: counted over its whole run (start-up included); decayscreen gives no count."

echo
echo "per frame, screen: $screen_picture"
printf "%-10s %-11s %9s %9s %9s %9s %11s %9s\n" "size" "--time" "frames/s" "ms/frame" "saver ms" \
  "X ms" "memcpy ms" "vs_memcpy"
# The memory's speed here drifts over minutes: the yardstick is the faster of two copies, one
# before and one after the runs of its size, and the rows are printed after both.
for size in 1920x1080 3840x2160; do
  start_server "$size" "$depth"
  paint_screen
  copy=$("$frame_copy" "${size%x*}" "${size#*x}")
  rows=()
  for time in $times; do
    run_measured "$program" --time "$time" --fps-report /s
    rows+=("$time $cpu_own $cpu_server $wall $fps")
  done
  copy=$(awk -v a="$copy" -v b="$("$frame_copy" "${size%x*}" "${size#*x}")" \
    'BEGIN { print (b < a ? b : a) }')
  for row in "${rows[@]}"; do
    read -r time own serverCpu length rate <<<"$row"
    awk -v z="$size" -v t="$time" -v c="$own" -v s="$serverCpu" -v d="$length" -v fps="$rate" \
        -v copy="$copy" 'BEGIN {
          perFrame = fps > 0 ? (c + s) / (fps * d) : 0
          ratio = copy > 0 ? perFrame / copy : 0
          own = fps > 0 ? c / (fps * d) : 0
          printf "%-10s %-11s %9s %9.2f %9.2f %9.2f %11.3f %8.2fx\n", z, t, fps, 1000 * perFrame,
                 1000 * own, 1000 * (perFrame - own), 1000 * copy, ratio }'
  done
done
# Runs /s for $1 seconds and sets run_frames and run_seconds as the program reports them.
frames_in() {
  "$program" --time 1000 --fps-report /s 2>"$work/run.err" &
  local pid=$!
  sleep "$1"
  stop $pid
  run_frames=0 run_seconds=0
  read -r run_frames run_seconds < <(sed -n 's/^.*: \([0-9]*\) frames in \([0-9.]*\) s.*/\1 \2/p' \
    "$work/run.err" | tail -n1) || true  # no report: it was killed
}
start_server 7680x4320 "$depth"
paint_screen
run_measured "$program" --time 1000 --fps-report /s
# Two runs of different lengths: their difference leaves out the start-up (the capture of the
# screen and the first frames).
frames_in 2
short_frames=$run_frames short_seconds=$run_seconds
frames_in $((2 + seconds))
steady=$(awk -v f1="$short_frames" -v t1="$short_seconds" -v f2="$run_frames" \
             -v t2="$run_seconds" 'BEGIN {
               d = t2 - t1
               rate = d > 0 ? (f2 - f1) / d : 0
               printf "%.1f", rate }')
echo "7680x4320 /s: $fps frames/s over the whole run, $steady frames/s after the start-up"
echo "ms/frame: CPU (saver + X server) per presented frame, then each one's share;"
echo "vs_memcpy: ms/frame over one frame's memcpy."
