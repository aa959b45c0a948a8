# Sourced by scripts/test, scripts/tsan and the demos: what they need around
# CTest and the programs they start.

harness_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Starts a private JACK server on the dummy backend, logging to $1, and stops
# it on every exit path (the caller's EXIT trap, where it has one, must call
# stop_jack_server). Its own name, so it never meets another server;
# synchronous, so a loaded machine delays the cycles instead of dropping audio.
# Servers of earlier runs that were killed give back their places in the
# user's JACK registry first, so that they never keep this one from starting;
# a registry that JACK cannot use stops the start before a server dies on it.
# A server that ends before it is up ends the start at once, saying how.
start_jack_server() {
  export JACK_DEFAULT_SERVER="zeq-test-$$"
  export JACK_NO_AUDIO_RESERVATION=1
  jack_pid=""
  [ -n "$(trap -p EXIT)" ] || trap stop_jack_server EXIT
  exit_on_signals
  if ! forget_dead_jack_servers; then
    echo "$(basename "$0"): the JACK server cannot start (see above)" >&2
    exit 1
  fi
  start_bound jackd --no-realtime --sync -n "$JACK_DEFAULT_SERVER" -t 5000 \
        -d dummy -r 48000 -p 1024 -C 32 -P 32 >"$1" 2>&1
  jack_pid=$!
  start_bound jack_wait -s "$JACK_DEFAULT_SERVER" -w -t 10 >/dev/null 2>&1
  local waiter=$! status=0 pid
  # Only while it is still this script's child: once ended, its id may be another's.
  while [ -n "$(own_running "$waiter")" ] && still_running "$jack_pid"; do
    sleep 0.05
  done
  for pid in $(own_running "$waiter"); do
    kill -KILL "$pid" 2>/dev/null || true
  done
  wait "$waiter" 2>/dev/null || status=$?
  if [ "$status" -ne 0 ] || ! still_running "$jack_pid"; then
    jack_start_failed "$1"
  fi
}

# Says why the server start_jack_server started is not up (its log is $1),
# and ends the script.
jack_start_failed() {
  local status=0 how="did not start within 10 s"
  if ! still_running "$jack_pid"; then
    wait "$jack_pid" 2>/dev/null || status=$?
    how="ended before it was up ($(how_ended "$status"))"
  fi
  echo "$(basename "$0"): the JACK server $how:" >&2
  cat "$1" >&2
  # A registry cut short makes the server die by SIGBUS as it reads it.
  if [ "$status" -eq $((128 + $(kill -l BUS))) ]; then
    "$harness_dir/jack-sweep" --check || true
  fi
  exit 1
}

# "with status N" or "by signal NAME", for the exit status $1 of a process.
how_ended() {
  if [ "$1" -gt 128 ]; then
    echo "by signal $(kill -l "$1")"
  else
    echo "with status $1"
  fi
}

# Stops the server start_jack_server started, together with the processes
# named (its clients, which might otherwise wait for it). A synchronous server
# whose client was killed in a cycle may wait for it forever and no longer
# heed TERM: it is killed then, and its entry in the JACK registry, its shared
# memory, socket and semaphores are removed. A server that ends on TERM while
# clients are still open leaves their semaphores: they are removed too.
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
# that no longer run, and what they, or such servers that ended cleanly, left
# in /dev/shm (scripts/jack-sweep).
# False where the registry is damaged, so that no JACK server can start (the
# sweep says so, and how to clear it).
forget_dead_jack_servers() {
  [ -e /dev/shm/jack-shm-registry ] || return 0
  local status=0
  "$harness_dir/jack-sweep" || status=$?
  [ "$status" -ne "$jack_registry_damaged" ]
}
# jack-sweep's exit status for a damaged registry.
jack_registry_damaged=3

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

# The demos: runs their program ($@) until it, or a part of the demo it needs
# (the simulator $sim_pid, named $sim_name, and the JACK server, where there
# is one), ends, however it ends; says which part ended and how, unless the
# program quit, and exits: the EXIT trap stops the rest. A signal to the
# script ends the program too. The exit status is the program's own where it
# ended, else 1.
run_demo_program() {
  start_bound "$@" 2> >(without_memory_lock_notes)
  program_pid=$!
  local status=0 ended
  # Quiet: the shell's own note of a job killed by a signal.
  first_to_end "$program_pid" ${sim_pid:-} ${jack_pid:-} 2>/dev/null
  if [ "$ended" = "$program_pid" ]; then
    [ "$status" -eq 0 ] || echo "scripts/demo: $(basename "$1") ended $(how_ended "$status")" >&2
    exit "$status"
  fi
  local name="the JACK server"
  [ "$ended" != "${sim_pid:-}" ] || name=$sim_name
  echo "scripts/demo: $name ended $(how_ended "$status"); the demo ends" >&2
  exit 1
}

# The demos: waits until the first of the processes named (this script's
# children) ends: sets the caller's `ended` to its id and `status` to its
# exit status. A part that ended before, or unseen by `wait -n` (which knows
# only the jobs not yet cleared), is found by looking again every second.
first_to_end() {
  local pid tick
  ended=""
  while [ -z "$ended" ]; do
    for pid in "$@"; do
      if [ -z "$(own_running "$pid")" ]; then
        ended=$pid
        wait "$pid" 2>/dev/null || status=$?
        return 0
      fi
    done
    # Not holding the lock of the run's folder (make_run_folder): a tick
    # started just as the script is killed may outlive it by a second.
    start_bound sleep 1 {run_lock}>&-
    tick=$!
    wait -n -p ended "$@" "$tick" 2>/dev/null || status=$?
    if [ "$ended" = "$tick" ]; then
      ended=""
      status=0
    else
      for pid in $(own_running "$tick"); do
        kill -KILL "$pid" 2>/dev/null || true
      done
      wait "$tick" 2>/dev/null || true
    fi
  done
}

# The demos: starts their simulator ($@), named $1's base name in what the
# demo says, and waits until its socket $ZEQ_SIM_SOCKET shows (5 s at most;
# else the demo ends saying $message). Sets sim_pid and sim_name.
start_simulator() {
  local message=$1
  shift
  sim_name=$(basename "$1")
  start_bound "$@" 2> >(without_memory_lock_notes)
  sim_pid=$!
  wait_for_socket "$ZEQ_SIM_SOCKET" "$message"
}

# Copies standard input to standard error but for the JACK library's
# "Cannot lock down ... byte memory area" lines: a client of a user who may
# not lock that much memory says so at every start, and the demo runs
# without it. Heeds no Ctrl+C or closed terminal: it ends with its writers.
without_memory_lock_notes() {
  trap '' HUP INT TERM
  grep --line-buffered -v -E '^Cannot lock down [0-9]+ byte memory area' >&2 || true
}

# The demos: makes this run's temporary folder, $run, of the kind $1
# (roomwright-demo), in $TMPDIR or /tmp. The run holds the lock of its file
# "lock" (flock) as long as any of its processes lives; those the system
# ends with a killed script too. Folders of both demos' kinds that earlier
# runs left (a script killed has no one to remove its folder) go first: only
# this user's, with a lock file of this user's that nothing holds, which no
# PID namespace can fake.
make_run_folder() {
  local tmp=${TMPDIR:-/tmp} old
  for old in "$tmp"/roomwright-demo.?????? "$tmp"/setwright-demo.??????; do
    remove_if_run_gone "$old"
  done
  run=$(mktemp -d "$tmp/$1.XXXXXX")
  # Locked before it takes its name: a folder's "lock" is never free while its run lives.
  exec {run_lock}>"$run/lock.taking"
  flock -n "$run_lock"
  mv "$run/lock.taking" "$run/lock"
}

# Removes the demo's temporary folder $1 where its run has ended (see
# make_run_folder), holding its lock meanwhile.
remove_if_run_gone() {
  [ -d "$1" ] && [ ! -L "$1" ] && [ -O "$1" ] || return 0
  [ -f "$1/lock" ] && [ ! -L "$1/lock" ] && [ -O "$1/lock" ] || return 0
  local lock
  exec {lock}<"$1/lock" || return 0
  if flock -n "$lock"; then
    rm -rf "$1"
  fi
  exec {lock}<&-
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
