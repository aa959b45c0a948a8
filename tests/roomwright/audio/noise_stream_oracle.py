#!/usr/bin/python3
"""Spectrum of a test-signal recording against the pink filter's sections.

Usage: noise_stream_oracle.py <float32 raw file> <sample rate>
Prints one line per octave band (125 Hz .. 8 kHz): centre, measured level and
the level of the pink sections' response (sosfreqz), both in dB relative to
1 kHz; then one line with the slope in dB per octave of the sections' response, a
straight-line fit over log2 of the centres.
"""
import sys

import numpy as np
from scipy import signal

# Pink filter sections (b0, b1, b2, a1, a2) per sample rate.
PINK = {
    44100: [(0.282327414, -0.532804906, 0.250757009, -1.965464, 0.965554297),
            (0.396422803, 0.0781269222, -0.0565952584, -0.324898392, -0.257147193)],
    48000: [(0.281399399, -0.533522308, 0.252359211, -1.96824002, 0.968315721),
            (0.373335302, 0.0380782895, -0.0512066893, -0.447964609, -0.191828504)],
    96000: [(0.276172608, -0.537661195, 0.261548191, -1.98402703, 0.984045923),
            (0.302503288, -0.172609106, 0.000295721198, -0.998722672, 0.128912598)],
}


def main():
    x = np.fromfile(sys.argv[1], dtype=np.float32).astype(np.float64)
    fs = int(sys.argv[2])
    sos = np.array([[b0, b1, b2, 1.0, a1, a2] for b0, b1, b2, a1, a2 in PINK[fs]])
    f, pxx = signal.welch(x, fs=fs, nperseg=16384)
    centres = 1000.0 * 2.0 ** np.arange(-3, 4)

    def band(fc):
        sel = (f >= fc * 2 ** -0.5) & (f < fc * 2 ** 0.5)
        return 10 * np.log10(np.mean(pxx[sel]))

    _, h = signal.sosfreqz(sos, worN=centres, fs=fs)
    model = 20 * np.log10(np.abs(h))
    ref_measured = band(1000.0)
    ref_model = model[3]
    for fc, m in zip(centres, model):
        print(f"{fc:.1f} {band(fc) - ref_measured:.4f} {m - ref_model:.4f}")
    slope = np.polyfit(np.log2(centres), model, 1)[0]
    print(f"{slope:.4f}")


if __name__ == "__main__":
    main()
