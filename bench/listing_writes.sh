#!/bin/sh
# Measures how a listing of 100,000 items reaches standard output: the number
# of write system calls and the bytes written, for the Normal, numbered,
# wide and bare listings and the summary only. Needs strace.
#
#   bench/listing_writes.sh [build/delver] [items]
set -eu
command -v strace >/dev/null || { echo "strace is needed (apt-get install strace)"; exit 2; }
. "$(dirname "$0")/items_tree.sh"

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
