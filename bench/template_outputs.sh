#!/bin/sh
# The standard output, error output and exit code of a fixed set of /O and
# /C command lines over a fixed tree, from two builds: prints every command
# line whose results differ and the count of those that agree, and fails
# when any differs. Run it against a build from before a change to the
# template code.
#
#   bench/template_outputs.sh BEFORE [AFTER, default build/delver]
set -eu
[ $# -ge 1 ] || { echo "usage: $0 BEFORE [AFTER]"; exit 2; }
before=$1
after=${2:-build/delver}
for b in "$before" "$after"; do
  [ -x "$b" ] || { echo "no program at $b"; exit 2; }
done

tree=$(mktemp -d "${TMPDIR:-/tmp}/delver-templates-XXXXXX")
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/DOC/OLD" "$tree/EMPTY" "$tree/Long Directory"
printf '%s' hello >"$tree/A.TXT"
printf '%012d' 0 >"$tree/B.DAT"
: >"$tree/DOC/C.TXT"
head -c 123456 /dev/zero >"$tree/DOC/D.BIN"
: >"$tree/DOC/OLD/E.TXT"
: >"$tree/long name file.txt"
: >"$tree/Long Directory/another long name.doc"
: >"$tree/.hidden"
touch -d '1996-01-05 09:05:32' "$tree/A.TXT" "$tree/DOC/OLD/E.TXT"
touch -d '2001-12-31 23:59:58' "$tree/B.DAT"
chmod 444 "$tree/B.DAT" "$tree/DOC/C.TXT"
export DELVER_DRIVES="C=$tree"
set -f
unset DELVER DELVER_THREADS

out=$(mktemp -d "${TMPDIR:-/tmp}/delver-templates-out-XXXXXX")
trap 'rm -rf "$tree" "$out"' EXIT
# run PROGRAM NAME: PROGRAM on the arguments in $line (quoted for the
# shell), its three results in $out/NAME.*.
run() {
  program=$1 name=$2
  eval "set -- $line"
  code=0
  "$program" "$@" >"$out/$name.1" 2>"$out/$name.2" </dev/null || code=$?
  echo "$code" >"$out/$name.code"
}

total=0
same=0
while IFS= read -r line; do
  [ -n "$line" ] || continue
  total=$((total + 1))
  run "$before" before
  run "$after" after
  if cmp -s "$out/before.1" "$out/after.1" && cmp -s "$out/before.2" "$out/after.2" &&
    cmp -s "$out/before.code" "$out/after.code"; then
    same=$((same + 1))
  else
    echo "differs: $line"
  fi
done <<'EOF'
'C:*.*' '/O:"&F"'
'C:*.*' '/O:"&f"'
'C:*.*' '/O:"<&D|&P|&N|&R|&X>"'
'C:*.*' '/O:"<&S|&$|&G|&L>"'
'C:*.*' '/O:"<&A|&B>"'
'C:*.*' '/O:"<&1|&2|&3|&4|&5|&6>"'
'C:*.*' '/O:"<&W|&Z|&Y>"'
'C:*.*' '/O:"<&J>"'
'C:*.*' '/O:"a&Eb&Qc&&d"'
'C:*.*' '/O:"&T&_x&I|"'
'C:*.*' '/O:"&K&&&N&"'
'C:*.*' '/O:"&"'
'C:*.*' '/O:"&#|&@|&#3|&@3|&#0|&@9|&#x"'
'C:*.*' '/O:"&N&U"'
'C:*.NO' '/O:"&N&U"'
'C:*.NO' '/O:"&N"'
'C:*.*' '/O:"&D&H  &N"'
'C:*.*' '/O:"&P&H&N&U"'
'C:*.*' '/O:"&h&H&N"'
'C:*.*' '/O:"&&H&N"'
'C:*.*' '/O:"&&&H&N"'
'C:*.*' '/O:"&CD/dir/file/"'
'C:*.*' '/O:"&CR/ro//."'
'C:*.*' '/O:"&CA|x&&y|z|"'
'C:*.*' '/O:"&CH/&N/&F/!"'
'C:*.*' '/O:"&CS/s/-/&CD/d/-/"'
'C:*.*' '/O:"&cd/<&N>/&F/"'
'C:*.*' '/O:"&CA#n&#y#z"'
'C:*.*' '/O:"&CA1&#1x1"'
'C:*.*' '/O:"&CD1&@1x1"'
'C:*.*' '/O:"&CAXyesxnoX"'
'C:*.*' '/O:"<&N>&CAXyesxnoX"'
'C:*.*' '/O:"&CAXaxbX&CA/a/b/X"'
'C:*.*' '/O:"&CDXaxbX&CA/a/b/X"'
'C:*.*' '/O:"&CAXaxbX&HcX&N"'
'C:*.*' '/O:"&CDXaxbX&HcX&N"'
'C:*.*' '/O:"&CA/x/y"'
'C:*.*' '/O:"&CQ/x/y/"'
'C:*.*' '/O:"&CA&x&y&"'
'C:*.*' '/O:"&CA/&H/x/"'
'C:*.*' '/O:"&CA/x/&u/"'
'C:*.*' '/O:"&CA/&C/x/"'
'C:*.*' '/O:"&CAxyesxnox"'
'C:*.*' '/O:"&C"'
'C:*.*' '/O:"&CA/"'
'C:*.*' '/O:"01234567890123456789012345678901234567890123456789012345678901234567890123456789"'
'C:*.*' '/O:"012345678901234567890123456789012345678901234567890123456789012345678901234567890"'
'C:*.*' '/O:"&N /X'
'C:*.*' '/O:"a	b&N"'
'C:*.*' '/O:""'
'C:*.*' '/O:"&N"' '/N'
'C:*.*' '/O:"&N"' '/B'
'C:*.*' '/O?'
'C:*.*' '/C?'
'C:*.*' '/O:"&N"' '/F2'
'C:*.TXT' '/O:"&N"' '/D:1-1-96,1-10-96'
'C:*.*' '/O:"&N"' '/A:R+'
'C:*.*' '/O:"&N"' '/H'
'C:*.*' '/O:"&N &3"' '/S:1K-'
'C:*.*' '/O:"&N"' '/NR'
'C:*.*' '/O:"&#3 &N"' '/I'
'C:*.*' '/O:"&N&CA|+|-|"' '/D+'
'C:*.TXT' '/C:"echo &N"' '/Y'
'C:*.TXT' '/C:"echo &Q&W&Q &CR/ro/rw/"' '/Y'
'C:*.TXT' '/C:"echo &N"' '/Y' '/F1'
'C:*.TXT' '/C:"&CAXyesxnoX"' '/Y'
EOF
echo "$total command lines, $same with the same output, error output and exit code"
[ "$same" -eq "$total" ]
