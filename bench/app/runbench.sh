#!/usr/bin/env bash
# The run command's second start as a new user meets it: scripts/run.sh twice in a row with one
# fresh home, the second start timed from the command to the player's first top-level window,
# against the player itself started twice the same way (fresh home, second start timed) against
# an already running demo service. Medians of several runs, taken alternately.
#   bench/app/runbench.sh <folder of firstwindowbench> [runs, default 3]
# Run under an X server with the demo service's hosts in KVR_HOSTS_INI (bench/summary.sh does
# both). run.sh gets neither those hosts nor the player's switches, as a new user starts it: it
# starts its own demo and sets what the machine needs. It checks the build in build/ of this
# checkout, so run it once that build is made.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$(dirname "$here")")
watch="$1/firstwindowbench"
runs=${2:-3}
player="$top/build/bin/VyoPlayer"
if [ -z "${KVR_HOSTS_INI:-}" ]; then
  echo "runbench: KVR_HOSTS_INI must name the demo service's hosts" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kvr-runbench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Starts a command twice with one fresh home and prints the second start's milliseconds.
second_start() {
  local name=$1
  shift
  local home
  home=$(mktemp -d "$work/home.XXXXXX")
  mkdir -m 700 "$home/runtime"
  local ms=
  for start in 1 2; do
    local figure
    figure=$(env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
      XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" \
      "$watch" --watch "$work/$name.log" "$@") || {
      echo "runbench: $name showed no window; its output:" >&2
      tail -n 30 "$work/$name.log" >&2
      return 1
    }
    ms=$(sed -n 's/^window after \([0-9]*\) ms$/\1/p' <<<"$figure")
    echo "runbench: $name, start $start: $ms ms" >&2
  done
  echo "$ms"
}

median() {
  sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int(NR / 2) + 1] }'
}

script_ms=()
player_ms=()
for _ in $(seq 1 "$runs"); do
  script_ms+=("$(second_start run.sh env -u KVR_HOSTS_INI -u KVR_AUDIO_NOSOUND -u QTWEBENGINE_DISABLE_SANDBOX \
    "$top/scripts/run.sh")")
  player_ms+=("$(second_start player env KVR_AUDIO_NOSOUND=1 QTWEBENGINE_DISABLE_SANDBOX=1 "$player")")
done
script=$(printf '%s\n' "${script_ms[@]}" | median)
alone=$(printf '%s\n' "${player_ms[@]}" | median)
ratio=$(awk -v a="$script" -v b="$alone" 'BEGIN { if (b + 0 > 0) printf "%.2f", a / b; else print "-" }')
echo "second start to the window (median of $runs, ms): run.sh $script, player $alone, ratio $ratio"
