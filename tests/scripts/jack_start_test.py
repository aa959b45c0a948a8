#!/usr/bin/python3
"""Starts the scripts' JACK server (start_jack_server of scripts/harness.sh)
where it cannot start, and reads what the start says:
- a server that ends before it is up (a stand-in that fails at once, beside a
  jack_wait that would wait for good): the start ends by itself, saying how
  the server ended, with its log;
- a JACK registry cut short, on which every JACK server dies by SIGBUS: the
  start says the registry is damaged and how to clear it, and starts no
  server, so none leaves an entry or a segment behind;
- the start's jack_wait ends, and its process id goes to another process
  while the start sleeps between its looks: that process gets no signal. In
  a PID namespace of its own, where the next id can be chosen; said to be
  skipped where this user may not make one.
Runs in a /dev/shm of its own, so the machine's registry is never touched;
skipped where this user may not make one.
Usage: jack_start_test.py <source tree>"""
import os
import shutil
import subprocess
import sys
import tempfile

import demo_tree
from jack_registry import REGISTRY, SHM, leave_dead, in_own_shm

# Only an end, never a speed: the stand-in jack_wait never returns.
BOUND_S = 60.0
FAILS = "#!/bin/sh\necho 'stand-in server: cannot open the driver' >&2\nexit 1\n"
WAITS_FOR_GOOD = "#!/bin/sh\nexec sleep 3600\n"

# The case of the waiter's id reused, in $WAITER_TEST: jack_wait notes its id
# and ends once the start sleeps; the first sleep after that waits until the
# start has reaped it, then gives its id to a process that stays (noting its
# id in "stranger"); the server ends once that process is there.
UNTIL = """import os, sys, time
def until(name):
    end = time.monotonic() + 60
    while not os.path.exists(os.path.join(os.environ["WAITER_TEST"], name)) and time.monotonic() < end:
        time.sleep(0.01)
"""
REUSE_SERVER = "#!/usr/bin/python3\n" + UNTIL + "until('stranger')\n"
REUSE_WAITER = "#!/usr/bin/python3\n" + UNTIL + """
with open(os.path.join(os.environ["WAITER_TEST"], "waiter"), "w") as f:
    f.write(str(os.getpid()))
until("sleeping")
"""
REUSE_SLEEP = "#!/usr/bin/python3\n" + UNTIL + """import signal
work = os.environ["WAITER_TEST"]
waiter = os.path.join(work, "waiter")
if os.path.exists(os.path.join(work, "sleeping")) or not os.path.exists(waiter):
    time.sleep(float(sys.argv[1]))
    sys.exit(0)
with open(waiter) as f:
    pid = int(f.read())
open(os.path.join(work, "sleeping"), "w").close()
end = time.monotonic() + 60
while os.path.exists("/proc/%d" % pid) and time.monotonic() < end:
    time.sleep(0.01)
with open("/proc/sys/kernel/ns_last_pid", "w") as f:
    f.write(str(pid - 1))
if os.fork() == 0:
    os.setsid()
    with open(os.path.join(work, "stranger.taking"), "w") as f:
        f.write(str(os.getpid()))
    os.rename(os.path.join(work, "stranger.taking"), os.path.join(work, "stranger"))
    while True:
        signal.pause()
until("stranger")
"""
OWN_PIDS = ["unshare", "--pid", "--fork", "--mount-proc", "--"]


def start(source, env):
    """Runs start_jack_server; its exit status and what it said, or None
    for the status where it did not end within BOUND_S."""
    script = "source '%s/scripts/harness.sh'; start_jack_server \"$1\"" % source
    log = os.path.join(env["TMPDIR"], "jackd.log")
    with subprocess.Popen(["bash", "-c", script, "jack-start", log], env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          start_new_session=True) as run:
        try:
            said = run.communicate(timeout=BOUND_S)[0]
            return run.returncode, said
        except subprocess.TimeoutExpired:
            os.killpg(run.pid, 9)
            return None, run.communicate()[0]


def waiter_id_reused(source, work, env):
    """What went wrong where the start's jack_wait ended and its id went to
    another process, or None; a note where this cannot be tried here."""
    if subprocess.run(OWN_PIDS + ["true"], stderr=subprocess.DEVNULL).returncode != 0:
        return None, "the case of the waiter's id reused skipped: no PID namespace of its own for this user"
    tools = os.path.join(work, "reuse-bin")
    for name, text in (("jackd", REUSE_SERVER), ("jack_wait", REUSE_WAITER), ("sleep", REUSE_SLEEP)):
        demo_tree.put(os.path.join(tools, name), text)
    case = os.path.join(work, "reuse")
    os.makedirs(case)
    env = dict(env, PATH=tools + ":" + env["PATH"], WAITER_TEST=case)
    script = "source '%s/scripts/harness.sh'; start_jack_server \"$1\"" % source
    # The namespace's first process outlives the start and reads what became of the stranger.
    first = 'bash -c "$0" jack-start "$1" >/dev/null 2>&1; cat /proc/"$(cat "$2")"/stat /dev/null'
    try:
        run = subprocess.run(OWN_PIDS + ["sh", "-c", first, script, os.path.join(case, "jackd.log"),
                                         os.path.join(case, "stranger")],
                             env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             text=True, timeout=BOUND_S)
    except subprocess.TimeoutExpired:
        return "the waiter's id reused: the start still waits after %.0f s" % BOUND_S, None
    ids = [open(os.path.join(case, name)).read() if os.path.exists(os.path.join(case, name)) else "none"
           for name in ("waiter", "stranger")]
    if "none" in ids or ids[0] != ids[1]:
        return "the waiter's id reused: the id %s did not go to another process (%s)" % tuple(ids), None
    # /proc/<id>/stat: "<id> (<name>) <state> ...", Z for a process that ended.
    if not run.stdout.startswith(ids[1] + " (") or run.stdout.rsplit(")", 1)[1].split()[0] == "Z":
        return "the waiter's id reused: the process that took it was killed (%s)" % run.stdout.strip(), None
    return None, None


def main():
    in_own_shm()
    source = sys.argv[1]
    work = tempfile.mkdtemp(prefix="jack-start-")
    failures = []
    try:
        for name, text in (("jackd", FAILS), ("jack_wait", WAITS_FOR_GOOD)):
            demo_tree.put(os.path.join(work, "bin", name), text)
        env = demo_tree.environment(work, os.path.join(work, "user"), JACK_NO_AUDIO_RESERVATION="1")
        env.pop("JACK_DEFAULT_SERVER", None)
        real_env = dict(env, PATH=env["PATH"].split(":", 1)[1])

        failure, note = waiter_id_reused(source, work, env)
        failures += [failure] if failure else []

        status, said = start(source, env)
        if status is None:
            failures.append("a server that ended before it was up: the start still waits after %.0f s" % BOUND_S)
        elif status == 0 or "the JACK server ended before it was up (with status 1)" not in said \
                or "stand-in server: cannot open the driver" not in said:
            failures.append("a server that ended before it was up: status %s, said:\n%s" % (status, said))

        # A registry as JACK made it, then cut short; nothing else in /dev/shm.
        leave_dead("zeq-test-before", real_env)
        for file in os.listdir(SHM):
            path = os.path.join(SHM, file)
            if os.path.isdir(path):
                shutil.rmtree(path)
            elif path != REGISTRY:
                os.remove(path)
        cut = 5000
        os.truncate(REGISTRY, cut)
        status, said = start(source, real_env)
        if status is None or status == 0 or "is damaged" not in said or "rm %s" % REGISTRY not in said:
            failures.append("a registry cut short: status %s, said:\n%s" % (status, said))
        left = [f for f in os.listdir(SHM) if f != os.path.basename(REGISTRY)]
        if os.path.getsize(REGISTRY) != cut or left:
            failures.append("a registry cut short: a server started on it and left %s (registry of %d bytes)"
                            % (left, os.path.getsize(REGISTRY)))
        if failures:
            sys.exit("\n\n".join(failures))
        print("a JACK server that cannot start ends the start at once, saying why; a waiter's id, once it "
              "ended, gets no signal")
        if note:
            print(note)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
