#!/bin/sh
# Expanding /O:"&F" against the Naked listing (/N) of the same items: both
# write the full path of each item and a line end, so the outputs must be
# identical. Times 7 alternating runs of each to /dev/null and prints the
# medians and their ratio (the target: at most 1.1); with strace, also the
# write calls of each, to show that the output still goes out in large
# blocks.
#
#   bench/macro_output.sh [build/delver] [items]
set -eu
. "$(dirname "$0")/items_tree.sh"
export DELVER_DRIVES="C=$tree"

naked() { "$delver" "C:*.TXT" /N; }
macro() { "$delver" "C:*.TXT" '/O:"&F"'; }

naked >"$tree.naked" || true
macro >"$tree.macro" || true
if ! cmp -s "$tree.naked" "$tree.macro"; then
  echo "the outputs differ"
  exit 1
fi
lines=$(wc -l <"$tree.naked")

# Wall time of one run in seconds.
timed() {
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$start $end" | awk '{ printf "%.4f\n", $2 - $1 }'
}
median() { sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }

naked >/dev/null; macro >/dev/null  # warm-up
: >"$tree.tn"; : >"$tree.tm"
for run in 1 2 3 4 5 6 7; do
  timed naked >>"$tree.tn"
  timed macro >>"$tree.tm"
done
tn=$(median <"$tree.tn")
tm=$(median <"$tree.tm")

# Write calls of one run, or "-" without strace.
writes() {
  command -v strace >/dev/null 2>&1 || { echo -; return; }
  strace -c -e trace=write -o "$tree.strace" "$delver" "C:*.TXT" "$1" >/dev/null || true
  awk '$NF == "write" { print $4 }' "$tree.strace"
}

printf '%s items, %s lines, outputs identical (%s bytes)\n' "$items" "$lines" "$(wc -c <"$tree.naked")"
printf '%-16s %10s %10s\n' run median-s writes
printf '%-16s %10s %10s\n' /N "$tn" "$(writes /N)"
printf '%-16s %10s %10s\n' '/O:"&F"' "$tm" "$(writes '/O:"&F"')"
echo "$tm $tn" | awk '{ if ($2 > 0) printf "ratio /O:\"&F\" to /N: %.3f (target at most 1.1)\n", $1 / $2 }'
