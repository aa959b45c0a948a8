#!/usr/bin/python3
"""Prints the channel count and frame count of a 16-bit PCM WAV file, then the
RMS level of each channel in dB relative to full scale, read with scipy's own
reader."""
import sys

import numpy as np
from scipy.io import wavfile

rate, data = wavfile.read(sys.argv[1])
if data.ndim == 1:
    data = data[:, None]
x = data.astype(np.float64) / 32768.0
levels = [10.0 * np.log10(np.mean(x[:, c] ** 2) + 1e-30) for c in range(x.shape[1])]
print(x.shape[1], x.shape[0], " ".join("%.4f" % v for v in levels))
