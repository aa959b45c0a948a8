#!/usr/bin/python3
"""What `cmake --install` staged (stage_install.sh) in <stage>, with the
prefix <prefix>: both programs in bin/; a desktop entry for each in
share/applications that desktop-file-validate passes without a remark, whose
Exec names an installed program and whose Icon names an installed icon; each
icon a well-formed SVG in the hicolor theme's scalable folder; nothing else (no
test, peer, simulator, header or archive); and no program with a run path.
Reports itself skipped (77) where desktop-file-validate is not installed and
all else holds.
Usage: install_test.py <stage> <prefix>"""
import configparser
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

PROGRAMS = {"roomwright", "setwright"}
SVG = "{http://www.w3.org/2000/svg}svg"
# What each entry must say, beside Exec and Icon.
KEYS = ("Type", "Name", "Comment", "Categories", "Terminal")

stage, prefix = sys.argv[1], sys.argv[2]
root = os.path.join(stage, prefix.lstrip("/"))
bin_dir = os.path.join(root, "bin")
entries_dir = os.path.join(root, "share", "applications")
icons_dir = os.path.join(root, "share", "icons", "hicolor", "scalable", "apps")

failures = []
staged = set()
for folder, _, files in os.walk(stage):
    staged.update(os.path.join(folder, f) for f in files)
explained = set()


def expect(condition, text):
    if not condition:
        failures.append(text)
    return condition


validator = shutil.which("desktop-file-validate")
execs = set()
entries = sorted(os.listdir(entries_dir)) if os.path.isdir(entries_dir) else []
for name in entries:
    path = os.path.join(entries_dir, name)
    explained.add(path)
    # Reverse-domain: at least three dot-separated parts before ".desktop".
    expect(name.endswith(".desktop") and name[: -len(".desktop")].count(".") >= 2,
           "%s: not a reverse-domain desktop entry name" % name)
    entry = configparser.ConfigParser(interpolation=None, strict=True)
    entry.optionxform = str
    entry.read(path, encoding="utf-8")
    if not expect(entry.has_section("Desktop Entry"), "%s: no [Desktop Entry] group" % name):
        continue
    group = entry["Desktop Entry"]
    for key in KEYS:
        expect(group.get(key, "") != "", "%s: no %s" % (name, key))
    expect(group.get("Type") == "Application", "%s: Type is not Application" % name)
    expect(group.get("Terminal") == "false", "%s: Terminal is not false" % name)
    program = group.get("Exec", "")
    execs.add(program)
    installed = os.path.join(bin_dir, program)
    if expect(program in PROGRAMS and os.path.isfile(installed) and os.access(installed, os.X_OK),
              "%s: Exec=%s names no installed program" % (name, program)):
        explained.add(installed)
    icon = os.path.join(icons_dir, group.get("Icon", "") + ".svg")
    if expect(os.path.isfile(icon), "%s: Icon=%s names no installed icon" % (name, group.get("Icon"))):
        explained.add(icon)
        try:
            svg = ET.parse(icon).getroot()
            expect(svg.tag == SVG and svg.get("viewBox"), "%s: not an SVG with a viewBox" % icon)
        except ET.ParseError as e:
            failures.append("%s: not well-formed: %s" % (icon, e))
    if validator:
        run = subprocess.run([validator, path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        expect(run.returncode == 0 and run.stdout == "", "desktop-file-validate %s:\n%s" % (name, run.stdout))

expect(execs == PROGRAMS, "desktop entries start %s, not %s" % (sorted(execs), sorted(PROGRAMS)))
for path in sorted(staged - explained):
    failures.append("installed, but neither a program nor an entry or icon of one: %s" % os.path.relpath(path, stage))
for program in PROGRAMS:
    installed = os.path.join(bin_dir, program)
    if os.path.isfile(installed):
        dynamic = subprocess.run(["readelf", "-d", installed], stdout=subprocess.PIPE, text=True).stdout
        expect("RPATH" not in dynamic and "RUNPATH" not in dynamic,
               "%s has a run path:\n%s" % (program, dynamic))

for f in failures:
    print(f)
if failures:
    sys.exit(1)
if not validator:
    print("skipped: desktop-file-validate is not installed (scripts/setup installs it)")
    sys.exit(77)
print("installed: %s" % ", ".join(sorted(os.path.relpath(p, stage) for p in staged)))
