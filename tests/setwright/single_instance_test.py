#!/usr/bin/python3
"""Starts the built Setwright without a device (it waits in its "Can not
connect to ZEQ" box, before its window is shown) and checks its
one-instance-per-user guard. Usage: single_instance_test.py PROGRAM CASES,
CASES one of
- same_user: a second start of the same user ends at once with status 0 and
  says on standard error that the first one's box was brought forward; after
  the first crashed (killed, its lock and socket files left), a start takes
  the lock over and answers the starts after it;
- other_users: the lock of another user's instance does not stop a start,
  neither in that user's own folder nor in a folder of that user at this
  user's name. Another user is played by a helper process with the id of
  "nobody", so these cases need root: without it they end with SKIPPED.
Every program started is ended by its id."""
import fcntl
import os
import shutil
import subprocess
import sys
import tempfile
import time

NOBODY = 65534
# The machine-wide lock the program once took for every user.
SHARED_LOCK = "/var/tmp/juceAppLock_Setwright" if os.path.isdir("/var/tmp") else "/tmp/juceAppLock_Setwright"
# Holds a lock (flock, or lockf as the shared one takes) until its input ends.
HOLDER = """
import fcntl, os, sys
path, kind = sys.argv[1], sys.argv[2]
os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
fd = os.open(path, os.O_RDWR | os.O_CREAT, 0o600)
(fcntl.flock if kind == "flock" else fcntl.lockf)(fd, fcntl.LOCK_EX)
print("held", flush=True)
sys.stdin.read()
"""


def held_by_other(lock):
    """True while another process holds the lock file's lock."""
    try:
        fd = os.open(lock, os.O_RDWR | os.O_NOFOLLOW)
    except OSError:
        return False
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        fcntl.flock(fd, fcntl.LOCK_UN)
        return False
    except OSError:
        return True
    finally:
        os.close(fd)


def has_window(pid):
    """True once the process shows a window on the display."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    for line in tree.splitlines():
        words = line.split()
        if not words or not words[0].startswith("0x"):
            continue
        prop = subprocess.run(["xprop", "-id", words[0], "_NET_WM_PID"], capture_output=True, text=True).stdout
        if prop.strip().endswith("= %d" % pid):
            return True
    return False


def wait_for(condition, program, what):
    """Waits until condition() holds while the program runs; a message when it never does."""
    deadline = time.monotonic() + 60
    while not condition():
        if program.poll() is not None:
            return "%s: the program ended with %d" % (what, program.returncode)
        if time.monotonic() > deadline:
            return "%s: never happened" % what
        time.sleep(0.05)
    return None


def end(program):
    if program.poll() is None:
        os.kill(program.pid, 15)
        try:
            program.wait(timeout=20)
        except subprocess.TimeoutExpired:
            os.kill(program.pid, 9)
            program.wait()


def start(program, env, **kw):
    return subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, **kw)


# What a later start says while the first waits in its box, its window not yet shown.
BOX_CAME_FORWARD = ("Setwright is already running for this user and still starting; "
                    "the box it shows was brought to the front.")


def later_start(program, env, first):
    """A later start beside the running first one: None when it ended at once
    with status 0 and said that the first one's box came forward."""
    second = start(program, env, stderr=subprocess.PIPE)
    try:
        _, err = second.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        end(second)
        return "second instance kept running"
    said = err.decode("utf-8", "replace")
    if second.returncode != 0:
        return "second instance ended with %d: %s" % (second.returncode, said)
    if BOX_CAME_FORWARD not in said:
        return "second instance said %r" % said
    if first.poll() is not None:
        return "first instance ended with the second"
    return None


def same_user(program, home):
    runtime = tempfile.mkdtemp(prefix="setwright-runtime-")
    env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=runtime,
               ZEQ_D2XX_LIBRARY=os.path.join(home, "no-driver.so"))
    lock = os.path.join(runtime, "Setwright.lock")
    socket_file = os.path.join(runtime, "Setwright.socket")
    first = start(program, env, stderr=subprocess.DEVNULL)
    restarted = None
    try:
        problem = (wait_for(lambda: held_by_other(lock), first, "first instance takes its lock")
                   or later_start(program, env, first))
        if problem:
            return problem
        # A crash: the lock goes with the process, its socket file stays.
        os.kill(first.pid, 9)
        first.wait()
        if not os.path.exists(socket_file):
            return "the crashed instance left no socket file"
        restarted = start(program, env, stderr=subprocess.DEVNULL)
        problem = (wait_for(lambda: held_by_other(lock), restarted, "a start after the crash takes the lock")
                   or later_start(program, env, restarted))
        return problem and "after a crash: " + problem
    finally:
        end(first)
        if restarted is not None:
            end(restarted)
        shutil.rmtree(runtime, ignore_errors=True)


def hold(path, kind, uid):
    holder = subprocess.Popen(["/usr/bin/python3", "-c", HOLDER, path, kind], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, preexec_fn=lambda: os.setuid(uid))
    return holder, holder.stdout.readline().strip() == b"held"


def other_user(program, home, lock_of, shared):
    """Another user's instance holds the lock at lock_of(base) (and the shared
    one when asked); this user's start must go on to show its window."""
    base = tempfile.mkdtemp(prefix="setwright-tmp-")
    os.chmod(base, 0o1777)
    env = dict(os.environ, HOME=home, TMPDIR=base, ZEQ_D2XX_LIBRARY=os.path.join(home, "no-driver.so"))
    env.pop("XDG_RUNTIME_DIR", None)
    holders = []
    program_run = None
    try:
        locks = [(lock_of(base), "flock", NOBODY)] + ([(SHARED_LOCK, "lockf", os.getuid())] if shared else [])
        for path, kind, uid in locks:
            holder, held = hold(path, kind, uid)
            holders.append(holder)
            if not held:
                return "the other user's lock %s was not taken" % path
        program_run = start(program, env, stderr=subprocess.DEVNULL)
        return wait_for(lambda: has_window(program_run.pid), program_run, "the start shows its window")
    finally:
        if program_run is not None:
            end(program_run)
        for holder in holders:
            holder.stdin.close()
            holder.wait()
        shutil.rmtree(base, ignore_errors=True)


SKIPPED = 77  # CTest's SKIP_RETURN_CODE for these tests


def main():
    program, which = sys.argv[1], sys.argv[2]
    uid = os.getuid()
    if which == "other_users" and os.geteuid() != 0:
        print("SKIPPED: the other-user cases need root")
        return SKIPPED
    home = tempfile.mkdtemp(prefix="setwright-home-")
    if which == "same_user":
        cases = [("same user", lambda: same_user(program, home))]
    else:
        cases = [
            ("another user's instance",
             lambda: other_user(program, home, lambda b: os.path.join(b, "setwright-%d" % NOBODY, "Setwright.lock"),
                                True)),
            ("another user's folder at this user's name",
             lambda: other_user(program, home, lambda b: os.path.join(b, "setwright-%d" % uid, "Setwright.lock"),
                                False)),
        ]
    failed = 0
    try:
        for name, case in cases:
            problem = case()
            print("%s: %s" % (name, problem or "ok"))
            failed += problem is not None
    finally:
        shutil.rmtree(home, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
