# Sourced by the benches: `delver` made absolute (from $1, default
# build/delver) and `tree`, a temporary tree of 100 directories holding
# `items` files in all, removed on exit.
delver=${1:-build/delver}
items=${2:-100000}
[ -x "$delver" ] || { echo "no program at $delver"; exit 2; }
delver=$(cd "$(dirname "$delver")" && pwd)/$(basename "$delver")

tree=$(mktemp -d "${TMPDIR:-/tmp}/delver-bench-XXXXXX")
trap 'rm -rf "$tree" "$tree".*' EXIT
per=$((items / 100))
d=0
while [ $d -lt 100 ]; do
  mkdir "$tree/D$d"
  (cd "$tree/D$d" && seq -f "F%06g.TXT" 1 "$per" | xargs touch)
  d=$((d + 1))
done
