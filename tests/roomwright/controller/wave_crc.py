#!/usr/bin/python3
# Frames, channels and the CRC-32 of the sample data of each WAV file given,
# read with the standard library's own reader and checksum.
import sys
import wave
import zlib

for path in sys.argv[1:]:
    with wave.open(path, "rb") as w:
        data = w.readframes(w.getnframes())
        print(w.getnframes(), w.getnchannels(), zlib.crc32(data))
