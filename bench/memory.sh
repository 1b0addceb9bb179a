#!/usr/bin/env bash
# Peak resident memory (VmHWM) of the full-screen saver (/s) at 3840x2160 and 7680x4320, on the
# headless host (a desktop picture for the screen; with no output, with --digest, with --frames
# and with --animation) and under Xvfb (a screen of detail), in MB and in frames of that size (width x
# height x 4 bytes). With ZORVAN_BASE=OLD-PROGRAM the same runs of that build, each beside the
# other's, so that before and after come from one run. With --profile, instead: a heap profile
# (heaptrack) of /s on each host at each size, and the blocks of a megabyte or more held at the
# heap's peak, each with the calls that made it.
# Usage: bench/memory.sh [--profile]
#   ZORVAN=PROGRAM        the program measured (build/linux/zorvan)
#   ZORVAN_BASE=PROGRAM   a build to compare with, e.g. one of an older commit
#   ZORVAN_SIZES="3840x2160 7680x4320"  the sizes measured
#   ZORVAN_HOSTS="headless x11"         the hosts measured
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/xvfb.sh
profile=
case ${1:-} in
  --profile) profile=1 ;;
  "") ;;
  *) echo "usage: bench/memory.sh [--profile]" >&2; exit 2 ;;
esac
program=${ZORVAN:-build/linux/zorvan}
base=${ZORVAN_BASE:-}
sizes=${ZORVAN_SIZES:-3840x2160 7680x4320}
hosts=${ZORVAN_HOSTS:-headless x11}
desktop=${ZORVAN_DESKTOP:-build/linux/tools/zorvan_desktop}
paint_root=${ZORVAN_PAINT_ROOT:-build/linux/tools/zorvan_paint_root}
[ -x "$program" ] || { echo "build first: cmake --build --preset linux --target zorvan" >&2; exit 2; }
[ -z "$base" ] || [ -x "$base" ] || { echo "ZORVAN_BASE is not a program: $base" >&2; exit 2; }
for tool in "$desktop" "$paint_root"; do
  [ -x "$tool" ] || { echo "build first: cmake --build --preset linux ($tool)" >&2; exit 2; }
done
[ -z "$profile" ] || command -v heaptrack >/dev/null ||
  { echo "heaptrack is not installed (scripts/setup)" >&2; exit 2; }
case " $hosts " in
  *" x11 "*) command -v Xvfb >/dev/null || { echo "Xvfb is not installed (scripts/setup)" >&2; exit 2; } ;;
esac

work=$(mktemp -d)
server=
saver=
stop_server() { xvfb_stop; }
cleanup() {
  if [ -n "$saver" ]; then
    kill -KILL "$saver" 2>/dev/null || true
    wait "$saver" 2>/dev/null || true
  fi
  stop_server
  rm -rf "$work"
}
trap cleanup EXIT

# Starts an Xvfb of screen size $1 (WIDTHxHEIGHT), painted with detail, and points DISPLAY at it.
start_server() {
  stop_server
  xvfb_start "$1" || exit 2
  export DISPLAY=$x_display
  "$paint_root"
}

# The peak resident memory in kB of a headless run of program $1 on picture $2 for $3 ticks, with
# the options that follow: what the program itself reports at its end.
headless_peak() {
  local run=$1 picture=$2 ticks=$3
  shift 3
  "$run" --headless --screen "$picture" --time 1000 --ticks "$ticks" --report-memory-at 1 "$@" /s \
    2>"$work/report" >/dev/null
  sed -n 's/.* at the end: VmHWM \([0-9]*\) kB.*/\1/p' "$work/report"
}

# The peak resident memory in kB of program $1 full-screen on the X server, read from /proc
# once it has shown frames for two seconds (the peak is the capture and the first frames).
x11_peak() {
  "$1" --time 1000 /s 2>/dev/null &
  saver=$!
  sleep 3
  awk '/^VmHWM/ { print $2 }' "/proc/$saver/status"
  kill -TERM "$saver" 2>/dev/null || true
  wait "$saver" 2>/dev/null || true
  saver=
}

# Prints one line: host and size, then MB and frames for each kB figure given.
report() {
  local name=$1 bytes=$2
  shift 2
  local line
  line=$(printf "%-36s" "$name")
  for kilobytes in "$@"; do
    line+=$(awk -v k="$kilobytes" -v b="$bytes" \
      'BEGIN { printf "  %7.1f MB %5.2f frames", k * 1024 / 1e6, k * 1024 / b }')
  done
  echo "$line"
}

# The heap's peak in heaptrack's profile $1: its blocks of a megabyte or more, each with the
# first four calls of ours that made it, innermost first.
peak_blocks() {
  heaptrack_print -f "$1" --print-peaks 1 --print-allocators 0 --print-leaks 0 \
    --print-temporary 0 -n 12 2>/dev/null | awk -v root="$PWD/" '
    /^PEAK MEMORY CONSUMERS/ { peaks = 1; next }
    peaks && /^[A-Z][A-Z ]+$/ { peaks = 0 }
    !peaks { next }
    / consumed over .* calls from:$/ { flush(); size = $1; calls = 0; line = ""; next }
    size != "" && /^    [^ ]/ { call = $0; sub(/^ +/, "", call); if (call != "operator()") sub(/\(.*/, "", call); next }
    size != "" && /^      at / && call != "" {
      where = $2; sub(root, "", where)
      if (call !~ /^std::/ && calls < 4) { line = line (calls ? " < " : "") call " " where; ++calls }
      call = ""; next }
    function flush() { if (size ~ /M$/) printf "  %8s  %s\n", size, line; size = "" }
    END { flush() }'
  heaptrack_print -f "$1" 2>/dev/null | sed -n 's/^peak heap memory consumption: /  peak heap: /p'
}

# Heap profiles: headless (no output) and under Xvfb.
if [ -n "$profile" ]; then
  for size in $sizes; do
    width=${size%x*} height=${size#*x}
    for host in $hosts; do
      rm -f "$work"/profile.*
      case $host in
        headless)
          "$desktop" "$width" "$height" "$work/desktop.ppm"
          heaptrack -o "$work/profile" "$program" --headless --screen "$work/desktop.ppm" \
            --time 1000 --ticks 30 /s >/dev/null 2>&1
          rm -f "$work/desktop.ppm"
          ;;
        x11)
          start_server "$size"
          heaptrack -o "$work/profile" "$program" --time 1000 /s >/dev/null 2>&1 &
          tracer=$!
          sleep 4
          # The saver is heaptrack's child; SIGTERM ends it as XScreenSaver would.
          traced=$(pgrep -P "$tracer" -x "$(basename "$program")" || true)
          [ -z "$traced" ] || kill -TERM "$traced" 2>/dev/null || true
          wait "$tracer" || true
          stop_server
          ;;
        *) echo "ZORVAN_HOSTS: headless or x11, not $host" >&2; exit 2 ;;
      esac
      echo "heap at its peak: $host $size (a frame is $((width * height * 4)) bytes)"
      peak_blocks "$work"/profile.*
    done
  done
  exit 0
fi

programs=("$program")
[ -z "$base" ] || programs+=("$base")
printf "%-36s" "peak resident memory of /s"
for each in "${programs[@]}"; do printf "  %-26s" "$(basename "$(dirname "$each")")/$(basename "$each")"; done
echo
for size in $sizes; do
  width=${size%x*} height=${size#*x}
  bytes=$((width * height * 4))
  for host in $hosts; do
    case $host in
      headless)
        "$desktop" "$width" "$height" "$work/desktop.ppm"
        for output in none digest frames animation; do
          ticks=30
          case $output in
            none) options=() ;;
            digest) options=(--digest) ;;
            frames) options=(--frames "$work/frames") ticks=5 ;;  # a PNG file takes a while
            animation) options=(--animation "$work/run.gif") ;;
          esac
          figures=()
          for each in "${programs[@]}"; do
            figures+=("$(headless_peak "$each" "$work/desktop.ppm" "$ticks" "${options[@]}")")
            rm -rf "$work/frames"
          done
          report "headless $size, output $output" "$bytes" "${figures[@]}"
        done
        rm -f "$work/desktop.ppm" "$work/run.gif"
        ;;
      x11)
        figures=()
        for each in "${programs[@]}"; do
          start_server "$size"
          figures+=("$(x11_peak "$each")")
        done
        stop_server
        report "x11 (Xvfb) $size" "$bytes" "${figures[@]}"
        ;;
      *) echo "ZORVAN_HOSTS: headless or x11, not $host" >&2; exit 2 ;;
    esac
  done
done
echo "a frame: width x height x 4 bytes; MB: 10^6 bytes"
