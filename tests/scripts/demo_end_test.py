#!/usr/bin/python3
"""Runs `scripts/demo` and `scripts/demo setwright` with stand-ins for what
they build and start, ends each run one way or another (its program killed,
the script ended by a signal, Ctrl+C, the script killed) and checks that
nothing of it is left within 10 s: no process of its session, none of the
stand-ins, and no temporary folder (but where the script itself was killed:
nothing is left to remove it). The stand-ins for the JACK server, the
simulators and the programs ignore TERM, INT and HUP, as a process that hangs
does: only KILL ends them.
Usage: demo_end_test.py <source tree>"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile

import demo_tree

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

BOUND_S = 10.0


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


def run_case(script, end, program, helpers, pids_file):
    """Ends the demo started as `script` by `end` once its program runs;
    what went wrong, or None."""
    if not demo_tree.poll(lambda: program in started(pids_file), 30.0):
        return "the program did not start"
    ours = started(pids_file)
    missing = [h for h in helpers if h not in ours]
    if missing:
        return "%s did not start" % ", ".join(missing)
    end(script.pid, ours[program])
    if not demo_tree.poll(lambda: script.poll() is not None and not session_processes(script.pid)
                and not any(alive(p) for p in ours.values()), BOUND_S):
        left = sorted(set(session_processes(script.pid)) | {p for p in ours.values() if alive(p)})
        return "still running after %.0f s: %s" % (BOUND_S, left)
    return None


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

        demos = (("scripts/demo", [], "roomwright", ["jackd", "zeq-sim-room"], "roomwright-demo."),
                 ("scripts/demo setwright", ["setwright"], "Setwright", ["zeq-sim"], "setwright-demo."))
        # How each run ends, and whether the script lives to remove its temporary folder.
        endings = (("its program killed", lambda script, program: os.kill(program, signal.SIGKILL), True),
                   ("the script ended (TERM)", lambda script, program: os.kill(script, signal.SIGTERM), True),
                   ("the terminal closed (HUP)", lambda script, program: os.kill(script, signal.SIGHUP), True),
                   ("Ctrl+C (INT to all)", lambda script, program: os.killpg(script, signal.SIGINT), True),
                   ("the script killed", lambda script, program: os.kill(script, signal.SIGKILL), False))
        for demo, args, program, helpers, temporary in demos:
            for ending, end, removes in endings:
                case = "%s, %s" % (demo, ending)
                pids_file = os.path.join(work, "pids")
                if os.path.exists(pids_file):
                    os.remove(pids_file)
                env = demo_tree.environment(work, user, DEMO_TEST_PIDS=pids_file,
                                            ZEQ_DEMO_HOME=os.path.join(work, "home"))
                with open(os.path.join(work, "said"), "w+") as said:
                    script = subprocess.Popen([os.path.join(root, "scripts", "demo")] + args, env=env,
                                              stdout=said, stderr=subprocess.STDOUT, start_new_session=True)
                    try:
                        failure = run_case(script, end, program, helpers, pids_file)
                        kept = [n for n in os.listdir(work) if n.startswith(temporary)]
                        if not failure and removes and kept:
                            failure = "temporary folders left: %s" % kept
                    finally:
                        # Whatever a failed case left, ended: only what is still in its session is ours.
                        for p in session_processes(script.pid):
                            os.kill(p, signal.SIGKILL)
                        script.kill()
                        script.wait()
                    if failure:
                        said.seek(0)
                        failures.append("%s: %s\n%s" % (case, failure, said.read()[-2000:]))
                for name in os.listdir(work):
                    if name.startswith(temporary):
                        shutil.rmtree(os.path.join(work, name), ignore_errors=True)
        if failures:
            sys.exit("\n".join(failures))
        print("the demos end within %.0f s whenever their program or their script ends, leaving nothing" % BOUND_S)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
