#!/usr/bin/python3
# Decodes each hex byte string of the arguments as UTF-8 with one U+FFFD per
# broken piece (Python's own decoder), one hex line of the UTF-8 result each.
import sys

for arg in sys.argv[1:]:
    print(bytes.fromhex(arg).decode("utf-8", errors="replace").encode("utf-8").hex())
