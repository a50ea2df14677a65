#!/usr/bin/env bash
# The leak check stays quiet about what the system libraries behind FFmpeg keep for the life of the
# process (scripts/lsan.supp names them by module) and still fails on a leak of the player's own.
# Both runs load the decoders, and with them every library FFmpeg brings in.
#   tst_leakcheck.sh <kvrtestenv> <kvr_leakprobe>
set -uo pipefail
env=${1:?usage: tst_leakcheck.sh <kvrtestenv> <kvr_leakprobe>}
probe=${2:?usage: tst_leakcheck.sh <kvrtestenv> <kvr_leakprobe>}
failures=0

# A system library's report comes on some runs only: several runs give it its chances.
for run in 1 2 3 4 5; do
  out=$("$env" plain nobus "$probe" 2>&1)
  rc=$?
  if [ $rc -ne 0 ]; then
    printf 'FAIL: run %d without a leak of our own exited %d:\n%s\n' "$run" $rc "$out"
    failures=$((failures + 1))
    break
  fi
done
[ $failures -eq 0 ] && echo 'PASS: quiet without a leak of our own'

out=$("$env" plain nobus "$probe" lose 2>&1)
rc=$?
if [ $rc -eq 0 ] || [[ $out != *'Direct leak of 4093 byte(s) in 1 object(s)'* ]]; then
  printf 'FAIL: a leak of our own was not reported (exit %d):\n%s\n' $rc "$out"
  failures=$((failures + 1))
else
  echo 'PASS: a leak of our own fails the run'
fi
exit $((failures > 0))
