# Xvfb for the benchmarks, sourced by them: `xvfb_start SIZE [DEPTH]` starts one with a screen of
# SIZE (WIDTHxHEIGHT) and DEPTH bits (24) in the background, its display file in "$work";
# `server` is its process and `x_display` its name. False, with the reason on stderr, when it has
# not told its display within 15 s. -noreset keeps a painted picture after its painter has gone.
# `xvfb_stop` ends it, if one runs.
# shellcheck shell=bash disable=SC2034,SC2154  # $work is the caller's; $server and $x_display are for it
xvfb_start() {
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 "$1x${2:-24}" -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
  server=$!
  for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.05; done
  [ -s "$work/display" ] || { echo "Xvfb $1 did not start" >&2; return 1; }
  x_display=":$(head -n1 "$work/display")"
}

xvfb_stop() {
  if [ -n "${server:-}" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    server=
  fi
}
