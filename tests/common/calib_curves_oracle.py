#!/usr/bin/python3
"""Reference values for the equaliser chain curves and the averaging of spectra.

usage: calib_curves_oracle.py <dir> <what> <args...>
  chain <fs> <nb>
      sections.f32 (rows b0 b1 b2 a1 a2), freqs.f32 -> result.f32: the chain's
      power |H|^2 at freqs (scipy.signal.sosfreqz); with nb > 0 instead on the
      linear grid of nb bins from 0 to fs/2, smoothed into the bands of
      freqs.f32 (1/3 octave, as bandavg)
  bandavg <fs> <width> <scale> <clamp>
      power.f32, freqs.f32 -> result.f32: mean power of the bins within a
      1/width-octave band around scale x each band frequency, bin b at
      b fs / (2 nb); clamp 1 holds the band at the last bin, clamp 0 gives NaN
      for bands reaching past it
  average <count>
      curves.f32 (count rows) -> result.f32: the average of every kind 0..6, one after the other
"""
import sys
from pathlib import Path

import numpy as np


def read(folder, name):
    return np.fromfile(folder / name, dtype=np.float32).astype(np.float64)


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


def chain(folder, fs, nb):
    from scipy import signal  # only here: the numpy-only requests start faster

    rows = read(folder, "sections.f32").reshape(-1, 5)
    sos = np.array([[r[0], r[1], r[2], 1.0, r[3], r[4]] for r in rows])
    freqs = read(folder, "freqs.f32")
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


def main():
    folder, what, args = Path(sys.argv[1]), sys.argv[2], sys.argv[3:]
    if what == "chain":
        result = chain(folder, float(args[0]), int(args[1]))
    elif what == "bandavg":
        fs, width, scale, clamp = float(args[0]), float(args[1]), float(args[2]), int(args[3])
        result = band_average(read(folder, "power.f32"), read(folder, "freqs.f32"), width, scale, clamp, fs)
    elif what == "average":
        curves = read(folder, "curves.f32").reshape(int(args[0]), -1)
        result = np.concatenate([average(curves, kind) for kind in range(7)])
    else:
        sys.exit("unknown request " + what)
    np.asarray(result, dtype=np.float32).tofile(folder / "result.f32")


if __name__ == "__main__":
    main()
