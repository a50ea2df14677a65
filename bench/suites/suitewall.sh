#!/usr/bin/env bash
# The engine suites' wall time under AddressSanitizer, beside the same behaviour tested by the tree
# before the suites were made fast (commit 93f3f09: 30 suites, about 20 s at -j8 on 8 cores).
#   bench/suites/suitewall.sh [runs, default 3]
# Builds both trees (build-test/ as scripts/test.sh does; the reference in a git worktree, by
# default under $TMPDIR, with its build folder inside it) and runs them alternately with ctest at
# -j$(nproc). Each line gives the wall time and the CPU time (user + system of every process the
# run started). The set here is the reference's suites and what they became: the shards of a split
# suite, the part-download table the two downloaders now share, the suites cut out of older ones
# (hostile streams, the song-information document) and the real-time audio suite, whose check
# came out of the file suite.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$(dirname "$here")")
runs=${1:-3}
ref_commit=93f3f09
jobs=$(nproc)

"$top/scripts/install-deps.sh" >/dev/null
"$top/scripts/build.sh" "$top/build-test" -DCMAKE_BUILD_TYPE=Debug -DKVR_SANITIZE=ON -DKVR_BUILD_TESTS=ON

ref_src=${KVR_SUITEWALL_REF_SRC:-${TMPDIR:-/tmp}/kvr-suitewall-ref}
ref_build=$ref_src/build-test
if [ ! -d "$ref_src" ]; then
  git -C "$top" worktree add --detach "$ref_src" "$ref_commit" >/dev/null
fi
"$ref_src/scripts/build.sh" "$ref_build" -DCMAKE_BUILD_TYPE=Debug -DKVR_SANITIZE=ON -DKVR_BUILD_TESTS=ON

now_set='^(tst_simplecrypt|tst_base64cus|tst_process|tst_kvrutil_helpers|tst_showfile'
now_set+='|tst_audioalsa|tst_audiofile|tst_audiomix|tst_audiotags|tst_audiourl|tst_audiorealtime'
now_set+='|tst_fakeservice'
now_set+='|tst_settingslog|tst_programhelpers|tst_textconversions|tst_endpoints|tst_httprequesthandler'
now_set+='|tst_postlogobject|tst_picturecaches|tst_songdownload|tst_updatecheck|tst_presence'
now_set+='|tst_playback|tst_hostilestreams|tst_songinfodocument|tst_songinfoanswer|tst_radioqueue'
now_set+='|tst_shelldialogs|tst_shellpopups|tst_shellresources|tst_shellscreenshots'
now_set+='|tst_dlmanager|tst_upgrader(_.*)?|tst_partdownload_player|tst_partdownload_upgrader)$'

# One timed ctest run: prints "<wall> <cpu> <tests>" and fails when a suite failed.
timed_run() {
  local folder=$1
  shift
  local out times_file start end cpu0 cpu1
  out=$(mktemp)
  times_file=$(mktemp)
  times >"$times_file"
  cpu0=$(children_cpu "$times_file")
  start=$(date +%s.%N)
  if ! (cd "$folder" && ctest -j "$jobs" --timeout 600 "$@" >"$out" 2>&1); then
    cat "$out" >&2
    rm -f "$out" "$times_file"
    return 1
  fi
  end=$(date +%s.%N)
  times >"$times_file"
  cpu1=$(children_cpu "$times_file")
  local count
  count=$(grep -c 'Test *#' "$out" || true)
  rm -f "$out" "$times_file"
  awk -v s="$start" -v e="$end" -v a="$cpu0" -v b="$cpu1" -v n="$count" \
    'BEGIN { printf "%.1f %.1f %d\n", e - s, b - a, n }'
}

# User and system time of the shell's finished children, in seconds, from what `times` wrote (its
# second line); `times` itself runs in the shell that started ctest, since a subshell counts afresh.
children_cpu() {
  tail -n 1 "$1" |
    awk '{ t = 0; for (i = 1; i <= 2; i++) { split($i, p, "m"); t += p[1] * 60 + p[2] } printf "%.2f\n", t }'
}

# One untimed run of each first: the page cache, the fixtures the newer suites keep in the build,
# and ctest's record of each suite's length, which orders the timed runs (longest first). Records
# left by other runs (one suite alone, a single function, a failure) would order them differently.
rm -f "$ref_build/Testing/Temporary/CTestCostData.txt" "$top/build-test/Testing/Temporary/CTestCostData.txt"
timed_run "$ref_build" >/dev/null
timed_run "$top/build-test" -R "$now_set" >/dev/null
printf '%-4s %-28s %8s %8s %6s\n' run tree wall_s cpu_s suites
ref_walls=() now_walls=()
for run in $(seq 1 "$runs"); do
  read -r wall cpu n <<<"$(timed_run "$ref_build")"
  printf '%-4s %-28s %8s %8s %6s\n' "$run" "reference ($ref_commit)" "$wall" "$cpu" "$n"
  ref_walls+=("$wall")
  read -r wall cpu n <<<"$(timed_run "$top/build-test" -R "$now_set")"
  printf '%-4s %-28s %8s %8s %6s\n' "$run" "now" "$wall" "$cpu" "$n"
  now_walls+=("$wall")
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ref_median=$(median "${ref_walls[@]}")
now_median=$(median "${now_walls[@]}")
awk -v r="$ref_median" -v n="$now_median" \
  'BEGIN { printf "median wall: reference %.1f s, now %.1f s, ratio %.2f (aim 0.50 or less)\n", r, n, n / r }'
