# Sourced by scripts/test, scripts/tsan and the demos: what they need around
# CTest and the programs they start.

harness_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Starts a private JACK server on the dummy backend, logging to $1, and stops
# it on every exit path (the caller's EXIT trap, where it has one, must call
# stop_jack_server). Its own name, so it never meets another server;
# synchronous, so a loaded machine delays the cycles instead of dropping audio.
# Servers of earlier runs that were killed give back their places in the
# user's JACK registry first, so that they never keep this one from starting.
start_jack_server() {
  export JACK_DEFAULT_SERVER="zeq-test-$$"
  export JACK_NO_AUDIO_RESERVATION=1
  jack_pid=""
  [ -n "$(trap -p EXIT)" ] || trap stop_jack_server EXIT
  exit_on_signals
  forget_dead_jack_servers
  start_bound jackd --no-realtime --sync -n "$JACK_DEFAULT_SERVER" -t 5000 \
        -d dummy -r 48000 -p 1024 -C 32 -P 32 >"$1" 2>&1
  jack_pid=$!
  if ! jack_wait -s "$JACK_DEFAULT_SERVER" -w -t 10 >/dev/null 2>&1; then
    echo "$(basename "$0"): the JACK server did not start:" >&2
    cat "$1" >&2
    exit 1
  fi
}

# Stops the server start_jack_server started, together with the processes
# named (its clients, which might otherwise wait for it). A synchronous server
# whose client was killed in a cycle may wait for it forever and no longer
# heed TERM: it is killed then, and its entry in the JACK registry, its shared
# memory, socket and semaphores are removed.
stop_jack_server() {
  if [ -n "${jack_pid:-}" ]; then
    end_processes "$jack_pid" "$@"
    jack_pid=""
    forget_dead_jack_servers
  else
    end_processes "$@"
  fi
}

# Removes from the user's JACK registry the project's servers (zeq-test-...)
# that no longer run, and what they left in /dev/shm (scripts/jack-sweep).
forget_dead_jack_servers() {
  [ -e /dev/shm/jack-shm-registry ] || return 0
  "$harness_dir/jack-sweep" || true
}

# A signal ends the script through its EXIT trap, which ends what it started.
exit_on_signals() {
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

# Runs a command in the background, bound to this script: the system kills
# it when the script ends, however it ends (killed too), so that nothing the
# script started outlives it. In a session of its own: Ctrl+C and a closed
# terminal reach the script alone, which ends what it started in order. $! is
# its process id, as after `&`.
start_bound() {
  local own=()
  command -v setsid >/dev/null 2>&1 && own=(setsid)
  if command -v setpriv >/dev/null 2>&1; then
    setpriv --pdeathsig KILL -- "${own[@]}" "$@" &
  else
    "${own[@]}" "$@" &
  fi
}

# True while the process $1 runs (a child that ended unwaited-for does not).
still_running() {
  local stat
  read -r stat 2>/dev/null </proc/"$1"/stat || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

# Of the process ids given, those of children this script still runs (its
# jobs not yet ended). A child that ended is reaped at once and its id may
# already be another process's: no signal goes there.
own_running() {
  local running pid
  running=" $(jobs -pr | tr '\n' ' ') "
  for pid in "$@"; do
    [[ $running == *" $pid "* ]] && echo "$pid"
  done
  return 0
}

# Ends the processes named, which this script started, all at once: TERM,
# then KILL to those still running after 2 s; and waits for them. Only those
# still this script's children are signalled.
end_processes() {
  local pid live until=$((${EPOCHREALTIME//[^0-9]/} + 2000000))
  live=$(own_running "$@")
  for pid in $live; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  while [ -n "$live" ] && [ "${EPOCHREALTIME//[^0-9]/}" -lt "$until" ]; do
    sleep 0.05
    live=$(own_running $live)
  done
  for pid in $(own_running $live); do
    kill -KILL "$pid" 2>/dev/null || true
  done
  for pid in "$@"; do
    wait "$pid" 2>/dev/null || true
  done
}

# Where there is no display (DISPLAY), starts a virtual one for what this
# script runs next, ended with the script.
start_virtual_display() {
  [ -z "${DISPLAY:-}" ] || return 0
  local said
  said=$(mktemp)
  start_bound Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$said" 2>/dev/null
  display_pid=$!
  for _ in $(seq 100); do
    [ -s "$said" ] && break
    still_running "$display_pid" || break
    sleep 0.1
  done
  if [ ! -s "$said" ]; then
    rm -f "$said"
    echo "$(basename "$0"): the virtual display did not start" >&2
    exit 1
  fi
  export DISPLAY=":$(head -n 1 "$said")"
  rm -f "$said"
}

# The demos: the simulator's socket $1 shows within 5 s, or the demo ends
# saying $2.
wait_for_socket() {
  for _ in $(seq 50); do
    [ -S "$1" ] && return 0
    still_running "$sim_pid" || break
    sleep 0.1
  done
  echo "$2" >&2
  exit 1
}

# The demos: runs their program ($@) until it ends, however it ends, and
# exits with its status. A signal to the script ends the program too.
run_demo_program() {
  start_bound "$@"
  program_pid=$!
  local status=0
  wait "$program_pid" 2>/dev/null || status=$?
  program_pid=""
  if [ "$status" -gt 128 ]; then
    echo "scripts/demo: $(basename "$1") ended by signal $(kill -l "$status")" >&2
  fi
  exit "$status"
}

# The demos' EXIT trap: ends their program, the simulator and the JACK server
# (those that are up) and removes their temporary folder $run. Another
# Ctrl+C does not cut it short. The server goes last: clients that lose it
# say so on the terminal.
end_demo() {
  trap '' HUP INT TERM
  end_processes ${program_pid:-} ${sim_pid:-}
  program_pid=""
  sim_pid=""
  stop_jack_server
  rm -rf "$run"
}

# Makes the demos' home folder the home of the program they start: the one
# named by ZEQ_DEMO_HOME, else ~/.local/share/zeq-demo. It lasts from run to
# run, so the settings and the files saved in a demo stay there; $1 names the
# program in the line that says so. The display stays reachable under it.
use_demo_home() {
  export XAUTHORITY=${XAUTHORITY:-$HOME/.Xauthority}
  local demo_home=${ZEQ_DEMO_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/zeq-demo}
  mkdir -p "$demo_home"
  HOME=$(cd "$demo_home" && pwd)
  export HOME
  echo "scripts/demo: $1's home folder is $HOME: its settings, and the files saved in the demo, stay there"
}

# Prints the JUCE archive of the build in folder $1 (scripts/test's), brought
# up to date with $2 jobs, for another build of this tree to link in place of
# compiling JUCE again (ZEQ_JUCE_ARCHIVE): JUCE compiles without sanitizers, to
# the same code in every build of one build type. Prints nothing where that
# build is missing or of another build type.
juce_archive() {
  [ -f "$1/libzeq_juce.a" ] || return 0
  grep -qx 'CMAKE_BUILD_TYPE:STRING=RelWithDebInfo' "$1/CMakeCache.txt" 2>/dev/null || return 0
  cmake --build "$1" -j "$2" --target zeq_juce >/dev/null && echo "$1/libzeq_juce.a"
}

# Reads CTest's log $1: sets ctest_total and ctest_failed; returns 1 unless
# the log has a summary with no failure.
ctest_summary() {
  local summary
  summary=$(grep -E '[0-9]+ tests failed out of [0-9]+' "$1" | tail -1)
  ctest_total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
  ctest_failed=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$summary")
  [ -n "$summary" ] && grep -q ' 0 tests failed' <<<"$summary"
}

# Prints the assertions that failed in CTest's log $1 once more, short, so
# they are not lost among a failing test's other output.
print_failures() {
  if grep -q -E ': Failure$|^\[  FAILED  \]' "$1"; then
    echo "---- failed assertions ----"
    grep -a -A8 -E ': Failure$' "$1" | grep -v '^ALSA lib' | head -80 || true
  fi
}

# Stage times, so each run shows where its time went.
# stage <name>: ends the running stage (if any) and starts <name>;
# stage with no name only ends the running one.
stage_list=()
stage() {
  if [ -n "${stage_now:-}" ]; then
    stage_list+=("$stage_now $(clock $((SECONDS - stage_began)))")
  fi
  stage_now=${1:-}
  stage_began=$SECONDS
}

# stage_report <label>: ends the running stage and prints every stage's time.
stage_report() {
  stage
  local IFS=','
  echo "$1 stages (m:ss):${stage_list[*]/#/ }; total $(clock "$SECONDS")"
}

clock() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }
