# delver as a bash function, so that a go-to (/G) changes the directory of
# this shell and SET changes its variables. Load it from ~/.bashrc:
#
#   . PREFIX/share/delver/delver.bash
#
# The program writes the lines for the shell (cd, export, unset; every value
# single-quoted) into the file named by DELVER_SHELL_FILE; the function
# creates that file empty, sources it after the run and removes it, also
# when the run is interrupted, and returns the program's exit status.
delver() {
  local __delver_file __delver_status __delver_int_trap
  __delver_file=$(command mktemp "${TMPDIR:-/tmp}/delver.XXXXXXXXXX") || return
  # Absolute, so that a cd written for the shell cannot lose it.
  case $__delver_file in /*) ;; *) __delver_file=$PWD/$__delver_file ;; esac
  # An interrupted run must still come back here to remove the file.
  __delver_int_trap=$(trap -p INT)
  trap ':' INT
  DELVER_SHELL_FILE=$__delver_file command delver "$@"
  __delver_status=$?
  if [ -n "$__delver_int_trap" ]; then eval "$__delver_int_trap"; else trap - INT; fi
  [ -s "$__delver_file" ] && . "$__delver_file"
  command rm -f -- "$__delver_file"
  return "$__delver_status"
}
