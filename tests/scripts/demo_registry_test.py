#!/usr/bin/python3
"""Runs `scripts/demo` with the real JACK server and simulated room
(zeq-sim-room, given as built) and, for Roomwright, a JACK client that stops
in a cycle: a demo ended by a signal then leaves its synchronous server
waiting for a client that died, so the server has to be killed. Starts from
a JACK registry full of entries of dead servers, ends demo after demo each
way (Roomwright quits, Roomwright killed, the script ended by TERM or
Ctrl+C, the script itself killed) and checks that each next demo starts,
and that the registry and /dev/shm then hold nothing of the servers that
ended (of a killed script's server, from the next run on). The entries of a
server that runs, of a server not the project's and of another user's server
stay as they were.
Runs in a /dev/shm of its own, so the machine's registry is never touched;
skipped where this user may not make one.
Usage: demo_registry_test.py <source tree> <zeq-sim-room>"""
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile

import demo_tree

SKIP = 77
SHM = "/dev/shm"
REGISTRY = os.path.join(SHM, "jack-shm-registry")
SLOTS = 8
BOUND_S = 30.0
UID = os.getuid()
ANOTHER_USER = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]

# Roomwright: a JACK client that notes its process id, then stops in its
# first cycle, or, where the run ends by quitting, closes when told to.
ROOMWRIGHT = """#!/bin/sh
echo "roomwright $$" >>"$DEMO_TEST_PIDS"
exec /usr/bin/python3 '%s' "$DEMO_TEST_READY" ${DEMO_TEST_QUIT:+"$DEMO_TEST_QUIT"}
"""


def in_own_shm():
    """Runs this test again in a mount namespace of its own with a /dev/shm of
    its own, where this user may make one; returns when it already runs there."""
    if sys.argv[1] == "--in-own-shm":
        del sys.argv[1]
        return
    if subprocess.run(["unshare", "--mount", "--propagation", "private", "--",
                       "sh", "-c", "mount -t tmpfs tmpfs /dev/shm"], stderr=subprocess.DEVNULL).returncode != 0:
        print("SKIPPED: this user may not give the test a /dev/shm of its own")
        sys.exit(SKIP)
    os.execvp("unshare", ["unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
                          'mount -t tmpfs -o mode=1777 tmpfs /dev/shm && exec /usr/bin/python3 "$0" --in-own-shm "$@"',
                          os.path.abspath(__file__)] + sys.argv[1:])


def alive(pid):
    return os.path.exists("/proc/%d" % pid)


def registry():
    """The registry as JACK wrote it: the servers' slots in use as
    (process id, name) and the segments in use as (allocating process, name)."""
    with open(REGISTRY, "rb") as f:
        data = f.read()
    header, entry = struct.unpack_from("<ii", data, 16)
    slot = (header - 24) // SLOTS
    servers = []
    for at in range(24, header, slot):
        pid = struct.unpack_from("<i", data, at)[0]
        if pid:
            servers.append((pid, data[at + 4:at + slot].split(b"\0")[0].decode()))
    segments = []
    for at in range(header, len(data), entry):
        allocator = struct.unpack_from("<i", data, at + 4)[0]
        if allocator:
            segments.append((allocator, data[at + 12:at + entry].split(b"\0")[0].decode()))
    return servers, segments


def entry_name(server, uid=UID):
    return "jack-%d:%s:" % (uid, server)


def of_server(file, server, uid=UID):
    """Whether the /dev/shm file is the server's socket or semaphore."""
    return file.startswith("jack_%s_%d_" % (server, uid)) or file.startswith("jack_sem.%d_%s_" % (uid, server))


def start_server(name, env, as_user=()):
    """A JACK server on the dummy backend, up; None where it did not start."""
    server = subprocess.Popen(list(as_user) + ["jackd", "--no-realtime", "--sync", "-n", name, "-d", "dummy",
                                               "-r", "48000", "-p", "1024"],
                              env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if subprocess.run(list(as_user) + ["jack_wait", "-s", name, "-w", "-t", "10"], env=env,
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
        server.kill()
        server.wait()
        return None
    return server


def leave_dead(name, env, as_user=()):
    """Leaves in the registry the entry of a server of that name that was killed."""
    server = start_server(name, env, as_user)
    if server is None:
        sys.exit("the JACK server %s did not start" % name)
    server.kill()
    server.wait()


def check(ended, stays, spared, no_server_left):
    """What is wrong with the registry and /dev/shm: a server of `ended`
    (names) left something, or an entry of `stays` went. The server `spared`
    may still have left what it had. Where `no_server_left` holds, this
    user's metadata store is gone too."""
    servers, segments = registry()
    names = [name for _, name in servers]
    spared_pids = {pid for pid, name in servers if name == entry_name(spared)}
    wrong = ["the entry of %s is left" % name for name in names if name in {entry_name(s) for s in ended}]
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
             demo_tree.SIM_ROOM: "#!/bin/sh\nexec '%s' \"$@\"\n" % sim_room,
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
                 entry_name("zeq-test-of-another-user", 65534)]

        quit_file = os.path.join(work, "quit")
        # How each run ends; the neighbour stops before the last run, which
        # then leaves no server of this user.
        endings = (
            ("Roomwright quits", lambda script, program: open(quit_file, "w").close()),
            ("Roomwright killed in a cycle", lambda script, program: os.kill(program, signal.SIGKILL)),
            ("Roomwright killed in a cycle again", lambda script, program: os.kill(program, signal.SIGKILL)),
            ("the script ended (TERM)", lambda script, program: os.kill(script, signal.SIGTERM)),
            ("Ctrl+C (INT to all)", lambda script, program: os.killpg(script, signal.SIGINT)),
            ("the script killed", lambda script, program: os.kill(script, signal.SIGKILL)),
            ("Roomwright killed, no other server left", lambda script, program: os.kill(program, signal.SIGKILL)),
        )
        ended = list(earlier)
        for number, (ending, end) in enumerate(endings):
            last = number == len(endings) - 1
            if last:
                neighbour.terminate()
                neighbour.wait()
                neighbour = None
                stays.remove(entry_name("zeq-test-neighbour"))
            pids_file = os.path.join(work, "pids")
            ready = os.path.join(work, "ready")
            for name in (pids_file, ready, quit_file):
                if os.path.exists(name):
                    os.remove(name)
            run_env = dict(env, DEMO_TEST_PIDS=pids_file, DEMO_TEST_READY=ready,
                           DEMO_TEST_QUIT=quit_file if ending == "Roomwright quits" else "",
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
                        program = int(f.read().split()[1])
                    end(script.pid, program)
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
                failures += ["%s: %s" % (ending, w) for w in check(ended, stays, spared, last)]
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
