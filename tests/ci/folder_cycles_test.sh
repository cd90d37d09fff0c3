#!/usr/bin/env bash
# The folder-cycle check on small trees: two folders that include each
# other, and a longer loop through a third, are each reported with the
# include lines that close them (exit 1); a one-way tree, a folder that
# includes itself and nested folders pass (exit 0).
#
#   folder_cycles_test.sh CHECK_SCRIPT
set -uo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# tree NAME FILE:INCLUDE... : a tree of empty headers with those includes.
tree() {
  local root=$work/$1
  shift
  mkdir -p "$root"
  for entry in "$@"; do
    local file=${entry%%:*} include=${entry#*:}
    mkdir -p "$root/$(dirname "$file")"
    [ -n "$include" ] && echo "#include \"$include\"" >>"$root/$file" || : >>"$root/$file"
  done
  echo "$root"
}

one_way=$(tree one_way core/a.h: output/b.h:core/a.h search/c.cpp:output/b.h search/c.cpp:core/a.h \
  output/d.cpp:output/b.h host/posix/e.cpp:host/shared/f.h host/shared/f.h:platform/g.h platform/g.h:)
out=$(bash "$check" "$one_way") || fail "a one-way tree is reported: $out"

pair=$(tree pair output/a.h:actions/b.h actions/b.h:output/a.h core/c.h:)
out=$(bash "$check" "$pair") && fail "two folders including each other pass"
grep -q "output -> actions  (output/a.h:1)" <<<"$out" || fail "the pair's include lines are not named: $out"
grep -q "actions -> output  (actions/b.h:1)" <<<"$out" || fail "the pair's include lines are not named: $out"

loop=$(tree loop startup/a.cpp:search/b.h search/b.h:actions/c.h actions/c.h:startup/a.h startup/a.h: core/d.h:)
out=$(bash "$check" "$loop") && fail "a loop of three folders passes"
[ "$(grep -c '^cycle' <<<"$out")" = 1 ] || fail "a loop of three folders is not one cycle: $out"
grep -q "core" <<<"$out" && fail "a folder outside the loop is named: $out"

[ "$failures" -eq 0 ] && echo "the folder-cycle check finds the cycles and only them"
exit $((failures > 0))
