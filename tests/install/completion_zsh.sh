#!/usr/bin/env bash
# The installed zsh completion loads from site-functions as compinit would
# find it, and offers the argument options, the switches after "/" and the
# drive letters of the drive map. zsh's own completion widgets need a
# terminal, so the function runs here with compadd and _describe standing
# in: they keep what matches the typed prefix, as zsh's matching does.
#
#   completion_zsh.sh PREFIX SOURCE_DIR
set -uo pipefail
. "$(dirname "$0")/common.sh"
command -v zsh >/dev/null || { echo "zsh is not installed"; exit 77; }
mkdir "$work/c" "$work/e"
export PATH=$prefix/bin:$PATH
export DELVER_DRIVES="C=$work/c;E=$work/e;G=$work/missing"

out=$(timeout 20 zsh -f -c '
  fpath=("$1/share/zsh/site-functions" $fpath)
  autoload -Uz +X _delver || exit 1
  [[ $(head -1 "$1/share/zsh/site-functions/_delver") == "#compdef delver" ]] || exit 1
  setopt extendedglob
  # _describe [-t tag] descr array [-- array [opts]]: the names of the arrays.
  _describe() {
    local arg names=()
    while (( $# )); do
      case $1 in
        -t) shift 2 ;;
        --) shift ;;
        -S) shift 2 ;;
        *) if (( ${+parameters[$1]} )); then names+=(${(P)1%:*}); fi; shift ;;
      esac
    done
    names=(${names//\\/})
    print -r -- ${(M)names:#${PREFIX}*}
  }
  compadd() {
    while [[ $1 == -* && $1 != -- ]]; do [[ $1 == -S ]] && shift; shift; done
    shift
    print -r -- ${(M)@:#${PREFIX}*}
  }
  complete() { words=(${(z)1}); [[ $1 == *" " ]] && words+=(""); CURRENT=${#words}; PREFIX=${words[-1]}; _delver; print -r -- "|"; }
  complete "delver /N"; complete "delver --"; complete "delver "; complete "delver e"; complete "delver *.TXT "; complete "delver /b"; complete "delver --host-path C:\\\\X.TXT "; complete "delver --lf-endings --"; complete "delver --print "
' _ "$prefix" 2>&1)
[ $? -eq 0 ] || { echo "the completion did not load: $out"; exit 1; }
mapfile -t blocks < <(tr '\n' ' ' <<<"$out" | sed 's/ *| */\n/g')
check '"/N" gives the N forms' '/N /NR /NP /NV' "${blocks[0]}"
check '"--" gives the argument options' '--help --version --drives --host-path --print --print0 --lf-endings' "${blocks[1]}"
check 'an empty word gives the mapped drives that exist' 'C: E:' "${blocks[2]}"
check '"e" gives its drive in its case' 'e:' "${blocks[3]}"
check 'no drive after the file specification' '' "${blocks[4]}"
check '"/b" gives its form with an argument, in its case' '/b:' "${blocks[5]}"
check 'every argument of --host-path may begin with a drive' 'C: E:' "${blocks[6]}"
check 'the options go on after --lf-endings' '--help --version --drives --host-path --print --print0 --lf-endings' "${blocks[7]}"
check 'a drive may follow --print' 'C: E:' "${blocks[8]}"
finish "zsh completion as expected"
