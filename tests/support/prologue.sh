# The start that every shell test shares. A test sources it with what it is given:
#   . "$(dirname "$0")/../support/prologue.sh" program "$@"   (the zorvan program, in $zorvan)
#   . "$(dirname "$0")/../support/prologue.sh" build "$@"     (a build folder, in $build)
# It gives a scratch folder $work removed at exit, fail MESSAGE that counts a failure and goes
# on, and finish NAME that ends the test with its verdict.
# Not `set -e`: the tests run the program to look at its exit codes, and report every failure.
set -u

case "${1:-}:${2:-}" in
program:?*) zorvan=$2 ;;
build:?*) build=$2 ;;
*)
  echo "usage: $0 ${1:-program} PATH" >&2
  exit 2
  ;;
esac
if [ -n "${zorvan:-}" ] && [ ! -x "$zorvan" ]; then
  echo "$0: no program at $zorvan" >&2
  exit 2
fi
if [ -n "${build:-}" ] && [ ! -d "$build" ]; then
  echo "$0: no build folder at $build" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zorvan-test-XXXXXX")
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$1: $failures failure(s)"
    exit 1
  fi
  echo "$1: all checks passed"
  exit 0
}
