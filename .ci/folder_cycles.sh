#!/usr/bin/env bash
# The folders of src/ depend one way: from the `#include "folder/file.h"`
# lines of every source under src/, the graph of folder to folder; each
# strongly connected component of two or more folders is a cycle, printed
# with the include lines that make it. Exit 1 when there is one.
#
#   .ci/folder_cycles.sh [SRC_DIR]
set -euo pipefail
src=${1:-$(dirname "$0")/../src}
cd "$src"

# "from to file:line" for each include of a file in another folder.
edges=$(find . -name '*.cpp' -o -name '*.h' | sed 's|^\./||' | sort | while IFS= read -r file; do
  from=$(dirname "$file")
  { grep -n '^#include "[^"]*/[^"]*"' "$file" || true; } | while IFS= read -r line; do
    target=${line#*\"}
    target=${target%%\"*}
    to=$(dirname "$target")
    if [ "$from" != "$to" ] && [ "$from" != . ]; then echo "$from $to $file:${line%%:*}"; fi
  done
done)

awk -v edges="$edges" '
  BEGIN {
    n = split(edges, lines, "\n")
    for (i = 1; i <= n; i++) {
      if (split(lines[i], f, " ") < 3) continue
      node[f[1]] = 1; node[f[2]] = 1
      reach[f[1], f[2]] = 1
      if (!((f[1], f[2]) in where)) where[f[1], f[2]] = f[3]
    }
    # The transitive closure: a few folders, so cubic is nothing.
    for (k in node) for (i in node) if ((i, k) in reach) for (j in node) if ((k, j) in reach) reach[i, j] = 1
    cycles = 0
    for (i in node) {
      if (i in done) continue
      members = i; count = 1; done[i] = 1
      for (j in node) {
        if (j != i && ((i, j) in reach) && ((j, i) in reach)) { members = members " " j; count++; done[j] = 1 }
      }
      if (count < 2) continue
      cycles++
      print "cycle among the folders: " members
      split(members, m, " ")
      for (a = 1; a <= count; a++) for (b = 1; b <= count; b++)
        if ((m[a], m[b]) in where) print "  " m[a] " -> " m[b] "  (" where[m[a], m[b]] ")"
    }
    if (cycles == 0) print "no cycle among the folders of src/"
    exit cycles > 0
  }'
