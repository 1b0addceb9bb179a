#!/usr/bin/env bash
# Pinned digests of small headless runs on tiny screens whose frames can be worked out by hand.
. "$(dirname "$0")/../support/prologue.sh" program "$@"

# ppm FILE WIDTH HEIGHT R G B: a screen of one colour.
ppm() {
  local file=$1 width=$2 height=$3
  printf 'P6\n%d %d\n255\n' "$width" "$height" >"$file"
  for _ in $(seq $((width * height))); do printf "\\x$(printf %02x "$4")\\x$(printf %02x "$5")\\x$(printf %02x "$6")"; done >>"$file"
}

# The digest of a frame of one colour: SHA-256 of its RGB bytes.
uniform_digest() {
  local count=$1
  for _ in $(seq "$count"); do printf "\\x$(printf %02x "$2")\\x$(printf %02x "$3")\\x$(printf %02x "$4")"; done |
    sha256sum | cut -d' ' -f1
}

# run NAME EXPECTED-DIGESTS... -- ARGS: the host's digests, frame by frame.
check() {
  local name=$1 expected=$2
  shift 2
  local got
  got=$("$zorvan" --headless --digest "$@" 2>&1 | awk '{print $2}' | tr '\n' ' ')
  [ "$got" = "$expected" ] || fail "$name: got [$got] expected [$expected]"
}

repeat() { local out=""; for _ in $(seq "$1"); do out="$out$2 "; done; printf '%s' "$out"; }

# The pinned --time reaches the saver's seed alone: the program defines no time() of the C
# library's, which every shared library in the process would then read.
nm -D --defined-only "$zorvan" >"$work/exported" || fail "nm cannot read the program"
grep -E ' T time$' "$work/exported" && fail "the program replaces the C library's time()"

ppm "$work/black.ppm" 8 4 0 0 0
ppm "$work/white.ppm" 8 4 255 255 255
black=$(uniform_digest 32 0 0 0)
gray254=$(uniform_digest 32 254 254 254)

# Time 1766000000 begins with 217 ticks of Hold, no conditioning: the black screen stays black.
check "hold on black" "$(repeat 5 "$black")" --screen "$work/black.ppm" --time 1766000000 --ticks 5 /s
# Time 1766000009 begins with Hold, posterized and doubled: white becomes (254, 254, 254).
check "posterized hold on white" "$(repeat 4 "$gray254")" --screen "$work/white.ppm" --time 1766000009 --ticks 4 /s
# Time 1766000004 begins with Jolt: a jolt of black with black fills is black.
check "jolt on black" "$(repeat 6 "$black")" --screen "$work/black.ppm" --time 1766000004 --ticks 6 /s
# Time 1766000003 begins with Tear: a torn black picture, black entering from the left, is black.
check "tear on black" "$(repeat 6 "$black")" --screen "$work/black.ppm" --time 1766000003 --ticks 6 /s
# Time 1766000005 begins with Snow: no frame is the black picture, and the snow changes.
snow=$("$zorvan" --headless --digest --screen "$work/black.ppm" --time 1766000005 --ticks 3 /s | awk '{print $2}')
[ "$(printf '%s\n' "$snow" | sort -u | wc -l)" -eq 3 ] || fail "snow frames repeat: $snow"
printf '%s\n' "$snow" | grep -q "$black" && fail "snow left a black frame"

# Regression pins: the first frames of a Snow and a Stripes run on the 8 x 4 white screen (the
# whole-run test checks the same runs against the reference engine).
check "snow on white" "4f4648dfa812ca5356ef61fee80d2ec1a311467c616a9970a7ded760f2cebe0f ef4ddd589509475920162859b0b146b821ffcba244cba787614ae8b8d7e411ad " --screen "$work/white.ppm" --time 1766000005 --ticks 2 /s
check "stripes on white" "653165a5f18f82b080250f0b62be6989862787e2e77ec35342f6a7d29af8d8d9 146b1e56d7a1069eed7a64214d6ccfbe33721f16a72018d48f8875cd3f7935a2 " --screen "$work/white.ppm" --time 1766000008 --ticks 2 /s

finish "pinned runs"
