#!/usr/bin/env python3
"""Recordings made in numpy from our excitation, and checks of our responses.

Usage:
  calib_oracle.py make DIR
      reads  DIR/excitation.f32 (one block, float32)
      writes DIR/reflections.f32: the excitation through a known impulse
             response (REFLECTIONS), cut to the block
             DIR/square.f32: the excitation delayed by SQUARE_DELAY plus
             SQUARE_TERM times its square
  calib_oracle.py check DIR FS LEAD N WAIT HARM2
      reads  DIR/reflections.resp, DIR/square.resp (N float32 samples each)
      FS the rate, LEAD the samples of lead before time zero, WAIT the block's
      silence, HARM2 our offset of the second harmonic.
Exits 1 when a check fails; prints what it measured.
"""
import math
import sys

import numpy as np
from scipy.signal import hilbert

# (delay in samples, gain): a direct sound and three reflections.
REFLECTIONS = [(100, 0.7), (350, -0.3), (900, 0.2), (2100, -0.1)]
SQUARE_DELAY = 200
SQUARE_TERM = 0.2


def load(path):
    return np.fromfile(path, dtype=np.float32).astype(np.float64)


def make(directory):
    x = load(f"{directory}/excitation.f32")
    h = np.zeros(max(d for d, _ in REFLECTIONS) + 1)
    for d, g in REFLECTIONS:
        h[d] = g
    np.convolve(x, h)[: len(x)].astype(np.float32).tofile(f"{directory}/reflections.f32")
    xd = np.concatenate([np.zeros(SQUARE_DELAY), x[: len(x) - SQUARE_DELAY]])
    (xd + SQUARE_TERM * xd * xd).astype(np.float32).tofile(f"{directory}/square.f32")


def lead_length(fs, f, block):
    return math.ceil(min(max(fs / f, 0.005 * block), 0.1 * block))


def check(directory, fs, lead, n, wait, harm2):
    ok = True
    # Deconvolution error against the true response, 100 Hz .. 20 kHz.
    resp = load(f"{directory}/reflections.resp")
    truth = np.zeros(n)
    for d, g in REFLECTIONS:
        truth[lead + d] = g
    err = np.abs(np.fft.rfft(resp - truth)) / np.abs(np.fft.rfft(truth))
    freqs = np.fft.rfftfreq(n, 1.0 / fs)
    band = (freqs >= 100.0) & (freqs <= 20000.0)
    worst_db = 20.0 * np.log10(err[band].max())
    print(f"deconvolution error, 100 Hz .. 20 kHz: worst bin {worst_db:.1f} dB")
    if worst_db >= -60.0:
        ok = False

    # Second harmonic: the textbook offset S ln 2 / ln(f2 / f1) before the onset.
    block = len(load(f"{directory}/excitation.f32"))
    f1, f2 = max(20.0, fs / block), min(24000.0, fs / 2)
    s = block - lead_length(fs, f1, block) - lead_length(fs, f2, block) - wait
    offset = s * math.log(2.0) / math.log(f2 / f1)
    print(f"second harmonic offset: textbook {offset:.2f}, ours {harm2}")
    if abs(offset - harm2) > 1.0:
        ok = False
    resp = load(f"{directory}/square.resp")
    envelope = np.abs(hilbert(resp))
    expected = (lead + SQUARE_DELAY - harm2) % n
    region = envelope[expected - 1000 : expected + 1000]
    found = expected - 1000 + int(np.argmax(region))
    contrast = region.max() / np.median(region)
    print(f"second harmonic peak at {found}, expected {expected}, {contrast:.0f} x the median")
    if abs(found - expected) > 3 or contrast < 10.0:
        ok = False
    return ok


def main():
    if sys.argv[1] == "make":
        make(sys.argv[2])
        return 0
    directory, fs, lead, n, wait, harm2 = sys.argv[2:8]
    return 0 if check(directory, float(fs), int(lead), int(n), int(wait), int(harm2)) else 1


if __name__ == "__main__":
    sys.exit(main())
