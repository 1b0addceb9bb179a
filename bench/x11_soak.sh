#!/usr/bin/env bash
# Soak run of the X11 host: the full-screen saver at 1920x1080 under Xvfb for SECONDS (default
# 120), its peak and current resident memory sampled from /proc every 10 s. Nothing may grow after
# the first sample. A benchmark: it prints figures. Usage: bench/x11_soak.sh [SECONDS] [shm|plain]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-120}
transport=${2:-shm}
program=${ZORVAN:-build/linux/zorvan}
[ -x "$program" ] || { echo "build first: cmake --build --preset linux --target zorvan" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "Xvfb is not installed (scripts/setup)" >&2; exit 2; }

work=$(mktemp -d)
cleanup() {
  [ -n "${saver:-}" ] && kill "$saver" 2>/dev/null && wait "$saver" 2>/dev/null
  [ -n "${server:-}" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

extension=()
[ "$transport" = plain ] && extension=(-extension MIT-SHM)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp "${extension[@]}" 3>"$work/display" \
  >/dev/null 2>&1 &
server=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

"$program" --time 1000 /s 2>"$work/err" &
saver=$!
memory() { awk '/^VmHWM|^VmRSS/ {printf "%s %s kB  ", $1, $2}' "/proc/$saver/status"; }
first_peak=""
for ((elapsed = 10; elapsed <= seconds; elapsed += 10)); do
  sleep 10
  kill -0 "$saver" 2>/dev/null || { echo "x11 soak: the saver ended early: $(cat "$work/err")"; exit 1; }
  peak=$(awk '/^VmHWM/ {print $2}' "/proc/$saver/status")
  [ -n "$first_peak" ] || first_peak=$peak
  echo "x11 soak ($transport): after ${elapsed} s: $(memory)"
done
kill -TERM "$saver"
wait "$saver" && code=0 || code=$?
saver=""
echo "x11 soak ($transport): peak resident after 10 s: $first_peak kB, at the end: $peak kB" \
  "($([ "$first_peak" = "$peak" ] && echo equal || echo "GREW by $((peak - first_peak)) kB")); exit code $code"
