#!/bin/sh
# Measures the breadth-first walk on a generated tree: the time of a search
# that matches nothing (the cost of reading and matching every entry), of
# one that lists every entry, and, for scale, of find(1) reading the same
# tree. Also prints the peak memory of the walk.
#
#   bench/walk_speed.sh [build/delver] [directories] [files-per-directory]
set -eu
delver=${1:-build/delver}
dirs=${2:-2000}
files=${3:-50}
[ -x "$delver" ] || { echo "no program at $delver"; exit 2; }
delver=$(cd "$(dirname "$delver")" && pwd)/$(basename "$delver")

tree=$(mktemp -d "${TMPDIR:-/tmp}/delver-walk-XXXXXX")
trap 'rm -rf "$tree"' EXIT
# Directories three levels deep, each with the same number of files.
d=0
while [ $d -lt "$dirs" ]; do
  dir="$tree/L$((d % 10))/M$((d / 10 % 10))/D$d"
  mkdir -p "$dir"
  (cd "$dir" && seq -f "F%05g.TXT" 1 "$files" | xargs touch)
  d=$((d + 1))
done
entries=$(find "$tree" | wc -l)

seconds() {
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$start $end" | awk '{ printf "%.3f", $2 - $1 }'
}

printf '%-28s %10s %10s\n' run entries seconds
printf '%-28s %10s %10s\n' "find (reading only)" "$entries" "$(seconds find "$tree")"
export DELVER_DRIVES="C=$tree"
printf '%-28s %10s %10s\n' "delver NOMATCH.XYZ /N" "$entries" "$(seconds "$delver" C:NOMATCH.XYZ /N)"
printf '%-28s %10s %10s\n' "delver *.* /N" "$entries" "$(seconds "$delver" C:*.* /N)"
if command -v /usr/bin/time >/dev/null; then
  peak=$(/usr/bin/time -f %M "$delver" C:NOMATCH.XYZ /N 2>&1 >/dev/null | tail -1)
  printf '%-28s %10s KB\n' "peak memory (no match)" "$peak"
fi
