"""The demos' scripts copied into a folder of their own with stand-ins for
what they build and start, for the tests that run `scripts/demo` as a user
does: the set-up and build tools do nothing, and the programs the demo would
build are the stand-ins the test gives."""
import os
import shutil
import stat
import time

SCRIPTS = ("demo", "demo-setwright", "harness.sh", "launcher.sh", "jack-sweep")
# Where the demos find what they built, beneath the tree.
ROOMWRIGHT = "build-demo/roomwright/roomwright"
SETWRIGHT = "build-demo/setwright/setwright"
SIM = "build-demo/tests/peers/zeq-sim/zeq-sim"
SIM_ROOM = "build-demo/tests/peers/sim_room/zeq-sim-room"
PREFERENCES = "build-demo/tests/zeq-demo-preferences"
DOES_NOTHING = "#!/bin/sh\nexit 0\n"


def put(path, text):
    """Writes an executable file."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


def make_tree(source, work, programs, tools=None):
    """Copies the scripts of the source tree `source` into `work`/tree, with
    the stand-ins `programs` (path beneath the tree: text) and `tools` (name:
    text, found first on the PATH that environment() gives). Returns the
    tree's root."""
    root = os.path.join(work, "tree")
    os.makedirs(os.path.join(root, "scripts"), exist_ok=True)
    for name in SCRIPTS:
        shutil.copy2(os.path.join(source, "scripts", name), os.path.join(root, "scripts", name))
    put(os.path.join(root, "scripts", "setup"), DOES_NOTHING)
    put(os.path.join(work, "bin", "cmake"), DOES_NOTHING)
    for path, text in programs.items():
        put(os.path.join(root, path), text)
    for name, text in (tools or {}).items():
        put(os.path.join(work, "bin", name), text)
    return root


def environment(work, user, **extra):
    """The environment of a demo run: the stand-in tools first on the PATH,
    `user` as the home folder, temporary folders in `work`, and no demo home
    or number of build jobs named unless `extra` names one."""
    env = {k: v for k, v in os.environ.items() if k not in ("ZEQ_DEMO_HOME", "XDG_DATA_HOME", "ZEQ_JOBS")}
    env.update(PATH=os.path.join(work, "bin") + ":" + env["PATH"], HOME=user, TMPDIR=work)
    env.update(extra)
    return env


def poll(condition, bound_s):
    """True once `condition` holds, polled until `bound_s` has passed."""
    end = time.monotonic() + bound_s
    while True:
        if condition():
            return True
        if time.monotonic() > end:
            return False
        time.sleep(0.05)
