#!/usr/bin/python3
"""Starts the scripts' JACK server (start_jack_server of scripts/harness.sh)
where it cannot start, and reads what the start says:
- a server that ends before it is up (a stand-in that fails at once, beside a
  jack_wait that would wait for good): the start ends by itself, saying how
  the server ended, with its log;
- a JACK registry cut short, on which every JACK server dies by SIGBUS: the
  start says the registry is damaged and how to clear it, and starts no
  server, so none leaves an entry or a segment behind.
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
        print("a JACK server that cannot start ends the start at once, saying why")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
