"""JACK's registry of servers and what a server keeps in /dev/shm, for the
tests of the scripts that start, stop and sweep the project's JACK servers:
read as JACK writes them, and servers started and left dead in them."""
import os
import subprocess
import struct
import sys
import time

SKIP = 77
SHM = "/dev/shm"
REGISTRY = os.path.join(SHM, "jack-shm-registry")
SLOTS = 8
UID = os.getuid()
ANOTHER_USER_UID = 65534
STALL_CLIENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "peers", "jack_loopback",
                            "jack_stall_client.py")


def in_own_shm():
    """Runs the calling test again in a mount namespace of its own with a
    /dev/shm of its own, where this user may make one; returns when it
    already runs there. Reports the test skipped elsewhere."""
    if sys.argv[1] == "--in-own-shm":
        del sys.argv[1]
        return
    if subprocess.run(["unshare", "--mount", "--propagation", "private", "--",
                       "sh", "-c", "mount -t tmpfs tmpfs /dev/shm"], stderr=subprocess.DEVNULL).returncode != 0:
        print("SKIPPED: this user may not give the test a /dev/shm of its own")
        sys.exit(SKIP)
    os.execvp("unshare", ["unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
                          'mount -t tmpfs -o mode=1777 tmpfs /dev/shm && exec /usr/bin/python3 "$0" --in-own-shm "$@"',
                          os.path.abspath(sys.argv[0])] + sys.argv[1:])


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


def server_files(server, pid):
    """The paths of what the running server `server` of process `pid` has in
    /dev/shm: its segments, socket and semaphores."""
    files = [SHM + name for allocator, name in registry()[1] if allocator == pid]
    return files + [os.path.join(SHM, f) for f in os.listdir(SHM) if of_server(f, server)]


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


def reachable(name, env):
    """Whether a client reaches the server `name` (and lists its ports)."""
    try:
        return subprocess.run(["jack_lsp", "-s", name], env=dict(env, JACK_NO_START_SERVER="1"), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=30).returncode == 0
    except subprocess.TimeoutExpired:
        return False


def leave_dead(name, env, as_user=()):
    """Leaves in the registry the entry of a server of that name that was killed."""
    server = start_server(name, env, as_user)
    if server is None:
        sys.exit("the JACK server %s did not start" % name)
    server.kill()
    server.wait()


def leave_stopped(name, env, work):
    """Leaves in /dev/shm what a server of that name stopped by TERM while a
    client (jack-stall-client) was open leaves: that client's semaphore, and
    no entry in the registry. `work` is a folder for the client's files."""
    server = start_server(name, env)
    if server is None:
        sys.exit("the JACK server %s did not start" % name)
    ready, quit_file = os.path.join(work, name + ".ready"), os.path.join(work, name + ".quit")
    client = subprocess.Popen(["/usr/bin/python3", STALL_CLIENT, ready, quit_file],
                              env=dict(env, JACK_DEFAULT_SERVER=name), stderr=subprocess.DEVNULL)
    try:
        end = time.monotonic() + 30
        while not os.path.exists(ready) and client.poll() is None and time.monotonic() < end:
            time.sleep(0.05)
        if not os.path.exists(ready):
            sys.exit("the JACK client of %s did not start" % name)
        server.terminate()
        try:
            server.wait(timeout=30)
        except subprocess.TimeoutExpired:
            sys.exit("the JACK server %s did not end on TERM" % name)
    finally:
        client.kill()
        client.wait()
        if server.poll() is None:
            server.kill()
            server.wait()
