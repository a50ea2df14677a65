#!/usr/bin/env bash
# The source folders under src/ depend one way: an `#include "x/..."` in src/y/ makes y depend on
# x, and no two folders may depend on each other; nor may two areas of src/services (core/, net/,
# ...), which are one library but layers of their own. Fails naming every pair that does.
#   check-layers.sh          the check alone
#   check-layers.sh --list   also every folder-to-folder edge with its number of includes, and the
#                            same inside src/services by area (core/, net/, ...)
set -euo pipefail
cd "$(dirname "$0")/.."
list=0
[ "${1:-}" = --list ] && list=1

# Each quoted include that names a folder, as "<including file> <included path>".
includes=$(grep -rEo --include='*.h' --include='*.cpp' --include='*.inc' \
  '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+/[^"]+"' src |
  sed -E 's/^([^:]+):.*"([^"]+)"$/\1 \2/' | sort)
folders=$(find src -mindepth 1 -maxdepth 1 -type d -printf '%f\n')
areas=$(find src/services -mindepth 1 -maxdepth 1 -type d -printf 'services/%f\n')

printf '%s\n' "$includes" | awk -v list="$list" -v folders="$folders" -v areas="$areas" '
function add(kind, from, to) {
  if (from == to) return
  count[kind, from, to]++
  if (!((kind, from, to) in seen)) {
    seen[kind, from, to] = 1
    order[kind, ++n[kind]] = from SUBSEP to
  }
}
BEGIN {
  split(folders, f, "\n"); for (i in f) isFolder[f[i]] = 1
  split(areas, a, "\n"); for (i in a) isArea[a[i]] = 1
}
NF == 2 {
  split($1, p, "/"); from = p[2]
  split($2, q, "/"); to = q[1]
  # Includes of system or third-party headers with a folder in their name are not ours.
  if (!(to in isFolder)) next
  add("top", from, to)
  if (from == "services" && to == "services" && (p[2] "/" p[3]) in isArea && (q[1] "/" q[2]) in isArea)
    add("area", p[2] "/" p[3], q[1] "/" q[2])
}
function show(kind, title,   i, e) {
  print title
  fflush()
  for (i = 1; i <= n[kind]; i++) {
    split(order[kind, i], e, SUBSEP)
    printf "  %-20s -> %-20s %4d\n", e[1], e[2], count[kind, e[1], e[2]] | "sort"
  }
  close("sort")
}
function mutual(kind, prefix, folder,   i, e, found) {
  found = 0
  for (i = 1; i <= n[kind]; i++) {
    split(order[kind, i], e, SUBSEP)
    if (e[1] < e[2] && ((kind, e[2], e[1]) in seen)) {
      printf "%s%s%s and %s%s include each other (%d and %d includes)\n", prefix, folder, e[1], folder, e[2],
             count[kind, e[1], e[2]], count[kind, e[2], e[1]]
      found = 1
    }
  }
  return found
}
END {
  if (list) {
    show("top", "Folders under src/ (including -> included, includes):")
    show("area", "Areas of src/services:")
  }
  bad = mutual("top", "check-layers: ", "src/")
  if (mutual("area", "check-layers: ", "src/")) bad = 1
  if (bad) exit 1
}'
