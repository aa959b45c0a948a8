#!/usr/bin/python3
"""Runs `scripts/demo` with the real JACK server and simulated room
(zeq-sim-room, given as built) and, for Roomwright, a JACK client that stops
in a cycle: a demo ended by a signal then leaves its synchronous server
waiting for a client that died, so the server has to be killed. Starts from
a JACK registry full of entries of dead servers, ends demo after demo each
way (Roomwright quits, Roomwright killed, its JACK server stopped by TERM
while its clients run, its JACK server or zeq-sim-room killed, the script
ended by TERM or Ctrl+C, the script itself killed) and
checks that each demo ends by itself, that each next demo starts, and that
the registry and /dev/shm then hold nothing of the servers that ended (of a
killed script's server, from the next run on). The entries of a server that
runs, of a server not the project's and of another user's server stay as
they were; the server that runs keeps its segments, socket and semaphores,
and a client still reaches it.
Runs in a /dev/shm of its own, so the machine's registry is never touched;
skipped where this user may not make one.
Usage: demo_registry_test.py <source tree> <zeq-sim-room>"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile

import demo_tree
from jack_registry import (ANOTHER_USER_UID, REGISTRY, SHM, SLOTS, UID, entry_name, in_own_shm, leave_dead,
                           of_server, reachable, registry, server_files, start_server)

BOUND_S = 30.0
ANOTHER_USER = ["setpriv", "--reuid=%d" % ANOTHER_USER_UID, "--regid=%d" % ANOTHER_USER_UID, "--clear-groups"]

# Roomwright: a JACK client that notes its process id, then stops in its
# first cycle, or, where the run ends by quitting, closes when told to.
ROOMWRIGHT = """#!/bin/sh
echo "roomwright $$" >>"$DEMO_TEST_PIDS"
exec /usr/bin/python3 '%s' "$DEMO_TEST_READY" ${DEMO_TEST_QUIT:+"$DEMO_TEST_QUIT"}
"""
# The simulated room as built, its process id noted.
SIM_ROOM = """#!/bin/sh
echo "zeq-sim-room $$" >>"$DEMO_TEST_PIDS"
exec '%s' "$@"
"""


def alive(pid):
    return os.path.exists("/proc/%d" % pid)


def check(ended, stays, kept, spared, no_server_left):
    """What is wrong with the registry and /dev/shm: a server of `ended`
    (names) left something, an entry of `stays` or a file of `kept` went.
    The server `spared` may still have left what it had. Where
    `no_server_left` holds, this user's metadata store is gone too."""
    servers, segments = registry()
    wrong = ["%s, of the server that runs, went" % f for f in kept if not os.path.exists(f)]
    names = [name for _, name in servers]
    spared_pids = {pid for pid, name in servers if name == entry_name(spared)}
    wrong += ["the entry of %s is left" % name for name in names if name in {entry_name(s) for s in ended}]
    wrong += ["the entry %s went" % name for name in stays if name not in names]
    wrong += ["the segment %s of process %d, which has ended, is left" % (name, pid)
              for pid, name in segments if not alive(pid) and pid not in spared_pids]
    registered = {name for pid, name in segments if alive(pid) or pid in spared_pids}
    for file in os.listdir(SHM):
        if any(of_server(file, server) for server in ended):
            wrong.append("%s is left" % file)
        elif file.startswith("jack-%d-" % UID) and "/" + file not in registered:
            wrong.append("the segment %s, of no running server, is left" % file)
        elif file == "jack_db-%d" % UID and no_server_left:
            wrong.append("the metadata store %s of no running server is left" % file)
    return wrong


def main():
    in_own_shm()
    source, sim_room = sys.argv[1], os.path.abspath(sys.argv[2])
    work = tempfile.mkdtemp(prefix="demo-registry-")
    env = demo_tree.environment(work, os.path.join(work, "user"), JACK_NO_AUDIO_RESERVATION="1")
    env.pop("JACK_DEFAULT_SERVER", None)
    neighbour = None
    failures = []
    try:
        root = demo_tree.make_tree(
            source, work,
            {demo_tree.ROOMWRIGHT: ROOMWRIGHT % os.path.join(source, "tests/peers/jack_loopback/jack_stall_client.py"),
             demo_tree.SIM_ROOM: SIM_ROOM % sim_room,
             demo_tree.PREFERENCES: demo_tree.DOES_NOTHING})
        os.makedirs(os.path.join(work, "user"))

        # The registry full: a server of the project's that runs, one that is
        # not the project's and one of another user's, both killed, and the
        # project's servers of earlier runs that were killed.
        neighbour = start_server("zeq-test-neighbour", env)
        if neighbour is None:
            sys.exit("the JACK server zeq-test-neighbour did not start")
        leave_dead("default", env)
        leave_dead("zeq-test-of-another-user", env, ANOTHER_USER)
        earlier = ["zeq-test-earlier-%d" % k for k in range(SLOTS - 3)]
        for name in earlier:
            leave_dead(name, env)
        if len(registry()[0]) != SLOTS:
            sys.exit("the registry was not made full: %s" % registry()[0])
        stays = [entry_name("zeq-test-neighbour"), entry_name("default"),
                 entry_name("zeq-test-of-another-user", ANOTHER_USER_UID)]
        kept = server_files("zeq-test-neighbour", neighbour.pid)

        quit_file = os.path.join(work, "quit")
        def kill(name):
            return lambda script, ours: os.kill(ours[name], signal.SIGKILL)

        # How each run ends, and whether Roomwright runs its cycles (else it
        # stops in its first one); the neighbour stops before the last run,
        # which then leaves no server of this user.
        endings = (
            ("Roomwright quits", lambda script, ours: open(quit_file, "w").close(), True),
            ("Roomwright killed in a cycle", kill("roomwright"), False),
            ("Roomwright killed in a cycle again", kill("roomwright"), False),
            ("its JACK server stopped (TERM)", lambda script, ours: os.kill(ours["jackd"], signal.SIGTERM), True),
            ("its JACK server killed", kill("jackd"), True),
            ("zeq-sim-room killed", kill("zeq-sim-room"), True),
            ("zeq-sim-room killed, Roomwright in a cycle", kill("zeq-sim-room"), False),
            ("the script ended (TERM)", lambda script, ours: os.kill(script, signal.SIGTERM), False),
            ("Ctrl+C (INT to all)", lambda script, ours: os.killpg(script, signal.SIGINT), False),
            ("the script killed", lambda script, ours: os.kill(script, signal.SIGKILL), False),
            ("Roomwright killed, no other server left", kill("roomwright"), False),
        )
        ended = list(earlier)
        for number, (ending, end, cycles) in enumerate(endings):
            last = number == len(endings) - 1
            if last:
                neighbour.terminate()
                neighbour.wait()
                neighbour = None
                stays.remove(entry_name("zeq-test-neighbour"))
                kept = []
            pids_file = os.path.join(work, "pids")
            ready = os.path.join(work, "ready")
            for name in (pids_file, ready, quit_file):
                if os.path.exists(name):
                    os.remove(name)
            run_env = dict(env, DEMO_TEST_PIDS=pids_file, DEMO_TEST_READY=ready,
                           DEMO_TEST_QUIT=quit_file if cycles else "",
                           ZEQ_DEMO_HOME=os.path.join(work, "home"))
            with open(os.path.join(work, "said"), "w+") as said:
                script = subprocess.Popen([os.path.join(root, "scripts", "demo")], env=run_env,
                                          stdin=subprocess.DEVNULL, stdout=said, stderr=subprocess.STDOUT,
                                          start_new_session=True)
                server = "zeq-test-%d" % script.pid
                try:
                    demo_tree.poll(lambda: os.path.exists(ready) or script.poll() is not None, BOUND_S)
                    if not os.path.exists(ready):
                        said.seek(0)
                        failures.append("%s: the demo did not start:\n%s" % (ending, said.read()[-2000:]))
                        break
                    with open(pids_file) as f:
                        ours = {name: int(pid) for name, pid in (line.split() for line in f)}
                    ours["jackd"] = next(pid for pid, name in registry()[0] if name == entry_name(server))
                    end(script.pid, ours)
                    if not demo_tree.poll(lambda: script.poll() is not None, BOUND_S):
                        failures.append("%s: the script still runs after %.0f s" % (ending, BOUND_S))
                        break
                finally:
                    if script.poll() is None:
                        os.killpg(script.pid, signal.SIGKILL)
                        script.wait()
                # A killed script's server is killed with it, with no one left
                # to clear its entry: the next run does.
                spared = server if ending == "the script killed" else ""
                if not spared:
                    ended.append(server)
                failures += ["%s: %s" % (ending, w) for w in check(ended, stays, kept, spared, last)]
                if neighbour is not None and not reachable("zeq-test-neighbour", env):
                    failures.append("%s: the server that runs is no longer reached" % ending)
                if spared:
                    ended.append(server)
        if failures:
            sys.exit("\n".join(failures))
        print("%d demos ended by their program or a signal, from a full JACK registry: each next one started, "
              "and nothing of the ended servers is left" % len(endings))
    finally:
        if neighbour is not None:
            neighbour.kill()
            neighbour.wait()
        # Whatever a failed run left runs in this namespace alone: its servers go.
        for pid, name in registry()[0] if os.path.exists(REGISTRY) else []:
            if name.startswith(entry_name("zeq-test-")) and alive(pid):
                os.kill(pid, signal.SIGKILL)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
