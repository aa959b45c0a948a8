#!/usr/bin/python3
# Channels, sample width in bytes, rate and frames of each WAV file given,
# read with the standard library's own reader.
import sys
import wave

for path in sys.argv[1:]:
    with wave.open(path, "rb") as w:
        print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())
