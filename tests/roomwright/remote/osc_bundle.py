# Sends one OSC bundle holding a full-sync and a volume to 127.0.0.1:<port>.
import socket
import struct
import sys


def padded(b):
    return b + b"\0" * (4 - len(b) % 4)


def message(address, tag, value):
    return padded(address.encode()) + padded(b"," + tag.encode()) + struct.pack(">" + tag, value)


elements = [message("/corvastic/full-sync", "i", 0), message("/corvastic/volume", "f", 5.0)]
bundle = padded(b"#bundle") + struct.pack(">Q", 1)
for e in elements:
    bundle += struct.pack(">i", len(e)) + e
socket.socket(socket.AF_INET, socket.SOCK_DGRAM).sendto(bundle, ("127.0.0.1", int(sys.argv[1])))
