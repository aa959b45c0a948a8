#!/usr/bin/python3
"""Runs `scripts/demo` and `scripts/demo setwright` with stand-ins for what
they build and start, ends each run one way or another (its program, its
simulator or its JACK server killed, the script ended by a signal, Ctrl+C,
the script killed) and checks that nothing of it is left within 30 s: no
process of its session, none of the stand-ins, and no temporary folder (but
where the script itself was killed: nothing is left to remove it, and the
next run's start does). Where a part other than the program ended, the
script says which and how. The stand-ins for the JACK server, the
simulators and the programs ignore TERM, INT and HUP, as a process that
hangs does: only KILL ends them. Temporary folders of runs that may still
live stay: another user's, one whose lock is held, one without a lock.
Usage: demo_end_test.py <source tree>"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile

import demo_tree

from fcntl import LOCK_EX, flock

# Notes its name and process id, serves the socket it is given, writes the
# firmware images it is asked for, and otherwise stays until killed.
STAND_IN = """#!/usr/bin/python3
import os, signal, socket, sys
for s in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
    signal.signal(s, signal.SIG_IGN)
args = sys.argv[1:]
if "--write-images" in args:
    for name in ("mcu.bin", "dsp.bin", "hdmi_part.bin", "hdmi_mcu.bin"):
        open(os.path.join(args[args.index("--write-images") + 1], name), "wb").close()
    sys.exit(0)
server = socket.socket(socket.AF_UNIX)
if "--socket" in args:
    server.bind(args[args.index("--socket") + 1])
with open(os.environ["DEMO_TEST_PIDS"], "a") as f:
    f.write("%s %d\\n" % (os.path.basename(sys.argv[0]), os.getpid()))
while True:
    signal.pause()
"""

# The script gives what it ends 2 s to heed TERM, twice (its program and
# simulator, then the JACK server): about 4 s on an idle machine, and more
# than twice that beside a CI's other tests. The bound is for a part that is
# never ended, not a speed goal.
BOUND_S = 30.0


def session_processes(sid):
    """The processes of session `sid`, found in /proc."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        if fields[0] != "Z" and int(fields[3]) == sid:
            found.append(int(entry))
    return found


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def started(pids_file):
    """Name: process id of each stand-in that started."""
    try:
        with open(pids_file) as f:
            return {name: int(pid) for name, pid in (line.split() for line in f)}
    except OSError:
        return {}


def run_case(script, end, program, helpers, pids_file, gone):
    """Ends the demo started as `script` by `end` once its program runs;
    what went wrong, or None. The folders `gone` are gone by then."""
    if not demo_tree.poll(lambda: program in started(pids_file), 30.0):
        return "the program did not start"
    ours = started(pids_file)
    missing = [h for h in helpers if h not in ours]
    if missing:
        return "%s did not start" % ", ".join(missing)
    left = [f for f in gone if os.path.lexists(f)]
    if left:
        return "the temporary folders of earlier runs that ended are left: %s" % left
    end(script.pid, ours)
    if not demo_tree.poll(lambda: script.poll() is not None and not session_processes(script.pid)
                and not any(alive(p) for p in ours.values()), BOUND_S):
        left = sorted(set(session_processes(script.pid)) | {p for p in ours.values() if alive(p)})
        return "still running after %.0f s: %s" % (BOUND_S, left)
    return None


def folders_that_stay(work):
    """Temporary folders of the demos' kinds that the demo must leave: of a
    run that still holds its lock (the lock's file, held open, is returned),
    of a run that has not yet taken its lock, another user's (where this test
    may make one), and a file of that name. Their paths, and the open lock."""
    held = os.path.join(work, "roomwright-demo.heldLK")
    starting = os.path.join(work, "setwright-demo.noLock")
    for folder in (held, starting):
        os.mkdir(folder)
    lock = open(os.path.join(held, "lock"), "w")
    flock(lock, LOCK_EX)
    stay = [held, starting]
    plain = os.path.join(work, "roomwright-demo.aFile1")
    open(plain, "w").close()
    stay.append(plain)
    if os.getuid() == 0:
        other = os.path.join(work, "roomwright-demo.other1")
        os.mkdir(other)
        open(os.path.join(other, "lock"), "w").close()
        for path in (other, os.path.join(other, "lock")):
            os.chown(path, 65534, 65534)
        stay.append(other)
    return stay, lock


def main():
    source = sys.argv[1]
    work = tempfile.mkdtemp(prefix="demo-end-")
    failures = []
    try:
        root = demo_tree.make_tree(
            source, work,
            {path: STAND_IN for path in (demo_tree.ROOMWRIGHT, demo_tree.SETWRIGHT, demo_tree.SIM,
                                         demo_tree.SIM_ROOM)}
            | {demo_tree.PREFERENCES: demo_tree.DOES_NOTHING},
            {"jackd": STAND_IN, "jack_wait": demo_tree.DOES_NOTHING})
        user = os.path.join(work, "user")
        os.makedirs(user)

        stay, held = folders_that_stay(work)

        def kill(name):
            return lambda script, ours: os.kill(ours[name], signal.SIGKILL)

        # Each demo: its arguments, program, the other parts, the kind of its
        # temporary folders, and how the script names its simulator.
        demos = (("scripts/demo", [], "roomwright", ["jackd", "zeq-sim-room"], "roomwright-demo."),
                 ("scripts/demo setwright", ["setwright"], "setwright", ["zeq-sim"], "setwright-demo."))
        for demo, args, program, helpers, temporary in demos:
            sim = helpers[-1]
            # How each run ends, whether the script lives to remove its
            # temporary folder, and what it says of the end.
            endings = [("its program killed", kill(program), True, "%s ended by signal KILL" % program),
                       ("its simulator killed", kill(sim), True,
                        "%s ended by signal KILL; the demo ends" % sim)]
            if "jackd" in helpers:
                endings.append(("its JACK server killed", kill("jackd"), True,
                                "the JACK server ended by signal KILL; the demo ends"))
            endings += [
                ("the script ended (TERM)", lambda script, ours: os.kill(script, signal.SIGTERM), True, ""),
                ("the terminal closed (HUP)", lambda script, ours: os.kill(script, signal.SIGHUP), True, ""),
                ("Ctrl+C (INT to all)", lambda script, ours: os.killpg(script, signal.SIGINT), True, ""),
                ("the script killed", lambda script, ours: os.kill(script, signal.SIGKILL), False, ""),
                # The next start removes what the killed script left.
                ("its program killed after a killed script", kill(program), True, "")]
            gone = []
            for ending, end, removes, says in endings:
                case = "%s, %s" % (demo, ending)
                pids_file = os.path.join(work, "pids")
                if os.path.exists(pids_file):
                    os.remove(pids_file)
                env = demo_tree.environment(work, user, DEMO_TEST_PIDS=pids_file,
                                            ZEQ_DEMO_HOME=os.path.join(work, "home"))
                before = set(n for n in os.listdir(work) if n.startswith(temporary))
                with open(os.path.join(work, "said"), "w+") as said:
                    script = subprocess.Popen([os.path.join(root, "scripts", "demo")] + args, env=env,
                                              stdout=said, stderr=subprocess.STDOUT, start_new_session=True)
                    try:
                        failure = run_case(script, end, program, helpers, pids_file, gone)
                        kept = [n for n in os.listdir(work) if n.startswith(temporary) and n not in before]
                        if not failure and removes and kept:
                            failure = "temporary folders left: %s" % kept
                        said.seek(0)
                        if not failure and says and "scripts/demo: " + says not in said.read():
                            failure = "the script did not say: %s" % says
                    finally:
                        # Whatever a failed case left, ended: only what is still in its session is ours.
                        for p in session_processes(script.pid):
                            os.kill(p, signal.SIGKILL)
                        script.kill()
                        script.wait()
                    if failure:
                        said.seek(0)
                        failures.append("%s: %s\n%s" % (case, failure, said.read()[-2000:]))
                gone = [os.path.join(work, n) for n in os.listdir(work)
                        if n.startswith(temporary) and n not in before]
            left = [f for f in stay if not os.path.lexists(f)]
            if left:
                failures.append("%s removed what may still be in use: %s" % (demo, left))
        held.close()
        if failures:
            sys.exit("\n".join(failures))
        print("the demos end within %.0f s whenever a part of them or their script ends, leaving nothing" % BOUND_S)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
