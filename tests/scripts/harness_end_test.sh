#!/usr/bin/env bash
# end_processes signals only the children the script still runs: a child
# that ended early is not signalled (its id may already be another
# process's), nor is a process that is not the script's child, given in its
# place; a child that heeds TERM ends by it, one that ignores TERM by KILL.
# Usage: harness_end_test.sh <source tree>
set -euo pipefail
source "$1/scripts/harness.sh"
dir=$(mktemp -d)
stranger=""
trap '[ -n "$stranger" ] && kill -KILL "$stranger" 2>/dev/null; rm -rf "$dir"' EXIT

# Notes "ready" once its handlers are set, "TERM" for each TERM, and "end"
# when SIGRTMIN tells it to go (signals come lowest first, so a TERM sent
# before it is noted before "end").
recorder='
import signal, sys
log = open(sys.argv[1], "a", buffering=1)
signal.signal(signal.SIGTERM, lambda *a: log.write("TERM\n"))
def end(*a):
    log.write("end\n")
    sys.exit(0)
signal.signal(signal.SIGRTMIN, end)
log.write("ready\n")
while True:
    signal.pause()
'
ignorer='
import signal, sys
signal.signal(signal.SIGTERM, signal.SIG_IGN)
open(sys.argv[1], "w").close()
while True:
    signal.pause()
'
wait_for_line() { # file, line: waits until the file holds the line
  until grep -qx "$2" "$1" 2>/dev/null; do sleep 0.05; done
}
fail() { echo "FAILED: $*" >&2; exit 1; }

# A process that is not this script's child: it stands for another process
# of the user that took the id of a child that ended.
(/usr/bin/python3 -c "$recorder" "$dir/stranger.log" & echo $! >"$dir/stranger.pid")
stranger=$(cat "$dir/stranger.pid")
wait_for_line "$dir/stranger.log" ready

true &
early=$!
sleep 1000 &
heeds=$!
/usr/bin/python3 -c "$ignorer" "$dir/ignorer.ready" &
ignores=$!
until [ -e "$dir/ignorer.ready" ]; do sleep 0.05; done
# The early child has ended once the script no longer runs it.
while [[ " $(jobs -pr | tr "\n" " ") " == *" $early "* ]]; do sleep 0.05; done

end_processes "$early" "$stranger" "$heeds" "$ignores"

for pid in "$heeds" "$ignores"; do
  ! still_running "$pid" || fail "child $pid still runs"
done
[ -z "$(jobs -pr)" ] || fail "children left: $(jobs -pr)"
kill -RTMIN "$stranger" 2>/dev/null || fail "the process that is not the script's child was ended"
until grep -qx end "$dir/stranger.log" || ! kill -0 "$stranger" 2>/dev/null; do sleep 0.05; done
! grep -qx TERM "$dir/stranger.log" || fail "the process that is not the script's child was sent TERM"
grep -qx end "$dir/stranger.log" || fail "the process that is not the script's child was killed"
stranger=""
echo "1 passed, 0 failed"
