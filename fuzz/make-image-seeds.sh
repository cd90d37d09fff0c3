#!/usr/bin/env bash
# Makes the seed images of the image target with mkfs.fat and mtools
# (Debian's dosfstools and mtools): small FAT12, FAT16 and FAT32 volumes with
# nested directories, long names, hidden, system and read-only files, dates
# from 1980 to 2107, a volume label and a deleted entry, and an MBR disk
# holding a FAT12 partition. FAT16 and FAT32 images are cut after their last
# used cluster, so the seeds stay small; a cut image is one more thing a
# reader must take.
#   fuzz/make-image-seeds.sh [output directory, default fuzz/images]
set -euo pipefail
out=${1:-$(dirname "$0")/images}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1 TZ=UTC

printf 'hello\r\n' >"$work/small"
head -c 3000 /dev/zero | tr '\0' 'x' >"$work/three-clusters"
touch -d '1980-01-01 00:00:00' "$work/small"
cp "$work/small" "$work/old"
cp "$work/small" "$work/new"
touch -d '2107-12-31 23:59:58' "$work/new"

fill() {
  local img=$1
  mmd -i "$img" ::DOS ::DOS/SUB "::Program Files" ::EMPTY
  mcopy -m -i "$img" "$work/old" ::README.TXT
  mcopy -m -i "$img" "$work/new" "::Program Files/Long File Name.txt"
  mcopy -m -i "$img" "$work/three-clusters" ::DOS/EDIT.COM
  mcopy -m -i "$img" "$work/small" "::DOS/SUB/a name with spaces.txt"
  mcopy -m -i "$img" "$work/small" ::IO.SYS
  mattrib -i "$img" +h +s +r ::IO.SYS
  mattrib -i "$img" -a +r ::README.TXT
  mcopy -m -i "$img" "$work/small" ::GONE.TXT
  mdel -i "$img" ::GONE.TXT
}

# The image cut after the data of its highest used cluster.
cut_after_data() {
  local img=$1 bytes
  bytes=$(python3 - "$img" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
bps, spc, reserved, fats, root = struct.unpack_from('<HBHBH', data, 11)
fat16 = struct.unpack_from('<H', data, 22)[0]
fatsz = fat16 or struct.unpack_from('<I', data, 36)[0]
fat = data[reserved * bps:(reserved + fatsz) * bps]
width = 2 if fat16 else 4
entries = [int.from_bytes(fat[i:i + width], 'little') for i in range(0, len(fat), width)]
used = max(i for i, e in enumerate(entries) if e != 0 and i >= 2)
first_data = reserved + fats * fatsz + (root * 32 + bps - 1) // bps
print((first_data + (used - 1) * spc) * bps)
PY
)
  truncate -s "$bytes" "$img"
}

mkfs.fat -C -n FLOPPY12 "$work/fat12.img" 64 >/dev/null
fill "$work/fat12.img"

mkfs.fat -C -F 16 -s 1 -r 64 -n VOLUME16 "$work/fat16.img" 2200 >/dev/null
fill "$work/fat16.img"
cut_after_data "$work/fat16.img"

mkfs.fat -C -F 32 -s 1 -f 1 -n VOLUME32 "$work/fat32.img" 34000 >/dev/null 2>&1
fill "$work/fat32.img"
cut_after_data "$work/fat32.img"
# The same volume with its table cut to 8 sectors and the data moved up
# behind it: a FAT32 of a few dozen clusters, which mkfs.fat will not make.
python3 - "$work/fat32.img" "$work/fat32-small.img" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], 'rb').read())
bps, spc, reserved, fats = struct.unpack_from('<HBHB', data, 11)
fatsz = struct.unpack_from('<I', data, 36)[0]
small = 8
first_data = (reserved + fats * fatsz) * bps
body = data[first_data:]
head = data[:reserved * bps]
clusters = len(body) // (bps * spc) + 16
for boot in (0, 6 * bps):  # the boot sector and its backup
    struct.pack_into('<I', head, boot + 36, small)
    struct.pack_into('<I', head, boot + 32, reserved + small + clusters * spc)
table = data[reserved * bps:(reserved + small) * bps]
open(sys.argv[2], 'wb').write(bytes(head + table + body))
PY

# An MBR with one FAT12 partition (type 01h) at sector 1.
mkfs.fat -C -n PART12 "$work/part.img" 64 >/dev/null
fill "$work/part.img"
python3 - "$work/mbr.img" "$work/part.img" <<'PY'
import struct, sys
part = open(sys.argv[2], 'rb').read()
mbr = bytearray(512)
mbr[446:462] = struct.pack('<B3sB3sII', 0x80, b'\0\0\0', 0x01, b'\0\0\0', 1, len(part) // 512)
mbr[510:512] = b'\x55\xaa'
open(sys.argv[1], 'wb').write(bytes(mbr) + part)
PY

mkdir -p "$out"
for img in fat12 fat16 fat32-small mbr; do cp "$work/$img.img" "$out/$img.img"; done
ls -l "$out"/*.img
