#!/usr/bin/python3
"""Runs `scripts/jack-sweep` over what JACK servers that ended left in
/dev/shm, beside servers that run, and checks what goes and what stays:
- a server of the project's stopped by TERM while a client was open has no
  entry left, but that client's semaphore: it goes;
- a server not the project's (default) stopped so: its client's semaphore
  stays;
- a server of the project's that was killed: its entry and files go, while a
  server that runs, named as it is and more (zeq-test-killed_beside, not the
  project's), keeps its socket and semaphores, and a client still reaches
  it; so does a server of the project's that runs.
Runs in a /dev/shm of its own, so the machine's registry is never touched;
skipped where this user may not make one.
Usage: sweep_files_test.py <source tree>"""
import os
import shutil
import subprocess
import sys
import tempfile

from jack_registry import (SHM, entry_name, in_own_shm, leave_dead, leave_stopped, of_server, reachable,
                           registry, server_files, start_server)


def main():
    in_own_shm()
    sweep = os.path.join(sys.argv[1], "scripts", "jack-sweep")
    env = dict(os.environ, JACK_NO_AUDIO_RESERVATION="1")
    env.pop("JACK_DEFAULT_SERVER", None)
    work = tempfile.mkdtemp(prefix="sweep-files-")
    running = []
    try:
        leave_stopped("zeq-test-stopped", env, work)
        leave_stopped("default", env, work)
        leave_dead("zeq-test-killed", env)
        for name in ("zeq-test-killed_beside", "zeq-test-runs"):
            server = start_server(name, env)
            if server is None:
                sys.exit("the JACK server %s did not start" % name)
            running.append((name, server))
        stopped = [f for f in os.listdir(SHM) if of_server(f, "zeq-test-stopped")]
        foreign = [os.path.join(SHM, f) for f in os.listdir(SHM) if of_server(f, "default")]
        if not stopped or not foreign:
            sys.exit("the servers stopped by TERM left no semaphore: the test proves nothing")
        kept = foreign + [f for name, server in running for f in server_files(name, server.pid)]

        swept = subprocess.run([sweep], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        wrong = ["the sweep ended with status %d: %s" % (swept.returncode, swept.stdout)] if swept.returncode else []
        wrong += ["%s is left" % f for f in os.listdir(SHM)
                  if of_server(f, "zeq-test-stopped")
                  or (of_server(f, "zeq-test-killed") and not of_server(f, "zeq-test-killed_beside"))]
        if entry_name("zeq-test-killed") in [name for _, name in registry()[0]]:
            wrong.append("the killed server's entry is left")
        wrong += ["%s went" % f for f in kept if not os.path.exists(f)]
        wrong += ["a client no longer reaches %s" % name for name, _ in running if not reachable(name, env)]
        if wrong:
            sys.exit("\n".join(wrong))
        print("the sweep removed what the ended servers of the project's left (%s) and kept %d files of the "
              "others" % (", ".join(stopped), len(kept)))
    finally:
        for _, server in running:
            server.kill()
            server.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
