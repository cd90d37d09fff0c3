# Sourced by the tests of the installed tree, which are run as
# `TEST.sh PREFIX SOURCE_DIR`: the two directories made absolute, a scratch
# directory removed at exit, and the count of failed checks.
prefix=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# check DESCRIPTION EXPECTED ACTUAL
check() {
  [ "$2" = "$3" ] || { fail "$1"; echo "  expected: $2"; echo "  actual:   $3"; }
}
# Says what passed, or exits 1 after the failures above.
finish() {
  [ "$failures" -eq 0 ] && echo "$1"
  exit $((failures > 0))
}
