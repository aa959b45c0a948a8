#!/usr/bin/python3
"""Configures a small project that copies and patches a stand-in toolkit
module the way the build does (cmake/ZeqJuceModules.cmake), for a table of
module sources: the one the patch was made against configures, with the
change in the copy; one whose hunk context changed in one line fails the
configure step, naming the patch, and leaves no copy behind.
Usage: juce_patches_test.py <source tree>"""
import os
import shutil
import subprocess
import sys
import tempfile

ORIGINAL = ["// stand-in module: line %d\n" % n for n in range(1, 13)]
PATCHED_LINE = "// stand-in module: line 6, patched\n"
PATCH = """--- a/fake_module/fake_module.h
+++ b/fake_module/fake_module.h
@@ -3,7 +3,7 @@
 // stand-in module: line 3
 // stand-in module: line 4
 // stand-in module: line 5
-// stand-in module: line 6
+// stand-in module: line 6, patched
 // stand-in module: line 7
 // stand-in module: line 8
 // stand-in module: line 9
"""
PROJECT = """cmake_minimum_required(VERSION 3.22)
project(patched_toolkit NONE)
set(JUCE_MODULES_DIR ${CMAKE_CURRENT_SOURCE_DIR}/toolkit)
set(JUCE_VERSION 7.0.0)
include(%s/cmake/ZeqJuceModules.cmake)
add_library(fake_module INTERFACE)
set_target_properties(fake_module PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${JUCE_MODULES_DIR})
zeq_juce_patch_modules(fake_module)
"""


def main():
    source = os.path.abspath(sys.argv[1])
    # (what, the module's lines, whether configure succeeds)
    context_changed = list(ORIGINAL)
    context_changed[3] = "// stand-in module: line 4, changed by the distribution\n"
    cases = [("the source the patch was made against", ORIGINAL, True),
             ("a context line changed", context_changed, False)]
    failures = []
    for what, lines, applies in cases:
        work = tempfile.mkdtemp(prefix="juce-patches-")
        try:
            os.makedirs(os.path.join(work, "toolkit", "fake_module"))
            with open(os.path.join(work, "toolkit", "fake_module", "fake_module.h"), "w") as f:
                f.writelines(lines)
            os.makedirs(os.path.join(work, "cmake", "juce-patches"))
            with open(os.path.join(work, "cmake", "juce-patches", "0001-line-six.patch"), "w") as f:
                f.write(PATCH)
            with open(os.path.join(work, "CMakeLists.txt"), "w") as f:
                f.write(PROJECT % source)
            build = os.path.join(work, "build")
            done = subprocess.run(["cmake", "-S", work, "-B", build], capture_output=True, text=True)
            copy = os.path.join(build, "juce-modules", "fake_module", "fake_module.h")
            if applies:
                if done.returncode != 0:
                    failures.append("%s: configure failed:\n%s" % (what, done.stderr))
                else:
                    with open(copy) as f:
                        patched = f.readlines()
                    if patched[5] != PATCHED_LINE or patched[:5] != lines[:5] or patched[6:] != lines[6:]:
                        failures.append("%s: the copy is not the patched source" % what)
            else:
                if done.returncode == 0:
                    failures.append("%s: configure succeeded: the patch was applied with fuzz" % what)
                elif "0001-line-six.patch does not apply" not in " ".join(done.stderr.split()):
                    failures.append("%s: configure failed without naming the patch:\n%s" % (what, done.stderr))
                if os.path.exists(copy):
                    failures.append("%s: a patched copy was left" % what)
        finally:
            shutil.rmtree(work, ignore_errors=True)
    if failures:
        sys.exit("\n".join(failures))
    print("the toolkit's patches apply exactly or the configure step fails")


if __name__ == "__main__":
    main()
