#!/usr/bin/env bash
# Every source file under src/ compiles without the precompiled header, and every header compiles
# alone: GCC builds each library with a precompiled header of the common Qt headers
# (cmake/KvrPch.cmake), which hides a missing include from the build but not from clang, clangd
# or the next compiler. Takes each file's flags from a configured and built folder's
# compile_commands.json (the generated moc and ui headers must exist).
#   check-self-contained.sh <build folder> [source folder, default this tree's src/]
#
# A source that includes its own header first also shows that the header compiles alone, so only
# the other headers get a file of their own. The benchmark programs' sources beside src/ (bench/),
# which the test build configures but does not build, are checked the same way: that is what shows
# they still compile (not that they link). Each file is only checked (-fsyntax-only: parsed and
# its templates instantiated, no code made, a third less time than a compile), without sanitizers,
# through ccache when it is there: the first run costs a check of every source, a later one only of
# what changed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: check-self-contained.sh <build folder> [source folder]}" && pwd)
src=$(cd "${2:-$here/../src}" && pwd)
bench=$(dirname "$src")/bench
db="$build/compile_commands.json"
[ -f "$db" ] || { echo "check-self-contained: no $db (configure and build $build first)" >&2; exit 2; }

work="$build/self-contained"
rm -rf "$work"
mkdir -p "$work/objects" "$work/headers"

# Each source under src/ and bench/ once (a source built into two targets has the same includes in
# both): directory, file and command, tab-separated. A library built in batches (CMake's unity
# build) is listed by its batch files; each source a batch includes is compiled with the batch's
# command.
jq -r --arg src "$src/" --arg bench "$bench/" '.[] | select((.file | (startswith($src) or startswith($bench))
    and endswith(".cpp")) or (.file | test("/Unity/unity_[0-9]+_cxx[.]cxx$")))
  | [.directory, .file, .command] | join("\t")' "$db" |
  while IFS=$'\t' read -r dir file cmd; do
    case $file in
      */Unity/unity_*_cxx.cxx)
        sed -n -E 's/^#include "(.*)"$/\1/p' "$file" | while read -r member; do
          case $member in "$src"/*.cpp) printf '%s\t%s\t%s\n' "$dir" "$member" "$cmd" ;; esac
        done ;;
      *) printf '%s\t%s\t%s\n' "$dir" "$file" "$cmd" ;;
    esac
  done | sort -t $'\t' -k2,2 -u >"$work/sources"
if [ ! -s "$work/sources" ]; then
  echo "check-self-contained: $db lists no source under $src" >&2
  exit 2
fi

# The precompiled header and its guard go; the object goes to a file of this check's own, built
# cheaply; what the compile needs to read stays.
strip_flags() {
  sed -E -e 's/ -include [^ ]*cmake_pch\.hxx//' -e 's/ -Winvalid-pch//' -e 's/ -o [^ ]+//' \
    -e 's/ -c [^ ]+$//' -e 's/ -fsanitize[^ ]*//g' -e 's/ -fno-sanitize[^ ]*//g' -e 's/ -g[0-9]?( |$)/ /g' \
    -e 's/ -O[0-3gs]( |$)/ /g'
}
launcher=
if command -v ccache >/dev/null; then
  launcher=ccache
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$src")}
fi

declare -A flagsOf=() dirOf=() ownFirst=()
n=0
while IFS=$'\t' read -r dir file cmd; do
  cmd="$launcher $(printf '%s' "$cmd" | strip_flags) -fsyntax-only"
  printf 'source\t%s\t%s\t%s -c %q -o %q\n' "$dir" "$file" "$cmd" "$file" "$work/objects/$((++n)).o"
  key=${file%.cpp}
  flagsOf[$key]=$cmd
  dirOf[$key]=$dir
  folder=$(dirname "$file")/
  [ -n "${flagsOf[$folder]:-}" ] || { flagsOf[$folder]=$cmd; dirOf[$folder]=$dir; }
  first=$(grep -m1 -E '^[[:space:]]*#[[:space:]]*include' "$file" | sed -E 's/.*[<"]([^">]+)[">].*/\1/')
  if [ "$first" = "${key#"$src"/}.h" ] || [ "$first" = "$(basename "$key").h" ]; then
    ownFirst[$key.h]=1
  fi
done <"$work/sources" >"$work/jobs"

while read -r header; do
  [ -z "${ownFirst[$header]:-}" ] || continue
  key=${header%.h}
  [ -n "${flagsOf[$key]:-}" ] || key=$(dirname "$header")/
  if [ -z "${flagsOf[$key]:-}" ]; then
    echo "check-self-contained: no compile flags for $header (no source of its folder is built)" >&2
    exit 2
  fi
  stub="$work/headers/$((++n)).cpp"
  printf '#include "%s"\n' "$header" >"$stub"
  printf 'header\t%s\t%s\t%s -c %q -o %q\n' "${dirOf[$key]}" "$header" "${flagsOf[$key]}" "$stub" "$work/objects/$n.o"
done < <(find "$src" -name '*.h' -not -path '*_autogen*' | sort) >>"$work/jobs"

check_one() {
  local kind dir file cmd out
  IFS=$'\t' read -r kind dir file cmd <<<"$1"
  cd "$dir"
  out=$(eval "$cmd" 2>&1) && return 0
  file=${file#"$SRC_ROOT"/}
  printf 'check-self-contained: %s does not compile %s:\n%s\n' "${file#"${SRC_ROOT%/*}"/}" \
    "$([ "$kind" = source ] && echo 'without the precompiled header' || echo 'alone')" "$out"
  return 1
}
export -f check_one
export SRC_ROOT=$src

sources=$(grep -c '^source' "$work/jobs" || true)
headers=$(grep -c '^header' "$work/jobs" || true)
if tr '\n' '\0' <"$work/jobs" | xargs -0 -P "$(nproc)" -n 1 bash -c 'check_one "$1"' _; then
  echo "check-self-contained: $sources sources compile without the precompiled header, and every header alone" \
    "($headers of them on their own, the rest first in their own source)"
  rm -rf "$work"
else
  exit 1
fi
