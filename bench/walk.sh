#!/bin/sh
# Times a walk of a large tree (default /usr, mapped as C: with DELVER_DRIVES)
# with the bare listing to /dev/null, against find on the same tree. Three
# runs of each after one warm-up; prints the best wall time, the entries
# found and the entries per second. Builds build/delver when it is missing.
#
#   bench/walk.sh [tree] [build/delver]
set -eu
cd "$(dirname "$0")/.."
tree=${1:-/usr}
delver=${2:-build/delver}
if [ ! -x "$delver" ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build -j >/dev/null
fi
[ -d "$tree" ] || { echo "no tree at $tree"; exit 2; }

# Best wall time in seconds of three runs of the command.
best() {
  "$@" >/dev/null 2>&1 || true
  bestTime=
  for run in 1 2 3; do
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    bestTime=$(echo "$start $end ${bestTime:-}" | awk '{ t = $2 - $1; if ($3 != "" && $3 < t) t = $3; printf "%.3f", t }')
  done
  echo "$bestTime"
}

walk() { DELVER_DRIVES="C=$tree" "$delver" "$@"; }

entries=$(find "$tree" -mindepth 1 | wc -l)
listed=$(walk /N 2>/dev/null | wc -l)
printf 'tree %s: %s entries (find), %s listed by delver /N\n' "$tree" "$entries" "$listed"
printf '%-32s %9s %14s\n' run seconds entries/second
for what in "find" "delver /N" "delver *.NOSUCH /N"; do
  case $what in
    find) t=$(best find "$tree") ;;
    "delver /N") t=$(best walk /N) ;;
    *) t=$(best walk '*.NOSUCH' /N) ;;
  esac
  printf '%-32s %9s %14s\n' "$what" "$t" "$(echo "$entries $t" | awk '{ if ($2 > 0) printf "%d", $1 / $2; else print "-" }')"
done
