#!/usr/bin/env bash
# Every example of the manual page's EXAMPLES section runs on a temporary
# tree as shown, and the README's first search and listings, and the
# manual page's listing sample, produce exactly the outputs printed under
# them. The examples are taken from the installed
# page as man renders it (so that what a reader copies is what runs) and
# from the README's console blocks ("$ " lines are commands, the lines
# below them their output).
#
#   examples.sh PREFIX SOURCE_DIR
set -uo pipefail
. "$(dirname "$0")/common.sh"
command -v groff >/dev/null || { echo "groff is not installed"; exit 77; }
command -v mformat >/dev/null || { echo "mtools is not installed"; exit 77; }
# The commands of /C run through SHELL, as in a login session.
export LC_ALL=C TZ=UTC PATH=$prefix/bin:$PATH TMPDIR=$work SHELL=/bin/sh
unset DELVER DELVER_DRIVES COMSPEC

# --- The manual page ---
tree=$work/tree
mkdir -p "$tree/docs" "$tree/src/lib"
printf 'hello\n' >"$tree/readme.txt"
printf 'to do\n' >"$tree/docs/notes.txt"
printf 'minutes\n' >"$tree/docs/Meeting Minutes.txt"
printf 'scratch\n' >"$tree/docs/old.tmp"
head -c 2000 /dev/zero | tr '\0' 'x' >"$tree/src/main.cpp"
# A command path inside the tree, for /T; the file is not executable, so
# the shell never runs it.
mkdir "$tree/bin"
: >"$tree/bin/grep"
# A floppy image beside the tree.
mformat -C -f 1440 -i "$tree/floppy.img" :: && mmd -i "$tree/floppy.img" ::DOS &&
  mcopy -i "$tree/floppy.img" "$tree/readme.txt" ::DOS/README.TXT || fail "cannot make a floppy image"

page=$(zcat "$prefix/share/man/man1/delver.1.gz" | groff -man -Tutf8 -P-cbou)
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
PATH=$tree/bin:$PATH timeout 60 bash "$runner" "$tree" "$work/man"
n=0
while IFS= read -r line; do
  n=$((n + 1))
  rc=$(cat "$work/man/$n.rc" 2>/dev/null)
  [ "$rc" = 0 ] || fail "manual example \"$line\" ends with exit code ${rc:-none}: $(head -5 "$work/man/$n.out")"
  ! grep -q 'Error:' "$work/man/$n.out" || fail "manual example \"$line\" reports an error: $(cat "$work/man/$n.out")"
done <<<"$examples"

# --- The README, and the sample the manual page shows with its command ---
# A transcript: "$ " lines are commands, the lines after each its output.
# The README's console blocks of its first search, listings, shell function
# and disk images come first;
# the manual page's listing sample runs on the tree they made.
transcript=$work/transcript
# The README installs under ~/.local; here that is the scratch prefix.
awk -v prefix="$prefix" '
  /^##+ / { section = ($0 == "## A first search" || $0 == "## The listings" || $0 == "## The shell function" ||
                      $0 == "### Disk images"); next }
  section && /^```console$/ { block = 1; next }
  block && /^```$/ { block = 0; next }
  block { gsub(/~\/\.local/, prefix); print }
' "$source_dir/README.md" >"$transcript"
readme_commands=$(grep -c '^\$ ' "$transcript")
[ "$readme_commands" -ge 10 ] || fail "the README's first search has too few commands ($readme_commands)"
awk '
  /^[A-Z]/ { section = ($0 == "LISTINGS"); next }
  section && /^ +\$ / { indent = index($0, "$") - 1; sample = 1; print substr($0, indent + 1); next }
  sample && ($0 == "" || substr($0, 1, indent) ~ /^ +$/) { print substr($0, indent + 1); next }
  { sample = 0 }
' <<<"$page" | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' >>"$transcript"
[ "$(grep -c '^\$ ' "$transcript")" -gt "$readme_commands" ] || fail "the manual page shows no listing with its command"

# The commands run from a directory where ./build/delver is the program.
mkdir -p "$work/run/build" "$work/out"
ln -s "$prefix/bin/delver" "$work/run/build/delver"
awk -v out="$work/out" '
  /^\$ / {
    n++; cmd = substr($0, 3)
    printf "{ %s\n} >\"%s/%d.out\" 2>&1; echo \"$?\" >\"%s/%d.rc\"\n", cmd, out, n, out, n
    printf "%s\n", cmd >(out "/" n ".cmd")
    printf "" >(out "/" n ".expected")
    next
  }
  n { print >>(out "/" n ".expected") }
' "$transcript" >"$work/transcript.bash"
count=$(grep -c '^\$ ' "$transcript")
(cd "$work/run" && timeout 60 bash "$work/transcript.bash")
for ((n = 1; n <= count; n++)); do
  cmd=$(cat "$work/out/$n.cmd")
  rc=$(cat "$work/out/$n.rc" 2>/dev/null)
  [ "$rc" = 0 ] || fail "\"$cmd\" ends with exit code ${rc:-none}: $(head -5 "$work/out/$n.out")"
  # Lines compare without the CR of the program's line ends and without
  # trailing blanks, which a Markdown file does not keep.
  if ! diff <(sed 's/\r$//; s/[ \t]*$//' "$work/out/$n.out") \
            <(sed 's/[ \t]*$//' "$work/out/$n.expected") >"$work/diff"; then
    fail "\"$cmd\" prints something else than shown:"; cat "$work/diff"
  fi
done
finish "examples run as shown"
