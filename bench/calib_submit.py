#!/usr/bin/env python3
"""numpy counterpart of bench_calib: the same deconvolution of the same data.

Usage: calib_submit.py [DIR]   (DIR holds the files bench_calib writes beside
itself: calib_submit_excitation.f32, calib_submit_response.f32; by default
build-bench/bench of this repository, where scripts/bench builds it)

For 16 loudspeakers x 8 positions, 48 kHz, 3 s blocks, transforms of N = 2^18:
per call the regularised inverse of the gain-scaled excitation (floor 1e-6 x
its mean power), then the recording behind 20 ms of lead through rfft, product
and irfft, as mez_submit_responses does. Prints the best of three rounds and
checks the last response against ours.
"""
import os
import sys
import time

import numpy as np

MICS, SPKS = 8, 16
FS = 48000.0
LEAD = 960  # 20 ms


def rec_delay(m, s):
    return 50 + 37 * s + 11 * m


def rec_scale(m, s):
    return np.float32(0.5 + 0.03 * s - 0.02 * m)


def gain_db(m, s):
    return -0.5 * s + 0.25 * m


def recordings(exc):
    recs = []
    for m in range(MICS):
        for s in range(SPKS):
            d = rec_delay(m, s)
            rec = np.zeros_like(exc)
            rec[d:] = rec_scale(m, s) * exc[: len(exc) - d]
            recs.append(rec)
    return recs


def submit(exc, rec, n, g_db):
    e = np.zeros(n)
    e[: len(exc)] = 10.0 ** (g_db / 20.0) * exc
    spectrum = np.fft.rfft(e)
    power = np.abs(spectrum) ** 2
    # Mean over the N/2 packed values: DC and Nyquist share one.
    floor = 1e-6 * power.sum() / (n // 2)
    inverse = np.conj(spectrum) / (n * np.maximum(power, floor))
    window = np.zeros(n)
    window[LEAD : LEAD + len(rec)] = rec
    return np.fft.irfft(np.fft.rfft(window) * inverse, n) * n


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    directory = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build-bench", "bench")
    exc = np.fromfile(f"{directory}/calib_submit_excitation.f32", dtype=np.float32)
    n = 1 << int(np.ceil(np.log2(len(exc))))
    recs = recordings(exc)
    best = float("inf")
    for _ in range(3):
        start = time.perf_counter()
        for m in range(MICS):
            for s in range(SPKS):
                resp = submit(exc, recs[m * SPKS + s], n, gain_db(m, s))
        best = min(best, time.perf_counter() - start)
    ours = np.fromfile(f"{directory}/calib_submit_response.f32", dtype=np.float32)
    error = np.abs(ours - resp).max() / np.abs(resp).max()
    print(f"numpy {np.__version__}: {MICS * SPKS} responses, N = {n}: "
          f"{best * 1000:.0f} ms ({best * 1000 / (MICS * SPKS):.2f} ms per response); "
          f"largest difference from ours {error:.1e} of the peak")
    return 0 if error < 1e-4 else 1


if __name__ == "__main__":
    sys.exit(main())
