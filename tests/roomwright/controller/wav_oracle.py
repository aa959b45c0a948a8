#!/usr/bin/python3
# WAV files for the loading and export tests, written and read with the
# standard library's own reader, and the export's rendering in numpy.
#   write PATH RATE CHANNELS FRAMES      16-bit PCM, a different sine per channel
#   samples PATH                         channels rate frames, then every sample (/32768)
#   render WAV FILTERS LENGTH BLOCKS     the file through four filters (LL LR RL RR,
#                                        LENGTH float32 each), BLOCKS x 2048 frames
import sys
import wave

import numpy as np


def read(path):
    with wave.open(path, "rb") as w:
        assert w.getsampwidth() == 2
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64) / 32768.0
        return w.getnchannels(), w.getframerate(), w.getnframes(), data.reshape(-1, w.getnchannels())


cmd = sys.argv[1]
if cmd == "write":
    path, rate, channels, frames = sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
    t = np.arange(frames)
    x = np.stack([0.5 * np.sin(2 * np.pi * (0.01 + 0.013 * c) * t + c) for c in range(channels)], axis=1)
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(np.round(x * 32767).astype("<i2").tobytes())
elif cmd == "samples":
    channels, rate, frames, data = read(sys.argv[2])
    print(channels, rate, frames)
    print(" ".join("%.9g" % v for v in data.reshape(-1)))
elif cmd == "render":
    channels, rate, frames, data = read(sys.argv[2])
    length = int(sys.argv[4])
    f = np.fromfile(sys.argv[3], dtype="<f4").reshape(4, length)
    n = int(sys.argv[5]) * 2048
    left_in = data[:n, 0]
    right_in = data[:n, 1] if channels > 1 else data[:n, 0]
    left = np.convolve(left_in, f[0])[:n] + np.convolve(right_in, f[2])[:n]
    right = np.convolve(left_in, f[1])[:n] + np.convolve(right_in, f[3])[:n]
    out = np.stack([left, right], axis=1).reshape(-1)
    print(" ".join("%.9g" % v for v in out))
