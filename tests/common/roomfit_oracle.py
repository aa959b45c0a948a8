#!/usr/bin/python3
"""Band energies of an impulse response, from scipy.

usage: roomfit_oracle.py <dir> (<fs> <band> <nblocks>)...
For case i (0, 1, ... in the order given) reads <dir>/response_<i>.f32
(float32), band-limits it with the second-order Linkwitz-Riley pair (a
first-order Butterworth squared, scipy.signal.butter) at the band's edges, low
pass first, and writes the energies of 512-sample blocks plus 1e-20 to
<dir>/energies_<i>.f32.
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


def band_energies(x, fs, band, nblocks):
    low, high = EDGES[band]
    x = signal.lfilter(*lr2("low", high, fs), x)
    x = signal.lfilter(*lr2("high", low, fs), x)
    e = np.full(nblocks, 1e-20)
    for k in range(nblocks):
        block = x[512 * k:512 * (k + 1)]
        if block.size:
            e[k] += np.sum(block ** 2)
    return e


def main():
    folder, args = Path(sys.argv[1]), sys.argv[2:]
    for i in range(len(args) // 3):
        fs, band, nblocks = float(args[3 * i]), int(args[3 * i + 1]), int(args[3 * i + 2])
        x = np.fromfile(folder / f"response_{i}.f32", dtype=np.float32).astype(np.float64)
        e = band_energies(x, fs, band, nblocks)
        e.astype(np.float32).tofile(folder / f"energies_{i}.f32")


if __name__ == "__main__":
    main()
