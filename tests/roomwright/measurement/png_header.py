#!/usr/bin/python3
# Reads a PNG file's signature and IHDR chunk with struct alone and prints
# its width, height, bit depth, colour type, whether the file ends right
# after its IEND chunk (1 or 0), and the file's size in bytes.
import struct
import sys

with open(sys.argv[1], "rb") as f:
    data = f.read()
if data[:8] != b"\x89PNG\r\n\x1a\n":
    sys.exit("not a PNG file")
length, kind = struct.unpack(">I4s", data[8:16])
if kind != b"IHDR" or length != 13:
    sys.exit("no IHDR chunk first")
width, height, depth, colour = struct.unpack(">IIBB", data[16:26])
# Walk the chunks: the last must be IEND and end the file.
pos = 8
last = b""
while pos + 8 <= len(data):
    length, last = struct.unpack(">I4s", data[pos:pos + 8])
    pos += 12 + length
    if last == b"IEND":
        break
ends_clean = 1 if last == b"IEND" and pos == len(data) else 0
print(width, height, depth, colour, ends_clean, len(data))
