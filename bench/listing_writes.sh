#!/bin/sh
# Measures how a listing of 100,000 items reaches standard output: the number
# of write system calls and the bytes written, for the Normal, numbered,
# wide and bare listings and the summary only. Needs strace.
#
#   bench/listing_writes.sh [build/delver] [items]
set -eu
delver=${1:-build/delver}
items=${2:-100000}
command -v strace >/dev/null || { echo "strace is needed (apt-get install strace)"; exit 2; }
[ -x "$delver" ] || { echo "no program at $delver"; exit 2; }
delver=$(cd "$(dirname "$delver")" && pwd)/$(basename "$delver")

tree=$(mktemp -d "${TMPDIR:-/tmp}/delver-bench-XXXXXX")
trap 'rm -rf "$tree"' EXIT
# 100 directories of items/100 files each.
per=$((items / 100))
d=0
while [ $d -lt 100 ]; do
  mkdir "$tree/D$d"
  (cd "$tree/D$d" && seq -f "F%06g.TXT" 1 "$per" | xargs touch)
  d=$((d + 1))
done

printf '%-10s %10s %12s %14s %14s\n' listing items writes bytes bytes/write
for switches in "" "/I" "/W" "/N" "/S"; do
  log=$tree.strace
  out=$tree.out
  DELVER_DRIVES="C=$tree" strace -f -c -e trace=write -o "$log" "$delver" "C:*.TXT" $switches >"$out" || true
  calls=$(awk '$NF == "write" { print $4 }' "$log")
  bytes=$(wc -c <"$out")
  calls=${calls:-0}
  per_call=0
  [ "$calls" -gt 0 ] && per_call=$((bytes / calls))
  printf '%-10s %10s %12s %14s %14s\n' "${switches:-Normal}" "$items" "$calls" "$bytes" "$per_call"
  rm -f "$log" "$out"
done
