#!/usr/bin/env bash
# with_jack_server gives the test a /dev/shm of its own and leaves its
# caller's alone, whatever the caller's environment holds (here the variable
# by which it once told that it already ran in a namespace of its own). The
# caller runs in a throwaway mount namespace itself, so that a fault mounts
# nothing over the machine's /dev/shm. Skipped where this user may not make
# a mount namespace.
set -uo pipefail
skip=77
if [ "${1:-}" != --in-throwaway-namespace ]; then
  if ! unshare --mount --propagation private -- true 2>/dev/null; then
    echo "SKIPPED: this user may not make a mount namespace"
    exit $skip
  fi
  exec unshare --mount --propagation private -- "$0" --in-throwaway-namespace
fi
wrapper=$(cd "$(dirname "$0")" && pwd)/with_jack_server
caller=$(stat -c %d /dev/shm)
test_saw=$(ZEQ_PRIVATE_SHM=1 "$wrapper" stat -c %d /dev/shm) || { echo "with_jack_server failed"; exit 1; }
after=$(stat -c %d /dev/shm)
status=0
if [ "$test_saw" = "$caller" ]; then
  echo "the test ran on its caller's /dev/shm"
  status=1
fi
if [ "$after" != "$caller" ]; then
  echo "a file system was left mounted over the caller's /dev/shm"
  status=1
fi
[ $status -eq 0 ] && echo "the test had a /dev/shm of its own; its caller's stayed as it was"
exit $status
