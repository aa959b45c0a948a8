#!/usr/bin/env bash
# Usage: with_jack_server.sh <test> [arguments...]
# Runs one audio test on a private JACK server of its own (dummy backend, as
# scripts/harness.sh starts it), so audio tests can run side by side without
# meeting each other's ports. The server stops when the test ends.
set -u
name="zeq-audio-$$"
log=$(mktemp "${TMPDIR:-/tmp}/zeq-jackd.XXXXXX")
jackd --no-realtime --sync -n "$name" -t 5000 \
      -d dummy -r 48000 -p 1024 -C 32 -P 32 >"$log" 2>&1 &
jack_pid=$!
stop() {
  kill "$jack_pid" 2>/dev/null
  wait "$jack_pid" 2>/dev/null
  rm -f "$log"
}
trap stop EXIT
trap 'exit 130' INT TERM
if ! jack_wait -s "$name" -w -t 10 >/dev/null 2>&1; then
  echo "with_jack_server.sh: the JACK server did not start:" >&2
  cat "$log" >&2
  exit 1
fi
export JACK_DEFAULT_SERVER="$name" JACK_NO_AUDIO_RESERVATION=1
"$@"
