#!/usr/bin/env bash
# Runs the whole suite several times in a row while every core is kept busy by other processes
# (spinning processes beside ctest -j<cores>, one per core unless told more, and one that keeps
# writing to the disk), under AddressSanitizer and under ThreadSanitizer: a test that leans on the
# machine's speed fails here before it fails in CI. Run it before a hand-in.
#   scripts/busy-check.sh [--per-core N] [runs, default 3] [asan|tsan|both, default both]
#                         [ctest arguments...]
# --per-core 2 puts the machine at a load of twice its cores. Builds what scripts/test.sh builds
# (build-test/, build-tsan/) and stops at the first red run. The cores are those the process may
# run on, so under taskset it loads only the cores it was given.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
per_core=1
if [ "${1:-}" = --per-core ]; then
  per_core=${2:?--per-core needs a number}
  shift 2
fi
runs=${1:-3}
[ $# -gt 0 ] && shift
which=${1:-both}
[ $# -gt 0 ] && shift

cores=$(nproc)
churn=$(mktemp -d)/churn
spinners=()
stop_spinners() {
  [ ${#spinners[@]} -gt 0 ] && kill "${spinners[@]}" 2>/dev/null
  wait 2>/dev/null || true
  spinners=()
}
trap 'stop_spinners; rm -rf "$(dirname "$churn")"' EXIT

pass() {
  local name=$1 build=$2
  shift 2
  local i
  for ((i = 1; i <= runs; i++)); do
    for ((c = 0; c < cores * per_core; c++)); do
      (while :; do :; done) &
      spinners+=($!)
    done
    # And the disk kept busy, as a build beside the suite keeps it: a flush to disk then waits for
    # tens or hundreds of milliseconds.
    (while :; do dd if=/dev/zero of="$churn" bs=1M count=64 conv=fdatasync status=none; done) &
    spinners+=($!)
    echo "busy-check: $name run $i of $runs, $((cores * per_core)) spinning processes and a disk writer" \
      "beside ctest -j$cores"
    if ! (cd "$build" && ctest --output-on-failure --timeout 600 -j "$cores" "$@"); then
      echo "busy-check: $name run $i failed" >&2
      exit 1
    fi
    stop_spinners
  done
}

if [ "$which" = asan ] || [ "$which" = both ]; then
  # Builds and runs nothing when given a test that matches no suite.
  "$here/test.sh" -R '^$' >/dev/null
  pass asan "${KVR_TEST_BUILD_DIR:-$top/build-test}" "$@"
fi
if [ "$which" = tsan ] || [ "$which" = both ]; then
  "$here/test.sh" --tsan -R '^$' >/dev/null
  pass tsan "${KVR_TSAN_BUILD_DIR:-$top/build-tsan}" -L threads "$@"
fi
echo "busy-check: every run passed"
