#!/usr/bin/env bash
# The fixed runs: every command line of commands.txt run by the binary over
# the fixed tree of make_tree.sh, its standard output, standard error and
# exit code written into one transcript. `check` compares the transcript
# byte for byte with expected.txt; `record` writes expected.txt anew (after
# a change of output that is meant). The release in the banner is written
# as <VERSION>, so a new version changes no expected line.
#
#   run.sh check|record DELVER_BINARY VERSION
#
# Each line of commands.txt is a bash command that calls `delver` (the
# binary, standard input /dev/null) in the root of the tree, which is C:,
# with no file name expansion (a "*.*" reaches the binary as typed).
# $SCRATCH is a fresh copy of the tree made before each line, for the
# lines that change files; map it as a drive to use it.
set -uo pipefail
mode=${1:?check or record}
bin=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
version=${3:?the project version}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf -- "$work"' EXIT

bash "$here/make_tree.sh" "$work/tree" || exit 1
transcript=$work/transcript

run_line() {
  rm -rf -- "$work/scratch"
  cp -a "$work/tree" "$work/scratch"
  (
    cd "$work/tree" || exit 1
    exec env -i PATH=/usr/bin:/bin TZ=UTC LC_ALL=C SHELL=/bin/sh HOME="$work" \
      TREE="$work/tree" SCRATCH="$work/scratch" DELVER_BIN="$bin" DELVER_DRIVES="C=$work/tree" \
      timeout 20 bash -fc 'delver() { "$DELVER_BIN" "$@" </dev/null; }; '"$1"
  ) >"$work/out" 2>"$work/err"
  local rc=$?
  # The scratch directory's place is the only thing that differs between
  # machines.
  sed -i -e "s|$work/tree|<TREE>|g" -e "s|$work/scratch|<SCRATCH>|g" \
    -e "s|^DELVER ${version//./\\.}  |DELVER <VERSION>  |" "$work/out" "$work/err"
  printf '=== %s\n--- stdout\n' "$1"
  cat "$work/out"
  printf '\n--- stderr\n'
  cat "$work/err"
  printf '\n--- exit %d\n' "$rc"
}

count=0
while IFS= read -r line; do
  case $line in '' | '#'*) continue ;; esac
  run_line "$line"
  count=$((count + 1))
done <"$here/commands.txt" >"$transcript"

case $mode in
  record)
    cp "$transcript" "$here/expected.txt"
    echo "recorded $count command lines"
    ;;
  check)
    if cmp -s "$transcript" "$here/expected.txt"; then
      echo "$count command lines, every byte as expected"
    else
      echo "the fixed runs differ from expected.txt:"
      diff -a "$here/expected.txt" "$transcript" | head -80
      exit 1
    fi
    ;;
  *) echo "usage: run.sh check|record DELVER_BINARY VERSION" >&2; exit 2 ;;
esac
