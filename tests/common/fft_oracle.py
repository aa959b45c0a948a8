#!/usr/bin/env python3
"""Checks the real FFT's output files against numpy in double precision.

Usage: fft_oracle.py DIR N...
For each N (a negative N names a second set of files of size |N|), DIR holds
float32 files:
  N.signal    a signal x            N.forward   our forward transform of x
  N.spectrum  a packed spectrum X   N.inverse   our inverse transform of X
Packed layout: [X0, X(N/2), Re X1, Im X1, ..., Re X(N/2-1), Im X(N/2-1)].
Exits 1 when any error exceeds 1e-6 * log2(N) relative to the largest value
(float rounding stays near 1e-7 * log2(N); a wrong twiddle or index is far above).
"""
import sys

import numpy as np


def pack(spectrum):
    n = 2 * (len(spectrum) - 1)
    out = np.empty(n)
    out[0] = spectrum[0].real
    out[1] = spectrum[-1].real
    out[2::2] = spectrum[1:-1].real
    out[3::2] = spectrum[1:-1].imag
    return out


def unpack(packed):
    n = len(packed)
    spectrum = np.zeros(n // 2 + 1, dtype=complex)
    spectrum[0] = packed[0]
    spectrum[-1] = packed[1]
    spectrum[1:-1] = packed[2::2] + 1j * packed[3::2]
    return spectrum


def load(directory, n, name):
    return np.fromfile(f"{directory}/{n}.{name}", dtype=np.float32).astype(np.float64)


def relative_error(ours, truth):
    return np.max(np.abs(ours - truth)) / np.max(np.abs(truth))


def main():
    directory = sys.argv[1]
    failed = False
    for name in map(int, sys.argv[2:]):
        n = abs(name)
        bound = 1e-6 * np.log2(n)
        forward = relative_error(load(directory, name, "forward"),
                                 pack(np.fft.rfft(load(directory, name, "signal"))))
        inverse = relative_error(load(directory, name, "inverse"),
                                 np.fft.irfft(unpack(load(directory, name, "spectrum")), n))
        ok = forward <= bound and inverse <= bound
        failed |= not ok
        print(f"N={name}: forward {forward:.2e} inverse {inverse:.2e} bound {bound:.2e}"
              f"{'' if ok else ' FAIL'}")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
