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

# Ctrl-Z at the go-to prompt, on a terminal in an interactive shell with
# job control: under the function it stops nothing (a stop would end the
# function and lose the file), so the answer that follows still goes there.
# `script` gives the shell its terminal; the keys are typed once the prompt
# shows.
if command -v script >/dev/null; then
  for shell in bash zsh; do
    command -v $shell >/dev/null || continue
    fn=$prefix/share/delver/delver.$shell
    export TMPDIR=$work/tmp-$shell
    case $shell in bash) interactive="bash --norc --noprofile -i" ;; zsh) interactive="zsh -f -i" ;; esac
    coproc terminal { cd "$work/tree" && PATH=$prefix/bin:/usr/bin:/bin DELVER_DRIVES="C=$work/tree" TERM=xterm \
      timeout 30 script -qfec "$interactive" /dev/null 2>&1; }
    shown=
    # Reads what the terminal shows until it holds $1; false at the deadline.
    shows() {
      local c deadline=$((SECONDS + 20))
      while [[ $shown != *"$1"* ]]; do
        ((SECONDS < deadline)) && IFS= read -r -s -d '' -n 1 -t 20 c <&"${terminal[0]}" || return 1
        shown+=$c
      done
    }
    printf '. %s; delver README.TXT /G\n' "$fn" >&"${terminal[1]}"
    shows 'Go there?' || fail "$shell: no go-to prompt on the terminal: $shown"
    printf '\032' >&"${terminal[1]}"
    sleep 0.3
    printf 'y' >&"${terminal[1]}"
    # The next line is the shell's once the program has ended (it would read
    # what is typed while it runs).
    shows 'Total of file sizes' || fail "$shell: the run does not end after y: $shown"
    sleep 1
    printf 'echo "status=$?"; echo "pwd=$PWD"; exit\n' >&"${terminal[1]}"
    shows "pwd=$work/tree/docs/deep dir" || fail "$shell: after Ctrl-Z and y at the go-to prompt: $shown"
    [[ $shown == *"status=0"* ]] || fail "$shell: the function returns the program's status after Ctrl-Z: $shown"
    exec {terminal[1]}>&-
    wait
    [ -z "$(ls -A "$TMPDIR")" ] || fail "$shell: no file is left after Ctrl-Z: $(ls -A "$TMPDIR")"
  done
else
  echo "script is not installed: Ctrl-Z at the go-to prompt not tried"
fi

finish "go-to and SET reach the calling shell"
