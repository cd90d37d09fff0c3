#!/bin/sh
# The kill test of deleting on a ,rw image: a /K /Y run over a FAT32 image
# of 3,000 files in 50 directories (half of them selected) is killed with
# SIGKILL at a random moment, KILLS times (default 200), each time on a
# fresh copy. After every kill, fsck.fat -n may find nothing, lost
# (unused) clusters, FAT copies that differ (the first one right) or a free
# count to correct, and nothing else (no cross-link, no entry on a free
# cluster); every file still on the image reads back unchanged through the
# first FAT, and every file not selected is still there. Prints how many
# kills left each state, and the wall time. Builds build/delver when it is
# missing.
#
#   bench/image_kill.sh [build/delver] [KILLS]
set -eu
cd "$(dirname "$0")/.."
delver=${1:-build/delver}
kills=${2:-200}
case $delver in /*) ;; *) delver=$PWD/$delver ;; esac
if [ ! -x "$delver" ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build -j >/dev/null
fi
PATH=$PATH:/usr/sbin:/sbin
for tool in mkfs.fat mcopy fsck.fat; do
  command -v "$tool" >/dev/null || { echo "needs $tool (dosfstools, mtools)"; exit 2; }
done
export MTOOLS_SKIP_CHECK=1 TZ=UTC LC_ALL=C

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
started=$(date +%s.%N)

# The tree: each file's content names it, sizes of one to four clusters.
mkdir "$work/tree"
awk 'BEGIN {
  for (d = 0; d < 50; d++) for (f = 0; f < 60; f++)
    printf "DIR%02d/F%03d.%s %d\n", d, f, (f % 2 ? "DEL" : "KEP"), 100 + (d * 7919 + f * 104729) % 1900
}' > "$work/list"
(cd "$work/tree" && cut -d/ -f1 "$work/list" | sort -u | xargs mkdir &&
  while read -r path size; do
    awk -v p="$path" -v n="$size" 'BEGIN { s = ""; while (length(s) < n) s = s p "|"; printf "%s", substr(s, 1, n) }' > "$path"
  done < "$work/list")
base=$work/base.img
mkfs.fat -C -F 32 -s 1 -n KILLS "$base" 40960 >/dev/null
mcopy -s -i "$base" "$work/tree"/DIR* ::

run() { DELVER_DRIVES="C=$work/k.img,rw" "$delver" 'C:*.DEL' /K /Y | cat >/dev/null; }

# How long a whole run takes, to spread the kills over it.
cp "$base" "$work/k.img"
s=$(date +%s%N)
run
e=$(date +%s%N)
span=$(((e - s) / 1000 + 1000))  # microseconds, a little past the end

clean=0 lost=0 differ=0 freecount=0 failed=0
i=0
while [ "$i" -lt "$kills" ]; do
  i=$((i + 1))
  cp "$base" "$work/k.img"
  delay=$(awk -v seed="$i" -v span="$span" 'BEGIN { srand(seed); printf "%.6f", rand() * span / 1000000 }')
  DELVER_DRIVES="C=$work/k.img,rw" "$delver" 'C:*.DEL' /K /Y >/dev/null 2>&1 &
  pid=$!
  sleep "$delay"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  report=$(fsck.fat -n "$work/k.img" 2>&1) && status=0 || status=$?
  unexpected=$(printf '%s\n' "$report" | grep -v -E '^(fsck\.fat |Checking |Reclaimed |Leaving filesystem|Perform changes|FATs differ but appear to be intact|  Using first FAT|Free cluster summary wrong|  Auto-correcting|  [0-9]+ vs|.*: [0-9]+ files, [0-9]+/[0-9]+ clusters$|$)' || true)
  rm -rf "$work/out"
  mkdir "$work/out"
  mcopy -s -n -i "$work/k.img" ::DIR* "$work/out" 2>/dev/null || true
  changed=$(diff -rq "$work/tree" "$work/out" | grep -v -E '^Only in [^:]*/tree/DIR[0-9]+: F[0-9]+\.DEL$' || true)
  if [ -n "$unexpected" ] || [ -n "$changed" ]; then
    failed=$((failed + 1))
    echo "kill $i after ${delay}s:"
    printf '%s\n' "$unexpected" "$changed" | head -5
  elif [ "$status" -eq 0 ]; then
    clean=$((clean + 1))
  else
    case $report in *"FATs differ"*) differ=$((differ + 1)) ;; esac
    case $report in *"Reclaimed"*) lost=$((lost + 1)) ;; esac
    case $report in *"Free cluster summary"*) freecount=$((freecount + 1)) ;; esac
  fi
done
ended=$(date +%s.%N)
printf 'kills: %d over a run of %d ms, in %.1f s\n' "$kills" "$((span / 1000))" \
  "$(echo "$started $ended" | awk '{ print $2 - $1 }')"
printf 'clean: %d  lost clusters: %d  FATs differ: %d  free count off: %d  failed: %d\n' \
  "$clean" "$lost" "$differ" "$freecount" "$failed"
[ "$failed" -eq 0 ]
