# delver as a zsh function, so that a go-to (/G) changes the directory of
# this shell and SET changes its variables. Load it from ~/.zshrc:
#
#   . PREFIX/share/delver/delver.zsh
#
# The program writes the lines for the shell (cd, export, unset; every value
# single-quoted) into the file named by DELVER_SHELL_FILE; the function
# creates that file empty, sources it after the run and removes it, also
# when the run is interrupted, and returns the program's exit status.
delver() {
  # The INT trap below lasts for this call only.
  setopt localoptions localtraps
  local __delver_file __delver_status
  __delver_file=$(command mktemp "${TMPDIR:-/tmp}/delver.XXXXXXXXXX") || return
  # Absolute, so that a cd written for the shell cannot lose it.
  [[ $__delver_file == /* ]] || __delver_file=$PWD/$__delver_file
  # An interrupted run must still come back here to remove the file.
  trap ':' INT
  DELVER_SHELL_FILE=$__delver_file command delver "$@"
  __delver_status=$?
  [[ -s $__delver_file ]] && . "$__delver_file"
  command rm -f -- "$__delver_file"
  return $__delver_status
}
