#!/usr/bin/env bash
# CPU time per second of wall time (the program's, the X server's on its behalf, and both) and
# frames presented per second of the saver at 1920x1080
# under Xvfb, full-screen (/s) and on the root as XScreenSaver starts hacks (-root), beside
# XScreenSaver's decayscreen started the same way (-root). Usage: bench/x11_cpu.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
program=${ZORVAN:-build/linux/zorvan}
decayscreen=/usr/libexec/xscreensaver/decayscreen
[ -x "$program" ] || { echo "build first: cmake --build --preset linux --target zorvan" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "Xvfb is not installed (scripts/setup)" >&2; exit 2; }

work=$(mktemp -d)
cleanup() {
  [ -n "${server:-}" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
server=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
# The screen shows Xvfb's grey weave: a picture with detail to capture and disturb.
ticks_per_second=$(getconf CLK_TCK)

# CPU seconds (user + system) that process $1 has used so far.
cpu_seconds() {
  awk -v hz="$ticks_per_second" '{ sub(/^.*\) /, ""); printf "%.3f", ($12 + $13) / hz }' "/proc/$1/stat"
}

# Runs the command for $seconds, prints "name cpu-per-second frames-per-second".
measure() {
  local name=$1; shift
  local log; log="$work/$(echo "$name" | tr -c 'a-z0-9' '_').err"
  "$@" 2>"$log" &
  local pid=$!
  sleep 1  # start-up: the capture and the first frames are not the steady state
  local start_cpu; start_cpu=$(cpu_seconds $pid)
  local start_server; start_server=$(cpu_seconds $server)
  local start_time; start_time=$(date +%s.%N)
  sleep "$seconds"
  local end_cpu; end_cpu=$(cpu_seconds $pid)
  local end_server; end_server=$(cpu_seconds $server)
  local end_time; end_time=$(date +%s.%N)
  kill -TERM $pid; wait $pid || true
  local fps
  fps=$(sed -n 's/.* \([0-9.]*\) per second.*/\1/p' "$log" | tail -n1)
  awk -v n="$name" -v c0="$start_cpu" -v c1="$end_cpu" -v s0="$start_server" -v s1="$end_server" \
      -v t0="$start_time" -v t1="$end_time" -v fps="${fps:--}" 'BEGIN {
        d = t1 - t0
        printf "%-20s %8.1f%% %8.1f%% %8.1f%% %9s\n", n, 100 * (c1 - c0) / d, 100 * (s1 - s0) / d,
               100 * (c1 - c0 + s1 - s0) / d, fps }'
}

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
