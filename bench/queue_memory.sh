#!/bin/sh
# Peak memory and time of walks whose queue holds many deep or long-named
# directories at once. What the host keeps per queued directory must not
# grow with the directory's whole path: peak memory should stay within three
# times the queue's own size plus 32 MiB.
#
#   deep      70,000 directories at depth 440 (8-character names): the queue
#             passes 256 MiB, so the run ends with "Tree buffer overflow!"
#   long      60,000 directories with 240-character names at depth 19 (host
#             paths of 4,600 characters, DOS paths of 180)
#   chain     a chain of 16 directories with 200-character names above
#             30,000 long-named siblings (peak under 64 MiB)
#
# Each run is `delver C:*.NOSUCH /N` on the tree mapped as C:, measured with
# /usr/bin/time -v: exit code, peak resident memory, wall time, and the
# queue's largest size (the DOS paths of one level, with their NULs).
#
#   bench/queue_memory.sh [build/delver]
set -eu
cd "$(dirname "$0")/.."
delver=${1:-build/delver}
[ -x "$delver" ] || { echo "no program at $delver"; exit 2; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)"; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/delver-queue-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Makes a chain of `depth` directories named by `chain` (a printf format of
# the level) and `count` siblings at its bottom named by `leaf`, by
# descriptor (host paths pass PATH_MAX). Prints the bytes the queue holds
# when all siblings are queued: each DOS component takes at most 8.3 plus '\'.
make_tree() {
  python3 - "$@" <<'EOF'
import os, sys
root, depth, chain, count, leaf = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4]), sys.argv[5]
os.mkdir(root)
fd = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
for level in range(depth):
    name = chain % level
    os.mkdir(name, dir_fd=fd)
    nfd = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
    os.close(fd)
    fd = nfd
for i in range(count):
    os.mkdir(leaf % i, dir_fd=fd)
def alias(name):
    base, dot, ext = name.partition('.')
    return min(len(base), 8) + (1 + min(len(ext), 3) if dot else 0)
chainDos = sum(alias(chain % level) + 1 for level in range(depth))
print(sum(3 + chainDos + alias(leaf % i) + 1 + 1 for i in range(count)) + 1)
EOF
}

run() {
  name=$1
  queue=$2
  out=$work/$name.time
  set +e
  DELVER_DRIVES="C=$work/$name" /usr/bin/time -v "$delver" 'C:*.NOSUCH' /N >/dev/null 2>"$out"
  set -e
  code=$(awk -F': ' '/Exit status/ { print $2 }' "$out")
  peak=$(awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$out")
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + p[i]; printf "%.2f", s }' "$out")
  cap=$((256 * 1024 * 1024))
  [ "$queue" -gt "$cap" ] && queue=$cap
  bound=$(echo "$queue" | awk '{ printf "%.1f", (3 * $1) / 1048576 + 32 }')
  printf '%-6s %5s %12.1f %13s %10s %9s\n' "$name" "$code" "$(echo "$queue" | awk '{ print $1 / 1048576 }')" "$peak" "$bound" "$wall"
}

deepQueue=$(make_tree "$work/deep" 440 'level%03d' 70000 'x%05d')
longName=$(printf 'L%.0s' $(seq 231))
longQueue=$(make_tree "$work/long" 18 "${longName}%09d" 60000 "${longName}%09d")
chainName=$(printf 'C%.0s' $(seq 191))
chainQueue=$(make_tree "$work/chain" 16 "${chainName}%09d" 30000 "${chainName}%09d")

printf '%-6s %5s %12s %13s %10s %9s\n' tree exit 'queue MiB' 'peak RSS MiB' 'bound MiB' seconds
run deep "$deepQueue"
run long "$longQueue"
run chain "$chainQueue"
