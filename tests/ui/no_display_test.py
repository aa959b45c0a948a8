#!/usr/bin/python3
"""Starts a program without a display it can open: with DISPLAY unset, and
with DISPLAY naming a display that is not there. Each time the program must
end with status 1 (not by a signal), saying on standard error which display
it could not open and that it needs a desktop session, or else its start
command as the README gives it under xvfb-run.
Usage: no_display_test.py <program> <start command>"""
import os
import subprocess
import sys

program = sys.argv[1]
command = sys.argv[2]
name = os.path.basename(program)
readme = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")).read()
if "`%s`" % command not in readme:
    print("the README gives no command `%s`" % command)
    sys.exit(1)
failures = []
for display in (None, ":65000"):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    if display is not None:
        env["DISPLAY"] = display
    run = subprocess.run([program], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, timeout=60)
    said = run.stderr.decode("utf-8", "replace")
    case = "DISPLAY unset" if display is None else "DISPLAY=" + display
    which = "DISPLAY is not set" if display is None else '"%s"' % display
    if run.returncode != 1:
        failures.append("%s: %s ended with status %d, not 1" % (case, name, run.returncode))
    if "%s: cannot open" % name not in said or which not in said:
        failures.append("%s: standard error does not say which display %s could not open:\n%s" % (case, name, said))
    if "desktop session" not in said or "xvfb-run -a %s\n" % command not in said:
        failures.append("%s: standard error does not name a desktop session or xvfb-run -a %s:\n%s"
                        % (case, command, said))
for f in failures:
    print(f)
sys.exit(1 if failures else 0)
