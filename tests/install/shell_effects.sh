#!/usr/bin/env bash
# The real program through the installed shell functions (bash and zsh): a
# go-to (/GF) changes the calling shell's directory, a SET of /C exports the
# variable with its value as written, and a SET of PATH leaves the shell a
# working command path in host form.
#
#   shell_effects.sh PREFIX SOURCE_DIR
set -uo pipefail
. "$(dirname "$0")/common.sh"

mkdir -p "$work/tree/docs/deep dir" "$work/tree/bin"
printf 'x\n' >"$work/tree/docs/deep dir/readme.txt"
printf '#!/bin/sh\necho tool ran\n' >"$work/tree/bin/mytool"
chmod +x "$work/tree/bin/mytool"

for shell in bash zsh; do
  command -v $shell >/dev/null || { echo "$shell is not installed"; continue; }
  fn=$prefix/share/delver/delver.$shell
  export TMPDIR=$work/tmp-$shell
  mkdir -p "$TMPDIR"
  out=$(cd "$work/tree" && PATH=$prefix/bin:/usr/bin:/bin DELVER_DRIVES="C=$work/tree" COMSPEC=/bin/sh \
    timeout 20 $shell -c '
    . "$1"
    delver README.TXT /GF >/dev/null; echo "status=$?"
    echo "pwd=$PWD"
    delver README.TXT "/C:SET delver_t=it'\''s \$(no) \`nor\` &N" /Y >/dev/null; echo "status=$?"
    printf "value=%s\n" "$DELVER_T"
    delver README.TXT "/C:SET PATH=C:\\BIN" /Y >/dev/null; echo "status=$?"
    mytool
    command -v ls >/dev/null && echo "ls found"
    delver README.TXT "/C:SET PS1=\$(echo owned)" /Y >/dev/null 2>"$2"; echo "status=$?"
    delver README.TXT "/C:SET TMOUT=1" /Y >/dev/null 2>>"$2"; echo "status=$?"
    echo "tmout=${TMOUT-unset}"
  ' _ "$fn" "$work/err-$shell" 2>&1 | tr -d '\r')
  expected="status=0
pwd=$work/tree/docs/deep dir
status=0
value=it's \$(no) \`nor\` README.TXT
status=0
tool ran
ls found
status=0
status=0
tmout=unset"
  [ "$out" = "$expected" ] || fail "$shell: go-to and SET through the function: got
$out
expected
$expected"
  grep -q 'PS1' "$work/err-$shell" || fail "$shell: a SET of PS1 is refused with a line: $(cat "$work/err-$shell")"
  grep -q 'TMOUT' "$work/err-$shell" || fail "$shell: a SET of TMOUT is refused with a line: $(cat "$work/err-$shell")"
  [ -z "$(ls -A "$TMPDIR")" ] || fail "$shell: no file is left: $(ls -A "$TMPDIR")"
done

finish "go-to and SET reach the calling shell"
