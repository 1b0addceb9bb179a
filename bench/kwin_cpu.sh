#!/usr/bin/env bash
# The saver's cost under KDE Plasma's KWin (its virtual mode, OpenGL on the software renderer):
# CPU per frame shown of the saver and of KWin, each divided by one frame's memcpy measured in the
# same run, and the time of one output's capture through KWin's screenshot service, the read that
# the saver makes at start-up.
# Usage: bench/kwin_cpu.sh [SECONDS] [WIDTHxHEIGHT]   (10 s, 1920x1080)
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
size=${2:-1920x1080}
width=${size%x*} height=${size#*x}
program=$(readlink -f "${ZORVAN:-build/linux/zorvan}")
tools=build/linux/tests/support/kwin
frame_copy=build/linux/bench/zorvan_frame_copy
for needed in "$program" "$tools/kwin_screenshot" "$tools/kwin_picture_layer" "$frame_copy"; do
  [ -x "$needed" ] || { echo "build first: cmake --build --preset linux ($needed)" >&2; exit 2; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/zorvan-bench-XXXXXX")
. tests/support/kwin_session.sh
hz=$(getconf CLK_TCK)
cpu_of() { awk -v hz="$hz" '{ sub(/^.*\) /, ""); printf "%.3f", ($12 + $13) / hz }' "/proc/$1/stat"; }
milliseconds() { date +%s%3N; }

kwin_start bench "$width" "$height" 1 || { echo "KWin did not start" >&2; exit 2; }
kwin_grant "$(readlink -f "$tools/kwin_screenshot")" \
  "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2"
kwin_grant "$program" "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2"
{
  printf 'P6\n%d %d\n255\n' "$width" "$height"
  head -c $((width * height * 3)) /dev/urandom
} >"$work/picture.ppm"
env $kwin_env "$tools/kwin_picture_layer" "$work/picture.ppm" >"$work/layer.out" 2>&1 &
track $!
wait_until 30 grep -q shown "$work/layer.out" || { echo "no picture shown" >&2; exit 2; }
captured() { env $kwin_env "$tools/kwin_screenshot" Virtual-0 "$work/capture.ppm" >/dev/null 2>&1; }
wait_until 30 captured || { echo "the capture tool is not granted" >&2; exit 2; }

# The capture: the best and the median of 9.
for _ in $(seq 9); do
  start=$(milliseconds)
  captured
  echo $(($(milliseconds) - start))
done | sort -n >"$work/captures"
echo "capture of one ${size} output through ScreenShot2: best $(head -n1 "$work/captures") ms," \
  "median $(sed -n 5p "$work/captures") ms"

# The saver: CPU of both over the run, after its first second.
env $kwin_env "$program" --time 1000 --fps-report /s >"$work/saver.out" 2>&1 &
saver=$!
track "$saver"
saver_shows() { captured && ! cmp -s "$work/picture.ppm" "$work/capture.ppm"; }
wait_until 30 saver_shows || { echo "the saver did not show" >&2; exit 2; }
sleep 1
own0=$(cpu_of "$saver") kwin0=$(cpu_of "$kwin_pid") wall0=$(milliseconds)
sleep "$seconds"
own1=$(cpu_of "$saver") kwin1=$(cpu_of "$kwin_pid") wall1=$(milliseconds)
kill -TERM "$saver"
wait "$saver"
frames_line=$(grep 'frames in' "$work/saver.out")
rate=$(sed -n 's/.* \([0-9.]*\) per second.*/\1/p' <<<"$frames_line")
copy=$("$frame_copy" "$width" "$height")
awk -v o0="$own0" -v o1="$own1" -v k0="$kwin0" -v k1="$kwin1" -v w0="$wall0" \
  -v w1="$wall1" -v rate="$rate" -v copy="$copy" -v size="$size" 'BEGIN {
    wall = (w1 - w0) / 1000; frames = rate * wall
    printf "saver at %s: %.1f frames/s; CPU per frame over one frame memcpy: saver %.2f, KWin %.2f\n",
      size, rate, (o1 - o0) / frames / copy, (k1 - k0) / frames / copy
    printf "  (saver %.3f s, KWin %.3f s of CPU in %.1f s; memcpy %.6f s)\n",
      o1 - o0, k1 - k0, wall, copy
  }'
