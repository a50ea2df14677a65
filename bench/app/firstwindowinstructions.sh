#!/usr/bin/env bash
# The first window as instructions instead of milliseconds: what the player and Audacious each run
# until they map their main window, counted by callgrind, each with a fresh home. A count does not
# swing with the machine's load as a time does (on a shared machine Audacious's own first window
# has taken anywhere from 120 to 570 ms), so it tells whether a change made the start cheaper. It
# leaves out what a time includes besides: the kernel's work, the disk and waits.
#   bench/app/firstwindowinstructions.sh [runs, default 3]
# Run under an X server with the demo service's hosts in KVR_HOSTS_INI (bench/summary.sh does
# both), after the build in build/ of this checkout is made. Each run takes some fifteen seconds.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$(dirname "$here")")
player="$top/build/bin/VyoPlayer"
runs=${1:-3}
for tool in valgrind audacious; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed: scripts/install-deps.sh --bench installs it" >&2
    exit 2
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kvr-instructions.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Prints the instructions a program ran until callgrind's trigger, the first call of a function:
# the player maps its window in show(), just before runOnceAfterShow; Audacious (GTK on X11)
# through XMapWindow, first for its main window.
#   count <trigger> <program> [arguments...]
count() {
  local trigger=$1
  shift
  local run
  run=$(mktemp -d "$work/run.XXXXXX")
  mkdir -m 700 "$run/runtime"
  HOME=$run XDG_RUNTIME_DIR=$run/runtime KVR_AUDIO_NOSOUND=1 QTWEBENGINE_DISABLE_SANDBOX=1 \
    setsid valgrind --tool=callgrind --callgrind-out-file="$run/out.%p" --dump-instr=no \
    --trace-children=no "--dump-before=$trigger" "$@" >"$run/log" 2>&1 &
  local leader=$!
  local dump=
  for _ in $(seq 1 2400); do
    dump=$(grep -ls '^totals:' "$run"/out.*.1 2>/dev/null | head -n1 || true)
    [ -n "$dump" ] && break
    kill -0 "$leader" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL -- "-$leader" 2>/dev/null || true
  wait "$leader" 2>/dev/null || true
  if [ -z "$dump" ]; then
    echo "no count for $1: see its output below" >&2
    tail -n 20 "$run/log" >&2
    return 1
  fi
  sed -n 's/^summary: //p' "$dump"
}

median() {
  sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'
}

reference=()
own=()
for _ in $(seq 1 "$runs"); do
  reference+=("$(count XMapWindow audacious)")
  own+=("$(count 'MainWindow::runOnceAfterShow*' "$player")")
done
a=$(printf '%s\n' "${reference[@]}" | median)
p=$(printf '%s\n' "${own[@]}" | median)
awk -v a="$a" -v p="$p" -v n="$runs" 'BEGIN {
  printf "first window, instructions (millions, median of %d): Audacious %.0f, player %.0f, ratio %.2f\n",
    n, a / 1e6, p / 1e6, p / a }'
