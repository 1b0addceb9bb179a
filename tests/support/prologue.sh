# The start that every shell test shares. A test sources it with what it is given:
#   . "$(dirname "$0")/../support/prologue.sh" program "$@"   (the zorvan program, in $zorvan)
#   . "$(dirname "$0")/../support/prologue.sh" build "$@"     (a build folder, in $build)
#   . "$(dirname "$0")/../support/prologue.sh" packages "$@"  (build/packages, in $packages)
# The test's own "$@" stays as it was ($1 the path, then any others). The prologue gives a
# scratch folder $work removed at exit, fail MESSAGE that counts a failure and goes on,
# check_that MESSAGE COMMAND... that fails with MESSAGE unless COMMAND succeeds, and finish NAME
# that ends the test with its verdict.
# Not `set -e`: the tests run the program to look at its exit codes, and report every failure.
set -u

case "${1:-}:${2:-}" in
program:?*) zorvan=$2 ;;
build:?*) build=$2 ;;
packages:?*) packages=$2 ;;
*)
  echo "usage: $0 ${1:-program} PATH" >&2
  exit 2
  ;;
esac
if [ -n "${zorvan:-}" ] && [ ! -x "$zorvan" ]; then
  echo "$0: no program at $zorvan" >&2
  exit 2
fi
for folder in "${build:-}" "${packages:-}"; do
  if [ -n "$folder" ] && [ ! -d "$folder" ]; then
    echo "$0: no folder at $folder" >&2
    exit 2
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zorvan-test-XXXXXX")
trap 'rm -rf "$work"' EXIT

failures=0 checks=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
check_that() {
  local what=$1
  shift
  checks=$((checks + 1))
  "$@" || fail "$what"
}

finish() {
  if [ "$failures" -ne 0 ]; then
    if [ "$checks" -gt 0 ]; then echo "$1: $failures failure(s) in $checks checks"; else echo "$1: $failures failure(s)"; fi
    exit 1
  fi
  if [ "$checks" -gt 0 ]; then echo "$1: all $checks checks passed"; else echo "$1: all checks passed"; fi
  exit 0
}
