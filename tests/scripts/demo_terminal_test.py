#!/usr/bin/python3
"""Runs `scripts/demo` with the real JACK server and the real simulated room
(zeq-sim-room, given as built) and a stand-in for Roomwright, ends each run as
a user does (Roomwright quits, Roomwright is killed, Ctrl+C in the terminal)
and reads what the terminal shows from the moment everything runs: nothing
but the script's own line; and, from the start, never the JACK library's
note that a client may not lock its memory, which the demo runs without. Before, the room's JACK client complained there
that its server had gone ("Cannot read socket fd = ...", "CheckRes error",
"JackSocketClientChannel read fail", "Server is not running"), as the server
was ended together with its clients.
Usage: demo_terminal_test.py <source tree> <zeq-sim-room>"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile

import demo_tree

# Roomwright: notes its process id and stays until it is told to quit (a
# file appears) or is killed. As the JACK library does in a client of a user
# who may not lock that much memory, it says so at its start.
ROOMWRIGHT = """#!/usr/bin/python3
import os, sys, time
sys.stderr.write("%s\\n")
sys.stderr.flush()
with open(os.environ["DEMO_TEST_PIDS"], "a") as f:
    f.write("roomwright %%d\\n" %% os.getpid())
while not os.path.exists(os.environ["DEMO_TEST_QUIT"]):
    time.sleep(0.05)
"""

BOUND_S = 30.0
MEMORY_LOCK_NOTE = "Cannot lock down 107341340 byte memory area (Cannot allocate memory)"


def program_pid(pids_file):
    try:
        with open(pids_file) as f:
            for line in f:
                name, pid = line.split()
                if name == "roomwright":
                    return int(pid)
    except OSError:
        pass
    return None


def read(path):
    with open(path, errors="replace") as f:
        return f.read()


def main():
    source, sim_room = sys.argv[1], os.path.abspath(sys.argv[2])
    work = tempfile.mkdtemp(prefix="demo-terminal-")
    failures = []
    try:
        root = demo_tree.make_tree(
            source, work,
            {demo_tree.ROOMWRIGHT: ROOMWRIGHT % MEMORY_LOCK_NOTE,
             demo_tree.SIM_ROOM: "#!/bin/sh\nexec '%s' \"$@\"\n" % sim_room,
             demo_tree.PREFERENCES: demo_tree.DOES_NOTHING})
        user = os.path.join(work, "user")
        os.makedirs(user)
        quit_file = os.path.join(work, "quit")
        # How each run ends, and the script's own line for it.
        endings = (
            ("Roomwright quits", lambda script, program: open(quit_file, "w").close(), []),
            ("Roomwright is killed", lambda script, program: os.kill(program, signal.SIGKILL),
             ["scripts/demo: roomwright ended by signal KILL"]),
            ("Ctrl+C in the terminal", lambda script, program: os.killpg(script, signal.SIGINT), []),
        )
        for ending, end, own in endings:
            pids_file = os.path.join(work, "pids")
            for name in (pids_file, quit_file):
                if os.path.exists(name):
                    os.remove(name)
            env = demo_tree.environment(work, user, DEMO_TEST_PIDS=pids_file, DEMO_TEST_QUIT=quit_file,
                                        ZEQ_DEMO_HOME=os.path.join(work, "home"))
            env.pop("JACK_DEFAULT_SERVER", None)
            terminal = os.path.join(work, "terminal")
            with open(terminal, "w") as said:
                script = subprocess.Popen([os.path.join(root, "scripts", "demo")], env=env, stdin=subprocess.DEVNULL,
                                          stdout=said, stderr=subprocess.STDOUT, start_new_session=True)
            try:
                # Everything runs: the room has said where it is, and Roomwright started.
                if not demo_tree.poll(lambda: program_pid(pids_file) is not None
                            and "room on JACK client" in read(terminal), BOUND_S):
                    failures.append("%s: the demo did not start:\n%s" % (ending, read(terminal)))
                    continue
                before = read(terminal)
                end(script.pid, program_pid(pids_file))
                if not demo_tree.poll(lambda: script.poll() is not None, BOUND_S):
                    failures.append("%s: the script still runs after %.0f s" % (ending, BOUND_S))
                    continue
                if MEMORY_LOCK_NOTE in read(terminal):
                    failures.append("%s: the terminal showed the JACK library's note: %s" % (ending, MEMORY_LOCK_NOTE))
                after = read(terminal)[len(before):].splitlines()
                if after != own:
                    failures.append("%s: the terminal showed at the end:\n%s\ninstead of:\n%s"
                                    % (ending, "\n".join(after), "\n".join(own) or "(nothing)"))
            finally:
                if script.poll() is None:
                    os.killpg(script.pid, signal.SIGKILL)
                    script.wait()
        if failures:
            sys.exit("\n\n".join(failures))
        print("at the end of each demo the terminal shows only the script's own line")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
