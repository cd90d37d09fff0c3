#!/usr/bin/env bash
# The installed shell functions (bash and zsh) follow the shell-file
# protocol: an empty file from mktemp named by DELVER_SHELL_FILE, sourced
# after the program and removed, the program's exit status returned; also
# when the program writes nothing, and when the run is interrupted. (What
# the real program's go-to and SET do through them: shell_effects.sh.)
#
#   shell_function.sh PREFIX SOURCE_DIR
set -uo pipefail
. "$(dirname "$0")/common.sh"

# A stand-in program that writes what a go-to and two SETs would write, and
# records the file it was given.
mkdir -p "$work/fake" "$work/target dir" "$work/tree/docs"
cat >"$work/fake/delver" <<'SCRIPT'
#!/bin/sh
{ echo "file=$DELVER_SHELL_FILE"; [ -f "$DELVER_SHELL_FILE" ] && [ ! -s "$DELVER_SHELL_FILE" ] && echo empty
  echo "args=$*"; } >"$RECORD"
[ "$1" = interrupt ] && kill -INT 0
cat >"$DELVER_SHELL_FILE" <<'LINES'
cd -- "$TARGET"
export DELVER_TEST_VALUE='it'\''s $(not run) `nor this`'
unset DELVER_TEST_GONE
LINES
exit 3
SCRIPT
chmod +x "$work/fake/delver"
printf 'hello\n' >"$work/tree/readme.txt"

for shell in bash zsh; do
  command -v $shell >/dev/null || { echo "$shell is not installed"; continue; }
  fn=$prefix/share/delver/delver.$shell
  tmp=$work/tmp-$shell
  mkdir -p "$tmp"
  export TMPDIR=$tmp RECORD=$work/record-$shell TARGET="$work/target dir"

  # The protocol, with the stand-in.
  out=$(cd "$work" && DELVER_TEST_GONE=x PATH=$work/fake:$PATH timeout 20 $shell -c '
    . "$1"
    trap "echo user trap" INT
    trap >"$2/trap-before"
    delver "*.TXT" "/G"; rc=$?
    echo "status=$rc"
    echo "pwd=$PWD"
    echo "value=$DELVER_TEST_VALUE"
    echo "gone=${DELVER_TEST_GONE-unset}"
    echo "file=${DELVER_SHELL_FILE-unset}"
    trap >"$2/trap-after"
    [ -s "$2/trap-before" ] && cmp -s "$2/trap-before" "$2/trap-after" && echo "trap kept"
  ' _ "$fn" "$work" 2>&1)
  grep -qx 'status=3' <<<"$out" || fail "$shell: the program's exit status is returned: $out"
  grep -qx "pwd=$TARGET" <<<"$out" || fail "$shell: the cd line changes the shell's directory: $out"
  grep -qxF "value=it's \$(not run) \`nor this\`" <<<"$out" || fail "$shell: the export line sets the value as written: $out"
  grep -qx 'gone=unset' <<<"$out" || fail "$shell: the unset line removes the variable: $out"
  grep -qx 'file=unset' <<<"$out" || fail "$shell: DELVER_SHELL_FILE does not stay in the shell: $out"
  grep -qx 'trap kept' <<<"$out" || fail "$shell: the user's INT trap is put back: $out"
  grep -qx "file=$tmp/delver\.[A-Za-z0-9]*" "$RECORD" || fail "$shell: the file comes from mktemp in TMPDIR: $(cat "$RECORD")"
  grep -qx 'empty' "$RECORD" || fail "$shell: the file exists and is empty when the program starts"
  grep -qx 'args=\*.TXT /G' "$RECORD" || fail "$shell: the arguments reach the program unchanged: $(cat "$RECORD")"
  [ -z "$(ls -A "$tmp")" ] || fail "$shell: the file is removed: $(ls -A "$tmp")"

  # An interrupted run still removes the file.
  (cd "$work" && PATH=$work/fake:$PATH timeout 20 setsid $shell -c '. "$1"; delver interrupt; echo "after=$?"' _ "$fn" \
    >"$work/out-$shell" 2>&1)
  [ -z "$(ls -A "$tmp")" ] || fail "$shell: an interrupted run removes the file: $(ls -A "$tmp")"
  grep -qx 'after=130' "$work/out-$shell" || fail "$shell: an interrupted run returns 130: $(cat "$work/out-$shell")"

  # The real program, with nothing to write for the shell.
  out=$(cd "$work/tree" && PATH=$prefix/bin:$PATH DELVER_DRIVES="C=$work/tree" timeout 20 $shell -c '
    . "$1"
    delver "*.TXT" /N; echo "status=$?"
    delver "*.NON" /N; echo "status=$?"
    echo "pwd=$PWD"
  ' _ "$fn" 2>&1 | tr -d '\r')
  expected="C:\\README.TXT
status=0
status=1
pwd=$work/tree"
  [ "$out" = "$expected" ] || fail "$shell: the real program runs through the function: $out"
  [ -z "$(ls -A "$tmp")" ] || fail "$shell: no file is left after the real program: $(ls -A "$tmp")"
done

finish "shell functions as expected"
