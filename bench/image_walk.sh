#!/bin/sh
# Times a walk of a FAT32 disk image of 100,000 files in 5,000 directories
# (half of the files with long names), mapped as C: with DELVER_DRIVES,
# against mdir -/ -a of the same image. The image is made once with
# mkfs.fat and one mcopy -s of a host tree. Five runs of each after one
# warm-up; prints the median wall times and the ratio delver / mdir
# (target: at most 0.5). Then times /K /Y of 10,000 files (1 to 4 KB, in
# 100 directories) on a FAT32 image opened with ,rw against mdel of the
# same files, each on a fresh copy of the image, three runs of each, and
# prints the ratio delver / mdel (target: at most 2; the syncs that keep
# the image safe cost time). Builds build/delver when it is missing.
#
#   bench/image_walk.sh [build/delver]
set -eu
cd "$(dirname "$0")/.."
delver=${1:-build/delver}
if [ ! -x "$delver" ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build -j >/dev/null
fi
PATH=$PATH:/usr/sbin:/sbin
for tool in mkfs.fat mcopy mdir mdel fsck.fat; do
  command -v "$tool" >/dev/null || { echo "needs $tool (dosfstools, mtools)"; exit 2; }
done
export MTOOLS_SKIP_CHECK=1 TZ=UTC LC_ALL=C

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
image=$work/disk.img

# 100 directories in the root, 49 below each: 5,000 directories of 20 files.
start=$(date +%s.%N)
mkdir "$work/tree"
cd "$work/tree"
awk 'BEGIN {
  for (d = 0; d < 5000; d++) {
    dir = "DIR" sprintf("%03d", d % 100)
    if (d >= 100) dir = dir "/Subdirectory " d
    print dir
  }
}' | tr '\n' '\0' | xargs -0 mkdir -p
find . -mindepth 1 -type d | awk '{
  for (f = 0; f < 10; f++) {
    printf "%s/FILE%02d.TXT\n", $0, f
    printf "%s/Long file name %02d.text\n", $0, f
  }
}' | tr '\n' '\0' | xargs -0 touch
cd - >/dev/null
mkfs.fat -C -F 32 -n BENCH "$image" 262144 >/dev/null
mcopy -s -i "$image" "$work/tree"/* ::
rm -rf "$work/tree"
made=$(date +%s.%N)

# Median wall time in seconds of five runs of the command.
median() {
  "$@" >/dev/null 2>&1 || true
  for run in 1 2 3 4 5; do
    s=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    e=$(date +%s.%N)
    echo "$s $e" | awk '{ printf "%.4f\n", $2 - $1 }'
  done | sort -n | sed -n 3p
}

walk() { DELVER_DRIVES="C=$image" "$delver" "$@"; }

files=$(walk /N /A:D- 2>/dev/null | wc -l)
dirs=$(walk /N /A:D+ 2>/dev/null | wc -l)
printf 'FAT32 image: %s files, %s directories (made in %s s)\n' "$files" "$dirs" \
  "$(echo "$start $made" | awk '{ printf "%.1f", $2 - $1 }')"
tm=$(median mdir -/ -a -i "$image" ::)
tl=$(median walk)
tn=$(median walk /N)
printf '%-28s %9s %8s\n' run seconds "x mdir"
printf '%-28s %9s %8s\n' "mdir -/ -a" "$tm" "1.00"
printf '%-28s %9s %8s\n' "delver (listing)" "$tl" "$(echo "$tl $tm" | awk '{ printf "%.2f", $1 / $2 }')"
printf '%-28s %9s %8s\n' "delver /N" "$tn" "$(echo "$tn $tm" | awk '{ printf "%.2f", $1 / $2 }')"

# --- Deleting: /K /Y on ,rw against mdel ---
mkdir "$work/del"
cd "$work/del"
awk 'BEGIN {
  for (d = 0; d < 100; d++) for (f = 0; f < 100; f++) printf "DIR%03d/FILE%03d.TXT %d\n", d, f, 1024 + (d * 100 + f) % 3072
}' > list
cut -d/ -f1 list | sort -u | xargs mkdir
while read -r path size; do head -c "$size" /dev/zero > "$path"; done < list
cd - >/dev/null
deleting=$work/deleting.img
mkfs.fat -C -F 32 -n DELETE "$deleting" 131072 >/dev/null
mcopy -s -i "$deleting" "$work/del"/DIR* ::
rm -rf "$work/del"
patterns=$(awk 'BEGIN { for (d = 0; d < 100; d++) printf "::DIR%03d/*.TXT ", d }')

# Median of three runs, each on a fresh copy (the copy is not timed).
median_fresh() {
  for run in 1 2 3; do
    cp "$deleting" "$work/copy.img"
    s=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    e=$(date +%s.%N)
    echo "$s $e" | awk '{ printf "%.4f\n", $2 - $1 }'
  done | sort -n | sed -n 2p
}
run_mdel() { mdel -i "$work/copy.img" $patterns; }
run_delete() { DELVER_DRIVES="C=$work/copy.img,rw" "$delver" 'C:*.TXT' /K /Y /N; }
tmdel=$(median_fresh run_mdel)
tdel=$(median_fresh run_delete)
fsck.fat -n "$work/copy.img" >/dev/null || echo "fsck.fat found errors after the delete"
printf '%-28s %9s %8s\n' run seconds "x mdel"
printf '%-28s %9s %8s\n' "mdel (10,000 files)" "$tmdel" "1.00"
printf '%-28s %9s %8s\n' "delver /K /Y on ,rw" "$tdel" "$(echo "$tdel $tmdel" | awk '{ printf "%.2f", $1 / $2 }')"
