#!/usr/bin/python3
"""Band energies of an impulse response, from scipy.

usage: roomfit_oracle.py <dir> <fs> <band> <nblocks>
Reads <dir>/response.f32 (float32), band-limits it with the second-order
Linkwitz-Riley pair (a first-order Butterworth squared, scipy.signal.butter)
at the band's edges, low pass first, and writes the energies of 512-sample
blocks plus 1e-20 to <dir>/energies.f32.
"""
import sys
from pathlib import Path

import numpy as np
from scipy import signal

EDGES = [(20.0, 90.0), (90.0, 600.0), (600.0, 4000.0), (4000.0, 16000.0)]
FMAX_RATIO = 0.499  # designs limit f just below half the rate


def lr2(kind, f, fs):
    f = min(f, FMAX_RATIO * fs)
    b, a = signal.butter(1, f, btype=kind, fs=fs)
    return np.convolve(b, b), np.convolve(a, a)


def main():
    folder = Path(sys.argv[1])
    fs, band, nblocks = float(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    x = np.fromfile(folder / "response.f32", dtype=np.float32).astype(np.float64)
    low, high = EDGES[band]
    x = signal.lfilter(*lr2("low", high, fs), x)
    x = signal.lfilter(*lr2("high", low, fs), x)
    e = np.full(nblocks, 1e-20)
    for k in range(nblocks):
        block = x[512 * k:512 * (k + 1)]
        if block.size:
            e[k] += np.sum(block ** 2)
    e.astype(np.float32).tofile(folder / "energies.f32")


if __name__ == "__main__":
    main()
