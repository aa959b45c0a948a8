#!/usr/bin/python3
"""An independent reader of a .zeq settings file: prints each section with its
keys (lower case), one line per section: "section: key key ...".
Exits 1 when the file is not valid INI text."""
import configparser
import sys

parser = configparser.ConfigParser(interpolation=None, strict=True)
try:
    with open(sys.argv[1], encoding="utf-8") as f:
        parser.read_file(f)
except (configparser.Error, UnicodeDecodeError) as e:
    print(e, file=sys.stderr)
    sys.exit(1)
for section in parser.sections():
    print(section + ": " + " ".join(parser[section].keys()))
