#!/usr/bin/env bash
# Configures and builds one build folder.
#   build.sh <folder> [extra cmake arguments...] [--target <target>...]   (default: every target)
# With ccache installed (the set-up script installs it), compilations are cached across builds
# and clean clones, which keeps repeated CI runs and the three sanitizer builds short.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
dir=$1
shift
configure=()
while [ $# -gt 0 ] && [ "$1" != --target ]; do
  configure+=("$1")
  shift
done
targets=()
[ $# -gt 0 ] && shift && targets=(--target "$@")
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$top}
  # Debug information names the compile's folder, which ccache would otherwise hash: a clean clone
  # at another path would then miss every compilation.
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  # The libraries' precompiled headers (cmake/KvrPch.cmake) are cached like any other compile.
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# A folder configured with the same arguments is not configured again (ninja runs cmake by itself
# when a CMakeLists.txt changed): a second start of run.sh goes straight to the build.
stamp="$dir/.kvr-configured-with"
wanted=$(printf '%s\n' "${launcher[@]}" "${configure[@]}")
if [ ! -f "$dir/build.ninja" ] || [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$wanted" ]; then
  cmake -S "$top" -B "$dir" -G Ninja "${launcher[@]}" "${configure[@]}" >/dev/null
  printf '%s' "$wanted" >"$stamp"
fi
cmake --build "$dir" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" "${targets[@]}"
