#!/usr/bin/env bash
# What a service page flooding the player by each route costs it, on show and hidden, beside the
# tree before the routes were paced (commit 670e272), in one run: consolebench (this tree's source,
# built in both trees) for each way, the reference first, then this tree.
#   bench/online/routesbench.sh [seconds a run, default 180] [ways..., default the routes below]
# Builds build/ (Release, as scripts/run.sh does) and the reference in a git worktree, by default
# under $TMPDIR, with its build folder inside it. Each line: the way, on show or hidden, the tree,
# the player's resident memory at the start and its growth by the end, its peak, the longest single
# event of the GUI thread and the player's processor time. Each run has its own X server and home.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$(dirname "$here")")
seconds=${1:-180}
shift || true
ways=("$@")
[ ${#ways[@]} -gt 0 ] || ways=(worklet paint index title titletext icon history frames selection permission bridge)
ref_commit=670e272

"$top/scripts/build.sh" "$top/build" -DCMAKE_BUILD_TYPE=Release --target consolebench >&2
ref_src=${KVR_ROUTESBENCH_REF_SRC:-${TMPDIR:-/tmp}/kvr-routesbench-ref}
if [ ! -d "$ref_src" ]; then
  git -C "$top" worktree add --detach "$ref_src" "$ref_commit" >/dev/null
fi
cp "$here/consolebench.cpp" "$ref_src/bench/online/consolebench.cpp"
"$ref_src/scripts/build.sh" "$ref_src/build" -DCMAKE_BUILD_TYPE=Release --target consolebench >&2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One run: prints "<start MiB> <growth MiB> <peak MiB> <longest event ms> <processor s>".
run() {
  local program=$1 way=$2 shown=$3 out
  out=$work/out.txt
  mkdir -p "$work/home"
  HOME=$work/home KVR_AUDIO_NOSOUND=1 QTWEBENGINE_DISABLE_SANDBOX=1 \
    QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu" xvfb-run -a -s "-screen 0 1600x1000x24" \
    "$program" "$seconds" "$way" $([ "$shown" = hidden ] && echo hidden) >"$out" 2>/dev/null || true
  awk '/^resident memory MiB/ { gsub(/[,()+]/, ""); start = $5; growth = $8; peak = $10 }
       /^longest event ms/ { sub(/:$/, "", $4); longest = $4 }
       /^player.s processor time s/ { cpu = $5 }
       END { printf "%s %s %s %s %s\n", start, growth, peak, longest, cpu }' "$out"
  rm -rf "$work/home"
}
printf '%-10s %-7s %-9s %9s %10s %9s %11s %7s\n' way page tree start_MiB growth_MiB peak_MiB longest_ms cpu_s
for way in "${ways[@]}"; do
  for shown in show hidden; do
    for tree in reference now; do
      if [ "$tree" = reference ]; then program=$ref_src/build/bin/consolebench; else program=$top/build/bin/consolebench; fi
      read -r start growth peak longest cpu <<<"$(run "$program" "$way" "$shown")"
      printf '%-10s %-7s %-9s %9s %10s %9s %11s %7s\n' "$way" "$shown" "$tree" "$start" "$growth" "$peak" "$longest" "$cpu"
    done
  done
done
