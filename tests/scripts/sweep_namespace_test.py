#!/usr/bin/python3
"""Runs `scripts/jack-sweep` in a PID namespace of its own (as in a container
that shares /dev/shm) beside a JACK server of the project's that runs, whose
process id the sweep cannot see there: the server keeps its entry in the
registry, its segments, socket and semaphores, and a client still reaches
it. The entry of a server that was killed goes, so the sweep did run.
Runs in a /dev/shm of its own, so the machine's registry is never touched;
skipped where this user may not make one or a PID namespace.
Usage: sweep_namespace_test.py <source tree>"""
import os
import subprocess
import sys

from jack_registry import SKIP, entry_name, in_own_shm, leave_dead, reachable, registry, server_files, start_server

OWN_PIDS = ["unshare", "--pid", "--fork", "--mount-proc", "--"]


def main():
    in_own_shm()
    sweep = os.path.join(sys.argv[1], "scripts", "jack-sweep")
    if subprocess.run(OWN_PIDS + ["true"], stderr=subprocess.DEVNULL).returncode != 0:
        print("SKIPPED: this user may not run a process in a PID namespace of its own")
        sys.exit(SKIP)
    env = dict(os.environ, JACK_NO_AUDIO_RESERVATION="1")
    env.pop("JACK_DEFAULT_SERVER", None)
    neighbour = start_server("zeq-test-neighbour", env)
    if neighbour is None:
        sys.exit("the JACK server zeq-test-neighbour did not start")
    try:
        leave_dead("zeq-test-killed", env)
        files = server_files("zeq-test-neighbour", neighbour.pid)
        if subprocess.run(OWN_PIDS + ["kill", "-0", str(neighbour.pid)],
                          stderr=subprocess.DEVNULL).returncode == 0:
            sys.exit("the PID namespace sees the server's process id %d: the test proves nothing" % neighbour.pid)

        swept = subprocess.run(OWN_PIDS + [sweep], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        names = [name for _, name in registry()[0]]
        wrong = ["the sweep ended with status %d: %s" % (swept.returncode, swept.stdout)] if swept.returncode else []
        if entry_name("zeq-test-killed") in names:
            wrong.append("the killed server's entry is left: the sweep did not run")
        if entry_name("zeq-test-neighbour") not in names:
            wrong.append("the entry of the server that runs went")
        wrong += ["%s, of the server that runs, went" % f for f in files if not os.path.exists(f)]
        if not reachable("zeq-test-neighbour", env):
            wrong.append("a client no longer reaches the server that runs")
        if wrong:
            sys.exit("\n".join(wrong))
        print("a sweep in a PID namespace of its own left the server that runs whole and reachable (%d files)"
              % len(files))
    finally:
        neighbour.kill()
        neighbour.wait()


if __name__ == "__main__":
    main()
