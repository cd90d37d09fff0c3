#!/bin/sh
# Expanding /O:"&F" against the Naked listing (/N) of the same items: both
# write the full path of each item and a line end, so the outputs must be
# identical. Times 7 alternating runs of each to /dev/null and prints the
# medians and their ratio (the target: at most 1.5); with strace, also the
# write calls of each, to show that the output still goes out in large
# blocks.
#
#   bench/macro_output.sh [build/delver] [items]
set -eu
delver=${1:-build/delver}
items=${2:-100000}
[ -x "$delver" ] || { echo "no program at $delver"; exit 2; }
delver=$(cd "$(dirname "$delver")" && pwd)/$(basename "$delver")

tree=$(mktemp -d "${TMPDIR:-/tmp}/delver-bench-XXXXXX")
trap 'rm -rf "$tree" "$tree".*' EXIT
# 100 directories of items/100 files each.
per=$((items / 100))
d=0
while [ $d -lt 100 ]; do
  mkdir "$tree/D$d"
  (cd "$tree/D$d" && seq -f "F%06g.TXT" 1 "$per" | xargs touch)
  d=$((d + 1))
done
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

printf '%s items, %s lines, outputs identical (%s bytes)\n' "$items" "$lines" "$(wc -c <"$tree.naked")"
printf '%-16s %10s %10s\n' run median-s writes
for what in naked macro; do
  writes=-
  if command -v strace >/dev/null 2>&1; then
    case $what in
      naked) strace -c -e trace=write -o "$tree.strace" "$delver" "C:*.TXT" /N >/dev/null || true ;;
      macro) strace -c -e trace=write -o "$tree.strace" "$delver" "C:*.TXT" '/O:"&F"' >/dev/null || true ;;
    esac
    writes=$(awk '$NF == "write" { print $4 }' "$tree.strace")
  fi
  case $what in naked) t=$tn; label='/N' ;; macro) t=$tm; label='/O:"&F"' ;; esac
  printf '%-16s %10s %10s\n' "$label" "$t" "${writes:--}"
done
echo "$tm $tn" | awk '{ if ($2 > 0) printf "ratio /O:\"&F\" to /N: %.3f (target at most 1.5)\n", $1 / $2 }'
