#!/usr/bin/python3
"""Runs `scripts/demo setwright` as a user does, with stand-ins for what it
builds and starts (the build tools, the simulated device, Setwright), and
checks where Setwright's home folder is: the demos' lasting home,
~/.local/share/zeq-demo or the folder ZEQ_DEMO_HOME names, so a settings file
saved in one run is still there in the next. The stand-in Setwright saves a
file into its home and says whether an earlier run's file was there. The
build takes as many jobs as ZEQ_JOBS says, as `scripts/demo` does (it took
every core).
Usage: demo_home_test.py <source tree>"""
import os
import shutil
import subprocess
import sys
import tempfile

import demo_tree

# The simulated device: writes the firmware images, or serves a socket until ended.
SIM = """#!/usr/bin/python3
import os, socket, sys, time
args = sys.argv[1:]
if args[0] == "--write-images":
    for name in ("mcu.bin", "dsp.bin", "hdmi_part.bin", "hdmi_mcu.bin"):
        open(os.path.join(args[1], name), "wb").close()
    sys.exit(0)
server = socket.socket(socket.AF_UNIX)
server.bind(args[args.index("--socket") + 1])
time.sleep(600)
"""
# Setwright: reports its home and whether the last run's settings file is there, then saves one.
SETWRIGHT = """#!/bin/sh
saved="$HOME/saved.zeq"
if [ -f "$saved" ]; then found=yes; else found=no; fi
echo "home=$HOME found=$found" >> "$DEMO_TEST_LOG"
echo "[control]" > "$saved"
"""


def main():
    source = sys.argv[1]
    work = tempfile.mkdtemp(prefix="demo-home-")
    try:
        builds = os.path.join(work, "builds.log")
        # The build tool notes how many jobs each build was given.
        cmake = '#!/bin/sh\n[ "$1" = --build ] && echo "$*" | sed -n "s/.* -j \\([^ ]*\\).*/\\1/p" >> "%s"\nexit 0\n' % builds
        root = demo_tree.make_tree(source, work, {demo_tree.SIM: SIM, demo_tree.SETWRIGHT: SETWRIGHT},
                                   {"cmake": cmake})
        user = os.path.join(work, "user")
        os.makedirs(user)
        log = os.path.join(work, "runs.log")

        def run(**extra):
            env = demo_tree.environment(work, user, DEMO_TEST_LOG=log, **extra)
            done = subprocess.run([os.path.join(root, "scripts", "demo"), "setwright"], env=env,
                                  capture_output=True, text=True, timeout=60)
            if done.returncode != 0:
                sys.exit("scripts/demo setwright failed (%d):\n%s%s" % (done.returncode, done.stdout, done.stderr))
            with open(log) as f:
                return f.read().splitlines()[-1]

        failures = []

        def expect(what, got, wanted):
            if got != wanted:
                failures.append("%s: got %r, wanted %r" % (what, got, wanted))

        default = os.path.join(user, ".local", "share", "zeq-demo")
        expect("first run", run(), "home=%s found=no" % default)
        expect("second run", run(), "home=%s found=yes" % default)
        named = os.path.join(work, "named home")
        expect("first run with ZEQ_DEMO_HOME", run(ZEQ_DEMO_HOME=named), "home=%s found=no" % named)
        expect("second run with ZEQ_DEMO_HOME", run(ZEQ_DEMO_HOME=named), "home=%s found=yes" % named)
        with open(builds) as f:
            jobs = f.read().splitlines()
        every_core = subprocess.run(["nproc"], capture_output=True, text=True).stdout.strip()
        expect("jobs of the build", jobs, [every_core] * 4)
        run(ZEQ_JOBS="3")
        with open(builds) as f:
            expect("jobs of the build with ZEQ_JOBS=3", f.read().splitlines()[-1], "3")
        expect("the default home still holds its file",
               os.path.isfile(os.path.join(default, "saved.zeq")), True)
        leftovers = [n for n in os.listdir(work) if n.startswith("setwright-demo.")]
        expect("temporary folders left", leftovers, [])
        if failures:
            sys.exit("\n".join(failures))
        print("scripts/demo setwright: Setwright's home lasts from run to run")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
