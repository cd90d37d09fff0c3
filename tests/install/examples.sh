#!/usr/bin/env bash
# Every example of the manual page's EXAMPLES section runs on a temporary
# tree as shown, and the README's first search and listings produce exactly
# the outputs printed under them. The examples are taken from the installed
# page as man renders it (so that what a reader copies is what runs) and
# from the README's console blocks ("$ " lines are commands, the lines
# below them their output).
#
#   examples.sh PREFIX SOURCE_DIR
set -uo pipefail
prefix=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
command -v groff >/dev/null || { echo "groff is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
export LC_ALL=C TZ=UTC PATH=$prefix/bin:$PATH TMPDIR=$work
unset DELVER DELVER_DRIVES
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# --- The manual page ---
tree=$work/tree
mkdir -p "$tree/docs" "$tree/src/lib"
printf 'hello\n' >"$tree/readme.txt"
printf 'to do\n' >"$tree/docs/notes.txt"
printf 'minutes\n' >"$tree/docs/Meeting Minutes.txt"
head -c 2000 /dev/zero | tr '\0' 'x' >"$tree/src/main.cpp"

page=$(groff -man -Tutf8 -P-cbou "$prefix/share/man/man1/delver.1")
# The example lines: the indented ones of the EXAMPLES section.
examples=$(awk '/^[A-Z]/ { in_section = ($0 == "EXAMPLES"); next }
                in_section && /^          *[^ ]/ { sub(/^ +/, ""); print }' <<<"$page")
[ "$(grep -c '^delver' <<<"$examples")" -ge 5 ] || fail "the manual page has too few examples: $examples"
if LC_ALL=C grep -n '[^ -~]' <<<"$examples"; then
  fail "an example renders with characters that are not plain ASCII (a quote or dash not escaped)"
fi
runner=$work/man-examples.bash
{
  echo 'cd "$1" || exit 1'
  n=0
  while IFS= read -r line; do
    n=$((n + 1))
    printf '{ %s\n} >"$2/%d.out" 2>&1; echo "$?" >"$2/%d.rc"\n' "$line" $n $n
  done <<<"$examples"
} >"$runner"
mkdir "$work/man"
timeout 60 bash "$runner" "$tree" "$work/man"
n=0
while IFS= read -r line; do
  n=$((n + 1))
  rc=$(cat "$work/man/$n.rc" 2>/dev/null)
  [ "$rc" = 0 ] || fail "manual example \"$line\" ends with exit code ${rc:-none}: $(head -5 "$work/man/$n.out")"
  ! grep -q 'Error:' "$work/man/$n.out" || fail "manual example \"$line\" reports an error: $(cat "$work/man/$n.out")"
done <<<"$examples"

# --- The README ---
# The commands run from a directory where ./build/delver is the program.
mkdir -p "$work/readme/build" "$work/readme/out"
ln -s "$prefix/bin/delver" "$work/readme/build/delver"
runner=$work/readme.bash
awk -v out="$work/readme/out" '
  /^## / { section = ($0 == "## A first search" || $0 == "## The listings"); next }
  section && /^```console$/ { block = 1; next }
  block && /^```$/ { block = 0; next }
  block && /^\$ / {
    n++; cmd = substr($0, 3)
    printf "{ %s\n} >\"%s/%d.out\" 2>&1; echo \"$?\" >\"%s/%d.rc\"\n", cmd, out, n, out, n
    printf "%s\n", cmd >(out "/" n ".cmd")
    printf "" >(out "/" n ".expected")
    next
  }
  block { print >>(out "/" n ".expected") }
' "$source_dir/README.md" >"$runner"
count=$(ls "$work/readme/out"/*.cmd 2>/dev/null | wc -l)
[ "$count" -ge 10 ] || fail "the README's first search has too few commands ($count)"
(cd "$work/readme" && timeout 60 bash "$runner")
for ((n = 1; n <= count; n++)); do
  cmd=$(cat "$work/readme/out/$n.cmd")
  rc=$(cat "$work/readme/out/$n.rc" 2>/dev/null)
  [ "$rc" = 0 ] || fail "README command \"$cmd\" ends with exit code ${rc:-none}: $(head -5 "$work/readme/out/$n.out")"
  # Lines compare without the CR of the program's line ends and without
  # trailing blanks, which a Markdown file does not keep.
  if ! diff <(sed 's/\r$//; s/[ \t]*$//' "$work/readme/out/$n.out") \
            <(sed 's/[ \t]*$//' "$work/readme/out/$n.expected") >"$work/diff"; then
    fail "README command \"$cmd\" prints something else:"; cat "$work/diff"
  fi
done
[ "$failures" -eq 0 ] && echo "examples run as shown"
exit $((failures > 0))
