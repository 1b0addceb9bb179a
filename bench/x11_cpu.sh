#!/usr/bin/env bash
# The saver's cost under Xvfb. First, CPU time per second of wall time (the program's, the X
# server's on its behalf, and both) and frames presented per second at 1920x1080, full-screen
# (/s), on the root as XScreenSaver starts hacks (-root), in a window of its own (-window, 1280x720
# whatever the screen), each with and without -fps.
# Then the CPU (saver + X server) per presented frame divided by one frame's memcpy measured in
# the same run, at 3840x2160, over three pinned --time values, for the same five ways, on a
# screen full of detail and on Xvfb's own black screen; with ZORVAN_BASE=OLD-PROGRAM the same
# runs of that build too, each beside the other's, so that before and after come from one run.
# It ends with the ratios: -root over /s, each -fps run over the same run without it, and this
# build over the other. Last, the frames/s of /s at 7680x4320.
# Usage: bench/x11_cpu.sh [SECONDS]
#   ZORVAN=PROGRAM        the program measured (build/linux/zorvan)
#   ZORVAN_BASE=PROGRAM   a build to compare with, e.g. one of an older commit
#   ZORVAN_DEPTH=16       (15, 30) the screen depth of the per-frame figures (24)
#   ZORVAN_SCREEN=detail  (black) only that screen (both)
#   ZORVAN_SIZES="1920x1080 3840x2160"  the sizes of the per-frame figures (3840x2160)
# The screen of detail is a picture whose rows all differ (bench/paint_root.cpp); on Xvfb's
# black screen only snow and the -fps box change what is shown.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/xvfb.sh
seconds=${1:-10}
program=${ZORVAN:-build/linux/zorvan}
base=${ZORVAN_BASE:-}
frame_copy=${ZORVAN_FRAME_COPY:-build/linux/bench/zorvan_frame_copy}
times="1000 1766000258 1766003600"
depth=${ZORVAN_DEPTH:-24}  # the screen depth of the per-frame figures
screens=${ZORVAN_SCREEN:-detail black}
sizes=${ZORVAN_SIZES:-3840x2160}
paint_root=${ZORVAN_PAINT_ROOT:-build/linux/tools/zorvan_paint_root}
modes=("/s" "/s -fps" "-root" "-root -fps" "-window" "-window -fps")
[ -x "$program" ] || { echo "build first: cmake --build --preset linux --target zorvan" >&2; exit 2; }
[ -z "$base" ] || [ -x "$base" ] || { echo "ZORVAN_BASE is not a program: $base" >&2; exit 2; }
[ -x "$frame_copy" ] || {
  echo "build first: cmake --build --preset linux --target zorvan_frame_copy" >&2
  exit 2
}
[ -x "$paint_root" ] || {
  echo "build first: cmake --build --preset linux --target zorvan_paint_root" >&2
  exit 2
}
for screen_picture in $screens; do
  case $screen_picture in
    black | detail) ;;
    *) echo "ZORVAN_SCREEN is detail or black" >&2; exit 2 ;;
  esac
done
command -v Xvfb >/dev/null || { echo "Xvfb is not installed (scripts/setup)" >&2; exit 2; }

work=$(mktemp -d)
server=
stop_server() { xvfb_stop; }
cleanup() {
  stop_server
  rm -rf "$work"
}
trap cleanup EXIT

# Starts an Xvfb of screen size $1 (WIDTHxHEIGHT) and depth $2 (24) and points DISPLAY at it.
start_server() {
  stop_server
  xvfb_start "$1" "$2" || exit 2
  export DISPLAY=$x_display
}
# A fresh server showing screen $3 (detail or black) for each measurement: a run on the root
# leaves its last frame there.
fresh_screen() {
  start_server "$1" "$2"
  if [ "$3" = detail ]; then "$paint_root"; fi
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
        printf "%-22s %8.1f%% %8.1f%% %8.1f%% %9s\n", n, 100 * c / d, 100 * s / d,
               100 * (c + s) / d, fps }'
}

printf "%-22s %9s %9s %9s %9s   (1920x1080, screen of detail, %s s each)\n" "program" "its CPU" \
  "X server" "together" "frames/s" "$seconds"
for mode in "${modes[@]}"; do
  fresh_screen 1920x1080 24 detail
  # shellcheck disable=SC2086  # the mode is one or two words
  measure "zorvan $mode" "$program" --time 1000 --fps-report $mode
done
echo "frames/s: counted over the whole run (start-up included)."

programs=(new)
[ -z "$base" ] || programs+=(old)
program_of() { if [ "$1" = new ]; then echo "$program"; else echo "$base"; fi; }

echo
echo "per frame (depth $depth); new: $program${base:+, old: $base}"
printf "%-10s %-7s %-4s %-11s %-11s %9s %9s %9s %9s %11s %9s\n" "size" "screen" "prog" "mode" \
  "--time" "frames/s" "ms/frame" "saver ms" "X ms" "memcpy ms" "vs_memcpy"
# Every per-frame figure, one line each: size screen program mode(with _ for spaces) time ratio.
figures="$work/figures"
: >"$figures"
# The memory's speed here drifts over minutes: the yardstick is the faster of two copies, one
# before and one after the runs of a size and screen, and the rows are printed after both.
for size in $sizes; do
  for screen_picture in $screens; do
    copy=$("$frame_copy" "${size%x*}" "${size#*x}")
    rows=()
    # The two builds' runs of a mode and time one after the other: a drift of the machine's load
    # falls on both.
    for time in $times; do
      for mode in "${modes[@]}"; do
        for name in "${programs[@]}"; do
          fresh_screen "$size" "$depth" "$screen_picture"
          # shellcheck disable=SC2086
          run_measured "$(program_of "$name")" --time "$time" --fps-report $mode
          rows+=("$name ${mode// /_} $time $cpu_own $cpu_server $wall $fps")
        done
      done
    done
    copy=$(awk -v a="$copy" -v b="$("$frame_copy" "${size%x*}" "${size#*x}")" \
      'BEGIN { print (b < a ? b : a) }')
    for row in "${rows[@]}"; do
      read -r name mode time own serverCpu length rate <<<"$row"
      awk -v z="$size" -v p="$screen_picture" -v n="$name" -v m="${mode//_/ }" -v t="$time" \
          -v c="$own" -v s="$serverCpu" -v d="$length" -v fps="$rate" -v copy="$copy" \
          -v out="$figures" -v key="$size $screen_picture $name $mode $time" 'BEGIN {
            perFrame = fps > 0 ? (c + s) / (fps * d) : 0
            ratio = copy > 0 ? perFrame / copy : 0
            own = fps > 0 ? c / (fps * d) : 0
            printf "%-10s %-7s %-4s %-11s %-11s %9s %9.2f %9.2f %9.2f %11.3f %8.2fx\n", z, p, n, m,
                   t, fps, 1000 * perFrame, 1000 * own, 1000 * (perFrame - own), 1000 * copy, ratio
            printf "%s %.4f\n", key, ratio >> out }'
    done
  done
done
echo "ms/frame: CPU (saver + X server) per presented frame, then each one's share;"
echo "vs_memcpy: ms/frame over one frame's memcpy (of the screen's size, -window's too)."

# The means over the pinned times, and their ratios.
echo
echo "mean vs_memcpy over the three times, and ratios (goals: -root within 1.10 of /s, -fps at"
echo "most 1.10 of the same run without it)"
awk -v programs="${programs[*]}" '
  { mean[$1 " " $2 " " $3 " " $4] += $6; count[$1 " " $2 " " $3 " " $4]++; place[$1 " " $2] = 1 }
  function m(key) { return count[key] ? mean[key] / count[key] : 0 }
  function r(a, b) { return b > 0 ? sprintf("%.2f", a / b) : "-" }
  END {
    n = split(programs, names, " ")
    for (p in place) {
      for (i = 1; i <= n; i++) {
        k = p " " names[i] " "
        s = m(k "/s"); sf = m(k "/s_-fps"); root = m(k "-root"); rf = m(k "-root_-fps")
        w = m(k "-window"); wf = m(k "-window_-fps")
        printf "%-18s %-4s /s %.2fx  /s -fps %.2fx  -root %.2fx  -root -fps %.2fx  -window %.2fx  -window -fps %.2fx\n",
               p, names[i], s, sf, root, rf, w, wf
        printf "%-18s %-4s -root//s %s  (/s -fps)//s %s  (-root -fps)/-root %s  (-window -fps)/-window %s\n",
               p, names[i], r(root, s), r(sf, s), r(rf, root), r(wf, w)
      }
      if (n > 1) {
        printf "%-18s new/old: /s %s  /s -fps %s  -root %s  -root -fps %s  -window %s  -window -fps %s\n", p,
               r(m(p " new /s"), m(p " old /s")), r(m(p " new /s_-fps"), m(p " old /s_-fps")),
               r(m(p " new -root"), m(p " old -root")),
               r(m(p " new -root_-fps"), m(p " old -root_-fps")),
               r(m(p " new -window"), m(p " old -window")),
               r(m(p " new -window_-fps"), m(p " old -window_-fps"))
      }
    }
  }' "$figures" | sort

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
echo
fresh_screen 7680x4320 "$depth" detail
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
