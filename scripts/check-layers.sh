#!/usr/bin/env bash
# The source folders under src/ depend one way: an `#include "x/..."` in src/y/ makes y depend on
# x, and the folders must form no cycle, of two folders or of more; nor may the areas of
# src/services (core/, net/, ...), which are one library but layers of their own; nor the files of
# one folder, taken as units (Foo.h with Foo.cpp). Fails naming one cycle of each graph that has
# any, with the includes that close it.
#   check-layers.sh          the check alone
#   check-layers.sh --list   also every folder-to-folder edge with its number of includes, and the
#                            same inside src/services by area (core/, net/, ...)
#   check-layers.sh --root <dir>   checks <dir>/src instead of this tree's (the check's own test)
# The cycles of files that stay, each with its reason, are in layers-known-cycles.txt beside this
# script (only for this tree).
set -euo pipefail
cd "$(dirname "$0")/.."
list=0
root=.
known=$PWD/scripts/layers-known-cycles.txt
while [ $# -gt 0 ]; do
  case $1 in
    --list) list=1 ;;
    --root) root=$2; known=/dev/null; shift ;;
    *) echo "check-layers: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done
cd "$root"

# Each quoted include, as "<including file> <included path>".
includes=$(grep -rEo --include='*.h' --include='*.cpp' --include='*.inc' \
  '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' src |
  sed -E 's/^([^:]+):.*"([^"]+)"$/\1 \2/' | sort)
folders=$(find src -mindepth 1 -maxdepth 1 -type d -printf '%f\n')
areas=$( [ ! -d src/services ] || find src/services -mindepth 1 -maxdepth 1 -type d -printf 'services/%f\n')

known=$(sed -E -e 's/#.*//' -e '/^[[:space:]]*$/d' -e 's/[[:space:]]*->[[:space:]]*/ /' "$known")
printf '%s\n' "$includes" | awk -v list="$list" -v folders="$folders" -v areas="$areas" -v known="$known" '
function add(kind, from, to) {
  if (from == to) return
  count[kind, from, to]++
  if (!((kind, from, to) in seen)) {
    seen[kind, from, to] = 1
    order[kind, ++n[kind]] = from SUBSEP to
    nodes[kind, from] = 1
    nodes[kind, to] = 1
  }
}
# A file as a unit of its folder: its path under src/ without the extension.
function unit(path) {
  sub(/\.(h|cpp|inc)$/, "", path)
  return path
}
function dir(path) {
  sub(/\/[^\/]*$/, "", path)
  return path
}
BEGIN {
  split(folders, f, "\n"); for (i in f) isFolder[f[i]] = 1
  split(areas, a, "\n"); for (i in a) isArea[a[i]] = 1
  split(known, k, "\n"); for (i in k) { split(k[i], e, " "); isKnown[e[1], e[2]] = 1 }
}
NF == 2 {
  file = substr($1, 5)  # without "src/"
  target = $2
  if (index(target, "/") == 0) target = dir(file) "/" target
  split(file, p, "/"); from = p[1]
  split(target, q, "/"); to = q[1]
  # Includes of system or third-party headers with a folder in their name are not ours.
  if (!(to in isFolder)) next
  add("top", from, to)
  if (from == "services" && to == "services" && (p[1] "/" p[2]) in isArea && (q[1] "/" q[2]) in isArea)
    add("area", p[1] "/" p[2], q[1] "/" q[2])
  if (dir(file) == dir(target) && !((unit(file), unit(target)) in isKnown))
    add("unit", unit(file), unit(target))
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
# Peels off, again and again, every node that no remaining edge enters or none leaves (a
# topological sort from both ends); what is left lies on a cycle or between two. Names one cycle.
function cycle(kind, what,   i, e, k, removed, changed, inDeg, outDeg, start, node, path, step, next_, len, text) {
  do {
    changed = 0
    for (k in inDeg) delete inDeg[k]
    for (k in outDeg) delete outDeg[k]
    for (i = 1; i <= n[kind]; i++) {
      split(order[kind, i], e, SUBSEP)
      if ((e[1] in removed) || (e[2] in removed)) continue
      outDeg[e[1]]++
      inDeg[e[2]]++
    }
    for (k in nodes) {
      split(k, e, SUBSEP)
      if (e[1] != kind || (e[2] in removed)) continue
      if (!(e[2] in inDeg) || !(e[2] in outDeg)) {
        removed[e[2]] = 1
        changed = 1
      }
    }
  } while (changed)
  start = ""
  for (k in outDeg) if (!(k in removed) && (start == "" || k < start)) start = k
  if (start == "") return 0
  # Every remaining node has a remaining edge out: walking them must come back to a node seen.
  node = start
  len = 0
  while (!(node in step)) {
    step[node] = ++len
    path[len] = node
    next_ = ""
    for (i = 1; i <= n[kind]; i++) {
      split(order[kind, i], e, SUBSEP)
      if (e[1] == node && !(e[2] in removed) && (next_ == "" || e[2] < next_)) next_ = e[2]
    }
    node = next_
  }
  text = ""
  for (i = step[node]; i <= len; i++)
    text = text path[i] " -> "
  printf "check-layers: %s form a cycle: %s%s\n", what, text, node
  return 1
}
END {
  if (list) {
    show("top", "Folders under src/ (including -> included, includes):")
    show("area", "Areas of src/services:")
  }
  bad = cycle("top", "folders of src/")
  if (cycle("area", "areas of src/services")) bad = 1
  if (cycle("unit", "files of one folder")) bad = 1
  if (bad) exit 1
}'
