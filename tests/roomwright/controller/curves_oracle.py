#!/usr/bin/python3
"""Independent answers for the analysis-curve tests.

  bell FS F0 DB Q FC W    the band average, in dB, of the power response of a
                          bell (analog (s^2 + s a/Q + 1) / (s^2 + s/Q + 1),
                          a = 10^(DB/20), bilinear with prewarping at F0) over
                          the band FC x 2^(-1/(2W)) .. FC x 2^(1/(2W)), taken on
                          a fine linear frequency grid (scipy freqz).
"""
import sys

import numpy as np
from scipy import signal


def bell_band(fs, f0, db, q, fc, width):
    a = 10.0 ** (db / 20.0)
    wc = 2.0 * fs * np.tan(np.pi * f0 / fs)
    b_analog = [1.0, a * wc / q, wc * wc]
    a_analog = [1.0, wc / q, wc * wc]
    b, a_ = signal.bilinear(b_analog, a_analog, fs)
    lo, hi = fc * 2.0 ** (-0.5 / width), fc * 2.0 ** (0.5 / width)
    freqs = np.linspace(lo, hi, 4001)
    _, h = signal.freqz(b, a_, worN=freqs, fs=fs)
    return 10.0 * np.log10(np.mean(np.abs(h) ** 2))


def main(argv):
    mode = argv[1]
    if mode == "bell":
        fs, f0, db, q, fc, width = (float(v) for v in argv[2:8])
        print("%.9g" % bell_band(fs, f0, db, q, fc, width))
    else:
        sys.exit("unknown mode " + mode)


if __name__ == "__main__":
    main(sys.argv)
