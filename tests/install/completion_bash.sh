#!/usr/bin/env bash
# The installed bash completion loads (by itself, and through the loader of
# the bash-completion package from the installed place) and completes the
# argument options, the switches after "/" and the drive letters of the
# drive map.
#
#   completion_bash.sh PREFIX SOURCE_DIR
set -uo pipefail
. "$(dirname "$0")/common.sh"
mkdir "$work/c" "$work/e"

# Runs completion for the line; prints the candidates on one line.
cat >"$work/complete.bash" <<'SCRIPT'
complete_line() {
  COMP_LINE=$1 COMP_POINT=${#1} COMPREPLY=()
  local words
  read -ra words <<<"$1"
  COMP_WORDS=("${words[@]}") COMP_CWORD=$((${#words[@]} - 1))
  [[ $1 == *' ' ]] && COMP_CWORD=${#words[@]} COMP_WORDS+=("")
  local completion function
  completion=$(complete -p delver) || return 1
  function=${completion#*-F } function=${function%% *}
  "$function" delver "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
  echo "${COMPREPLY[*]}"
}
SCRIPT

export PATH=$prefix/bin:$PATH
export DELVER_DRIVES="C=$work/c;E=$work/e;G=$work/missing"

# The completion as the bash-completion package would find it.
loader=/usr/share/bash-completion/bash_completion
loads() {
  if [ -r "$loader" ]; then
    timeout 20 bash --norc -c '. "$1"; XDG_DATA_DIRS=$2 _completion_loader delver; . "$3"; shift 3; for l; do complete_line "$l"; done' \
      _ "$loader" "$prefix/share" "$work/complete.bash" "$@"
  else
    timeout 20 bash --norc -c '. "$1"; . "$2"; shift 2; for l; do complete_line "$l"; done' \
      _ "$prefix/share/bash-completion/completions/delver" "$work/complete.bash" "$@"
  fi
}

mapfile -t blocks < <(loads 'delver /' 'delver /N' 'delver -n' 'delver --' 'delver ' 'delver e' 'delver C: ' \
                             'delver *.TXT ' 'delver /d' 'delver --host-path C:\\X.TXT ' 'delver --print --' \
                             'delver --print0 ' 'delver --lf-endings *.TXT ')
[ "${#blocks[@]}" -eq 13 ] || { echo "the completion did not load: ${blocks[*]}"; exit 1; }
for form in /P /W /S /N /NP /D+ /D- /O: /C: /B: /T /X /K; do
  grep -qw -- "$form" <<<"${blocks[0]}" || check "\"/\" offers $form" "$form" "${blocks[0]}"
done
check '"/N" gives the N forms' '/N /NR /NP /NV' "${blocks[1]}"
check '"-n" keeps the case and the dash' '-n -nr -np -nv' "${blocks[2]}"
check '"--" gives the argument options' '--help --version --drives --host-path --print --print0 --lf-endings' "${blocks[3]}"
check 'an empty word gives the mapped drives that exist' 'C: E:' "${blocks[4]}"
check '"e" gives its drive in its case' 'e:' "${blocks[5]}"
check 'a drive list may stand before a drive' 'C: E:' "${blocks[6]}"
check 'no drive after the file specification' '' "${blocks[7]}"
check '"/d" gives the D forms' '/d /d+ /d- /d:' "${blocks[8]}"
check 'every argument of --host-path may begin with a drive' 'C: E:' "${blocks[9]}"
check 'the options go on after --print' '--help --version --drives --host-path --print --print0 --lf-endings' "${blocks[10]}"
check 'a drive may follow --print0' 'C: E:' "${blocks[11]}"
check 'no drive after the file specification that follows an option' '' "${blocks[12]}"

finish "bash completion as expected"
