#!/usr/bin/python3
"""Starts a program without a display it can open: with DISPLAY unset, and
with DISPLAY naming a display that is not there. Each time the program must
end with status 1 (not by a signal), saying on standard error which display
it could not open and that it needs a desktop session, or else how to start
it under xvfb-run: started as an installed program is (by its name on PATH,
by its path, and by a path a shell must quote), the command it was started
as, naming no script of the source folder; started as the source folder's
script <script> starts it (ZEQ_START_COMMAND), that script, in its source
folder, which the README gives.
Usage: no_display_test.py <program> [<script>]"""
import os
import shlex
import subprocess
import sys
import tempfile

program = os.path.abspath(sys.argv[1])
script = sys.argv[2] if len(sys.argv) > 2 else None
name = os.path.basename(program)
failures = []


def check(case, argv, env, says):
    """Runs `program` as `argv` with `env`, once per display, and checks that
    it ends with status 1 and says `says` after its display's words."""
    for display in (None, ":65000"):
        run_env = {k: v for k, v in env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        if display is not None:
            run_env["DISPLAY"] = display
        run = subprocess.run(argv, env=run_env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, timeout=60)
        said = run.stderr.decode("utf-8", "replace")
        where = "%s, DISPLAY %s" % (case, "unset" if display is None else "=" + display)
        which = "DISPLAY is not set" if display is None else '"%s"' % display
        if run.returncode != 1:
            failures.append("%s: %s ended with status %d, not 1" % (where, name, run.returncode))
        if "%s: cannot open" % name not in said or which not in said:
            failures.append("%s: standard error does not say which display %s could not open:\n%s"
                            % (where, name, said))
        if "%s needs a desktop session; without one, start it under a virtual display%s\n" % (name, says) not in said:
            failures.append("%s: standard error does not say%s:\n%s" % (where, says, said))
        # The path it was started by may hold any folder's name.
        if script is None and ("scripts/" in said.replace(argv[0], "") or "source folder" in said):
            failures.append("%s: an installed %s names the source folder or a script of it:\n%s" % (where, name, said))


installed_env = {k: v for k, v in os.environ.items() if k != "ZEQ_START_COMMAND"}
if script is None:
    on_path = dict(installed_env, PATH=os.path.dirname(program) + os.pathsep + installed_env.get("PATH", ""))
    check("started by name", [name], on_path, ": xvfb-run -a %s" % name)
    check("started by its path", [program], installed_env, ": xvfb-run -a %s" % shlex.quote(program))
    with tempfile.TemporaryDirectory() as folder:
        linked = os.path.join(folder, "a folder's name", name)
        os.mkdir(os.path.dirname(linked))
        os.symlink(program, linked)
        check("started by a path a shell must quote", [linked], installed_env, ": xvfb-run -a %s" % shlex.quote(linked))
else:
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    readme = open(os.path.join(source, "README.md")).read()
    if "`xvfb-run -a %s`" % script not in readme:
        failures.append("the README gives no command `xvfb-run -a %s`" % script)
    if not os.path.isfile(os.path.join(source, script.split()[0])):
        failures.append("the source folder has no script %s" % script.split()[0])
    check("started by %s" % script, [program], dict(installed_env, ZEQ_START_COMMAND=script),
          " in its source folder: xvfb-run -a %s" % script)
for f in failures:
    print(f)
sys.exit(1 if failures else 0)
