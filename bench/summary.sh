#!/usr/bin/env bash
# Every figure the player is held to, measured in one run beside its reference and printed as one
# table at the end: start to window and idle memory (a bare Qt window), the first window on the X
# server (Audacious, a desktop player), also as instructions run until then, the home page loaded and the idle memory with the pages
# shown, the run command's second start (the player started by itself), CPU while playing
# (mpv --ao=null), the wake-ups of the player's own threads at rest (Audacious), the queue's load (a bare read, decipher and XML pass), the library's import (a
# bare TagLib loop), the instant search with debug lines off (a bare QString::contains loop) and on,
# and memory and stalls while no picture answer ever ends (the same run with pictures answered).
#   bench/summary.sh [folder for the programs' full output, default a temporary one]
# Builds the optimised build of scripts/run.sh (build/) and runs under its own X server (xvfb-run)
# against the demo service, so it needs nothing but this checkout; a quiet machine gives steady
# figures. Takes some twenty minutes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
build=$top/build
"$top/scripts/install-deps.sh" --bench
"$top/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVR_SANITIZE=OFF -DKVR_BUILD_TESTS=OFF
bin=$build/bench
logs=${1:-$(mktemp -d "${TMPDIR:-/tmp}/kvr-bench.XXXXXX")}
mkdir -p "$logs"

work=$(mktemp -d "${TMPDIR:-/tmp}/kvr-bench-work.XXXXXX")
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# The two programs that start the player need a service to load their pages from.
"$build/tests/fakeservice-server" --demo --hosts-ini "$work/hosts.ini" >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 1 600); do
  [ -f "$work/hosts.ini" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.2
done
if [ ! -f "$work/hosts.ini" ]; then
  echo "the demo service did not start:" >&2
  cat "$work/server.log" >&2
  exit 1
fi
export KVR_HOSTS_INI=$work/hosts.ini

# Each program under its own X server and home, its whole output kept in the log folder.
#   measure <name> <program> [arguments...]
measure() {
  local name=$1 program=$2
  shift 2
  echo "measuring: $name" >&2
  mkdir -p "$work/home-$name"
  if ! HOME=$work/home-$name KVR_AUDIO_NOSOUND=1 QTWEBENGINE_DISABLE_SANDBOX=1 \
    xvfb-run -a -s "-screen 0 1600x1000x24" "$program" "$@" >"$logs/$name.txt" 2>"$logs/$name.err"; then
    echo "$name failed; see $logs/$name.err" >&2
  fi
}
measure startupbench "$bin/startupbench" 5
measure firstwindowbench "$bin/firstwindowbench" 7
measure firstwindowinstructions "$here/app/firstwindowinstructions.sh" 3
measure runbench "$here/app/runbench.sh" "$bin" 5
measure playbench "$bin/playbench" 30
# At rest the service is unreachable, as a player without a network meets it.
KVR_HOSTS_INI= measure restbench "$bin/restbench" 20
measure playlistbench "$bin/playlistbench" 7
measure libimportbench "$bin/libimportbench" 3
measure searchbench "$bin/searchbench" 11
measure hostilebench "$bin/hostilebench" 60

# The figure's line of a program's output, or "(no figure)" when it printed none.
line() {
  grep -m1 -- "$2" "$logs/$1.txt" 2>/dev/null || echo "(no figure: see $logs/$1.err)"
}
# The first number after a label in a line.
after() {
  sed -n "s/.*$1[^0-9]*\([0-9][0-9.]*\).*/\1/p" <<<"$2" | head -n1
}
ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "" || b + 0 == 0) print "-"; else printf "%.2f", a / b }'
}

start=$(line startupbench "window on screen")
memory=$(line startupbench "memory after")
first=$(line firstwindowbench "first window")
counted=$(line firstwindowinstructions "first window")
home=$(line firstwindowbench "home page loaded")
shown=$(line firstwindowbench "proportional set size")
held=$(line firstwindowbench "counted once")
second=$(line runbench "second start")
cpu=$(line playbench "CPU while playing")
# The wake-ups per second of a row of restbench's table.
wakes() {
  awk -F'|' -v name="$1" 'index($1, name) == 1 { print $2 + 0; exit }' "$logs/restbench.txt" 2>/dev/null || true
}
load=$(line playlistbench "load into rows")
bare=$(line playlistbench "bare read+decipher")
taglib=$(line libimportbench "bare TagLib")
import=$(line libimportbench "importFolder")
gap=$(line libimportbench "largest gap")
# A figure of hostilebench's median row of a case, counted from the row's right end (0: the last).
hostile() {
  awk -v name="$1, median" -v back="$2" 'index($0, name) == 1 { print $(NF - back); exit }' \
    "$logs/hostilebench.txt" 2>/dev/null || true
}
# The slowest keystroke of the search's keywords beside that keyword's contains loop, and the
# slowest with the debug lines on beside the slowest with them off.
search=$(awk '/^keyword/ { on = 1; next } on && NF == 5 && $3 + 0 > worst { worst = $3 + 0; loop = $4 }
              END { if (worst) printf "%s %s", worst, loop }' "$logs/searchbench.txt" 2>/dev/null || true)
debug=$(awk '/^keyword/ { on = 1; next } on && NF == 5 && $5 + 0 > worst { worst = $5 + 0 }
             END { if (worst) print worst }' "$logs/searchbench.txt" 2>/dev/null || true)

row() { printf '%-44s %14s %14s %8s\n' "$@"; }
echo
echo "Figures of one run ($(nproc) cores; ratio = player / reference, lower is better; full output in $logs)"
row "figure" "player" "reference" "ratio"
row "window on screen, ms (bare Qt window)" "$(after 'player' "$start")" "$(after 'bare Qt window' "$start")" \
  "$(ratio "$(after 'player' "$start")" "$(after 'bare Qt window' "$start")")"
row "idle memory, whole tree, MiB (bare window)" "$(after 'player' "$memory")" "$(after 'bare Qt window' "$memory")" \
  "$(ratio "$(after 'player' "$memory")" "$(after 'bare Qt window' "$memory")")"
row "first window on X, ms (Audacious)" "$(after 'player' "$first")" "$(after 'Audacious' "$first")" \
  "$(ratio "$(after 'player' "$first")" "$(after 'Audacious' "$first")")"
row "first window, M instructions (Audacious)" "$(after 'player' "$counted")" "$(after 'Audacious' "$counted")" \
  "$(ratio "$(after 'player' "$counted")" "$(after 'Audacious' "$counted")")"
row "home page loaded, ms" "$(after 'home page loaded' "$home")" "-" "-"
row "idle PSS, pages shown, MiB (Audacious)" "$(after 'player' "$shown")" "$(after 'Audacious' "$shown")" \
  "$(ratio "$(after 'player' "$shown")" "$(after 'Audacious' "$shown")")"
# PSS shares a library's pages with every other program mapping it, other players included; the
# tree's own pages, each counted once, do not move with what else runs.
row "idle own pages, whole tree, MiB (Audacious)" "$(after 'player' "$held")" "$(after 'Audacious' "$held")" \
  "$(ratio "$(after 'player' "$held")" "$(after 'Audacious' "$held")")"
row "run.sh second start, ms (player alone)" "$(after 'run.sh' "$second")" "$(after 'player' "$second")" \
  "$(ratio "$(after 'run.sh' "$second")" "$(after 'player' "$second")")"
row "CPU while playing, % (mpv --ao=null)" "$(after 'player' "$cpu")" "$(after 'ao=null' "$cpu")" \
  "$(ratio "$(after 'player' "$cpu")" "$(after 'ao=null' "$cpu")")"
row "wake-ups at rest, no compositor, /s (Audacious)" "$(wakes 'player at rest, no compositor')" \
  "$(wakes 'Audacious at rest')" "$(ratio "$(wakes 'player at rest, no compositor')" "$(wakes 'Audacious at rest')")"
row "wake-ups at rest, compositor, /s (Audacious)" "$(wakes 'player at rest, compositor')" \
  "$(wakes 'Audacious at rest')" "$(ratio "$(wakes 'player at rest, compositor')" "$(wakes 'Audacious at rest')")"
row "10,000-row queue load, ms (bare parse)" "$(after 'rows:' "$load")" "$(after 'pass:' "$bare")" \
  "$(ratio "$(after 'rows:' "$load")" "$(after 'pass:' "$bare")")"
row "5,000-file import, ms (bare TagLib loop)" "$(after 'hand-over:' "$import")" "$(after 'thread:' "$taglib")" \
  "$(ratio "$(after 'hand-over:' "$import")" "$(after 'thread:' "$taglib")")"
row "search keystroke, worst, ms (contains loop)" "${search%% *}" "${search##* }" \
  "$(ratio "${search%% *}" "${search##* }")"
row "search keystroke, debug on, worst, ms (off)" "$debug" "${search%% *}" "$(ratio "$debug" "${search%% *}")"
row "largest GUI gap during import, ms" "$(after 'imports:' "$gap")" "-" "-"
row "PSS max, MiB, endless pictures (answered)" "$(hostile hostile 1)" "$(hostile normal 1)" \
  "$(ratio "$(hostile hostile 1)" "$(hostile normal 1)")"
row "stall max, ms, endless pictures (answered)" "$(hostile hostile 5)" "$(hostile normal 5)" "-"
