# bash completion for delver: the argument options, the switches with their
# forms after "/" (or "-"), and the drive letters of the drive map (in the
# file specification and for --host-path).
#
# The words are taken from the line itself rather than from COMP_WORDS,
# since bash splits "C:" at its colon.

# The switch forms, without their "/".
_delver_switch_forms='P I W N L L+ L- S B: O: C: H X D D+ D- D: A: 0 NR T T: R M F G GF K Y NP NV V Z: US UK UJ 12 24'

_delver() {
  local line=${COMP_LINE:0:COMP_POINT}
  local -a words
  read -ra words <<<"$line"
  local cur=
  if [[ $line != *[[:blank:]] && ${#words[@]} -gt 1 ]]; then
    cur=${words[${#words[@]} - 1]}
    unset 'words[${#words[@]}-1]'
  fi
  # words now holds the command and the complete words before the current one.
  local word form first=1
  local -a candidates=()
  # The leading options that a command tail may follow.
  while [[ ${words[first]-} == --print || ${words[first]-} == --print0 || ${words[first]-} == --lf-endings ]]; do
    ((first++))
  done

  if [[ $first -eq ${#words[@]} && $cur == -* ]]; then
    for form in --help --version --drives --host-path --print --print0 --lf-endings; do
      [[ $form == "$cur"* ]] && candidates+=("$form")
    done
  fi
  if [[ $cur == /* || ($cur == -* && $cur != --*) ]]; then
    # Switch letters are read in either case; offer the case being typed.
    local lead=${cur:0:1} typed=${cur:1}
    for form in $_delver_switch_forms; do
      [[ $typed == *[a-z]* ]] && form=${form,,}
      [[ $form == "$typed"* ]] && candidates+=("$lead$form")
    done
  elif [[ $cur != -* && ( -z $cur || $cur == [A-Za-z] ) ]]; then
    # A drive letter belongs to the file specification: only drive lists may
    # stand before it. Every argument of --host-path is a DOS path.
    if [[ ${words[first]-} != --host-path ]]; then
      for word in "${words[@]:first}"; do
        [[ $word =~ ^[A-Za-z-]*:$ ]] || return 0
      done
    fi
    local entry letter
    while IFS= read -r entry; do
      entry=${entry%$'\r'}
      letter=${entry:0:1}
      # A drive with a note ("(missing)", "(not FAT)") is no drive.
      [[ $entry == ?:* && $entry != *'  ('* ]] || continue
      [[ -z $cur || ${letter^^} == "${cur^^}" ]] || continue
      [[ $cur == [a-z] ]] && letter=${letter,,}
      candidates+=("$letter:")
    done < <(command "${1:-delver}" --drives 2>/dev/null)
  fi

  # bash replaces only the part of the word after its last colon.
  if [[ $cur == *:* && $COMP_WORDBREAKS == *:* ]]; then
    local colonPrefix=${cur%"${cur##*:}"} i
    for i in "${!candidates[@]}"; do
      candidates[i]=${candidates[i]#"$colonPrefix"}
    done
  fi
  COMPREPLY=("${candidates[@]}")
  # A form that ends in ":" and a drive go on without a blank.
  if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *: ]]; then
    compopt -o nospace 2>/dev/null
  fi
  return 0
}
complete -F _delver delver
