#!/usr/bin/env bash
# The installed manual page renders without a single warning, through groff
# and through man, and has the sections a reader looks for.
#
#   man_page.sh PREFIX SOURCE_DIR
set -euo pipefail
. "$(dirname "$0")/common.sh"
page=$prefix/share/man/man1/delver.1.gz
command -v groff >/dev/null || { echo "groff is not installed"; exit 77; }

warnings=$(zcat "$page" | groff -man -ww -z 2>&1)
[ -z "$warnings" ] || { echo "groff warns:"; echo "$warnings"; exit 1; }

if command -v man >/dev/null; then
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 timeout 30 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "man warns:"; echo "$warnings"; exit 1; }
  # man finds the page under the prefix by its name.
  MANPATH=$prefix/share/man timeout 30 man -w delver | grep -qx "$page" ||
    { echo "man -w delver does not find $page"; exit 1; }
fi

text=$(zcat "$page" | LC_ALL=C.UTF-8 groff -man -Tutf8 -P-cbou)
for section in NAME SYNOPSIS DESCRIPTION "FILE SPECIFICATION" SWITCHES LISTINGS SUMMARY \
               "MACRO STRINGS" ENVIRONMENT "EXIT STATUS" EXAMPLES; do
  grep -qx "$section" <<<"$text" || { echo "no section $section"; exit 1; }
done
# Every switch letter of the program has its entry.
for switch in /P /I /W /N /L /S /B: /O: /C: /H /X /D- /D+ /A: /0 /NR /T /R /M /F /G /K /Y \
              /NP /NV /V /Z: /US /12 /D: /T: /S:; do
  grep -q -- "^ *${switch}" <<<"$text" || { echo "no entry for $switch"; exit 1; }
done
# Every variable the program reads has its entry under ENVIRONMENT: those
# it looks up with getenv and in its environment block.
entries=$(awk '/^[A-Z]/ { in_section = ($0 == "ENVIRONMENT"); next }
               in_section && match($0, /^       [A-Z_]+(, [A-Z_]+)*/) {
                 names = substr($0, 8, RLENGTH - 7); gsub(/, /, "\n", names); print names }' <<<"$text")
read_by_program=$(grep -rhoE 'getenv\("[A-Z_]+"\)|"[A-Z][A-Z_]*="' "$source_dir/src" |
                  grep -oE '[A-Z][A-Z_]+' | grep -vx 'NAME' | sort -u)
[ -n "$read_by_program" ] || { echo "found no variable the program reads"; exit 1; }
for variable in $read_by_program DELVER SHELL; do
  grep -qx -- "$variable" <<<"$entries" || { echo "no ENVIRONMENT entry for $variable"; exit 1; }
done
echo "manual page renders cleanly"
