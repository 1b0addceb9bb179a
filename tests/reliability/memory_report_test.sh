#!/usr/bin/env bash
# The host's memory report: one line after the chosen frame and one at the end, numbers in kB;
# a bad frame number is refused.
. "$(dirname "$0")/../support/prologue.sh" program "$@"

report=$("$zorvan" --headless --ticks 12 --time 5 --report-memory-at 7 /s 2>&1 >/dev/null)
code=$?
[ "$code" -eq 0 ] || fail "exit code $code"
pattern='^zorvan: memory (at the start|at frame 7|at the end): VmHWM [0-9]+ kB VmRSS [0-9]+ kB after [0-9]+ ms$'
[ "$(grep -cE "$pattern" <<<"$report")" -eq 3 ] || fail "report: $report"
[ "$(grep -c 'at frame' <<<"$report")" -eq 1 ] || fail "frame lines: $report"

# Past the last frame there is only the start and the end.
report=$("$zorvan" --headless --ticks 3 --report-memory-at 7 /s 2>&1 >/dev/null)
[ "$(grep -c 'at frame' <<<"$report")" -eq 0 ] || fail "a frame line past the last frame: $report"

for bad in 0 -3 x ""; do
  "$zorvan" --headless --report-memory-at "$bad" /s >/dev/null 2>&1
  [ $? -eq 2 ] || fail "--report-memory-at '$bad' was not refused with 2"
done
finish "memory report"
