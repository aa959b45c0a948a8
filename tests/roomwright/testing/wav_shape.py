#!/usr/bin/python3
"""Prints the channel count, frame count and sample rate of a WAV file,
read with the standard library's own reader."""
import sys
import wave

with wave.open(sys.argv[1], "rb") as w:
    print(w.getnchannels(), w.getnframes(), w.getframerate())
