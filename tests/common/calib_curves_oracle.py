#!/usr/bin/python3
"""Reference values for the equaliser chain curves and the averaging of spectra.

usage: calib_curves_oracle.py <dir> <request> [-- <request>]...
Request i reads its inputs <name>_<i>.f32 from <dir> and writes result_<i>.f32:
  chain <fs> <nb>
      sections, freqs (rows b0 b1 b2 a1 a2) -> the chain's
      power |H|^2 at freqs (scipy.signal.sosfreqz); with nb > 0 instead on the
      linear grid of nb bins from 0 to fs/2, smoothed into the bands of
      freqs (1/3 octave, as bandavg)
  bandavg <fs> <width> <scale> <clamp>
      power, freqs -> the mean power of the bins within a
      1/width-octave band around scale x each band frequency, bin b at
      b fs / (2 nb); clamp 1 holds the band at the last bin, clamp 0 gives NaN
      for bands reaching past it
  average <count>
      curves (count rows) -> the average of every kind 0..6, one after the other
"""
import sys
from pathlib import Path

import numpy as np


def read(folder, name, i):
    return np.fromfile(folder / f"{name}_{i}.f32", dtype=np.float32).astype(np.float64)


def band_average(power, freqs, width, scale, clamp, fs):
    nb = power.size
    out = []
    for f in freqs:
        e = f * scale * 2 * nb / fs
        lo = max(int(e * 2 ** (-0.5 / width)), 0)
        hi = max(lo + 1, int(e * 2 ** (0.5 / width)))
        if clamp:
            hi = min(hi, nb)
        out.append(np.nan if hi > nb or lo >= hi else np.mean(power[lo:hi]))
    return np.array(out)


def chain(folder, i, fs, nb):
    from scipy import signal  # only here: the numpy-only requests start faster

    rows = read(folder, "sections", i).reshape(-1, 5)
    sos = np.array([[r[0], r[1], r[2], 1.0, r[3], r[4]] for r in rows])
    freqs = read(folder, "freqs", i)
    grid = np.arange(nb) * fs / (2 * (nb - 1)) if nb > 0 else freqs
    _, h = signal.sosfreqz(sos, worN=grid, fs=fs)
    power = np.abs(h) ** 2
    return band_average(power, freqs, 3.0, 1.0, True, fs) if nb > 0 else power


def average(curves, kind):
    count = curves.shape[0]
    if kind == 0:
        return curves.mean(axis=0)
    if kind == 1:
        return curves.sum(axis=0)
    if kind == 2:
        return np.sqrt(curves).mean(axis=0) ** 2
    if kind == 3:
        return np.sqrt(curves).sum(axis=0) ** 2
    if kind == 4:
        return np.maximum(curves.max(axis=0), 0.0)
    if kind == 5:
        return np.minimum(curves.min(axis=0), 1e20)
    return np.zeros(curves.shape[1]) if count else np.zeros(0)


def answer(folder, i, what, args):
    if what == "chain":
        return chain(folder, i, float(args[0]), int(args[1]))
    if what == "bandavg":
        fs, width, scale, clamp = float(args[0]), float(args[1]), float(args[2]), int(args[3])
        return band_average(read(folder, "power", i), read(folder, "freqs", i), width, scale, clamp, fs)
    if what == "average":
        curves = read(folder, "curves", i).reshape(int(args[0]), -1)
        return np.concatenate([average(curves, kind) for kind in range(7)])
    sys.exit("unknown request " + what)


def main():
    folder, words = Path(sys.argv[1]), sys.argv[2:]
    requests, current = [], []
    for w in words + ["--"]:
        if w == "--":
            requests.append(current)
            current = []
        else:
            current.append(w)
    for i, request in enumerate(requests):
        result = answer(folder, i, request[0], request[1:])
        np.asarray(result, dtype=np.float32).tofile(folder / f"result_{i}.f32")


if __name__ == "__main__":
    main()
