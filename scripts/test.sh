#!/usr/bin/env bash
# Sets up the machine, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test suite. Extra arguments go to ctest (for example -R kvrutil).
#   scripts/test.sh --tsan [ctest arguments]   the suites of threaded code (label threads) built
#                                              with ThreadSanitizer, in build-tsan/
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
"$here/install-deps.sh"
# Line tables only: enough for the sanitizers' reports and a debugger's backtrace, at half the
# objects' size and link time of full debug information.
common=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DKVR_BUILD_TESTS=ON)
if [ "${1:-}" = --tsan ]; then
  shift
  build=${KVR_TSAN_BUILD_DIR:-$top/build-tsan}
  # The suites of threaded code (label threads, cmake/KvrTesting.cmake) and what they link; the
  # pages never leave the GUI thread, and Chromium does not run under the thread sanitizer.
  "$here/build.sh" "$build" "${common[@]}" -DKVR_SANITIZE=OFF -DKVR_TSAN=ON -DKVR_BUILD_BENCH=OFF \
    --target kvr_threaded_suites
  extra=(-L threads)
else
  build=${KVR_TEST_BUILD_DIR:-$top/build-test}
  # The benchmark programs are configured, not built: their figures mean nothing under the
  # sanitizers (bench/summary.sh builds them in build/), and scripts/check-self-contained.sh checks
  # that they compile.
  "$here/build.sh" "$build" "${common[@]}" -DKVR_SANITIZE=ON -DKVR_BENCH_IN_ALL=OFF
  extra=()
fi
cd "$build"
status=0
ctest --output-on-failure --timeout 600 -j "$(nproc)" "${extra[@]}" "$@" || status=$?
# The failed suites' own words, gathered at the end, where a log cut in its middle still shows them.
if [ "$status" -ne 0 ] && [ -f Testing/Temporary/LastTest.log ]; then
  echo "What the failed suites reported:"
  grep -E -A1 '^(FAIL!|QFATAL|Received signal)|ERROR: (Address|Leak|Thread|UndefinedBehavior)Sanitizer|runtime error:' \
    Testing/Temporary/LastTest.log | head -n 80 || true
fi
exit "$status"
