#!/usr/bin/python3
"""Analyses of the test signals, from numpy/scipy.

usage: calib_signals_oracle.py <dir> (<what> <fs>)...
Request i reads signal_<i>.f32 and freqs_<i>.f32 from <dir> and writes result_<i>.f32:
  psd       Welch power spectral density (two-sided
            density scaled to one side, per Hz) averaged over 1/3 octave
            around each frequency of freqs
  instfreq  the instantaneous frequency in Hz per sample
            (Hilbert analytic signal, phase difference)
  noisegain the RMS that unit-RMS white noise has after the
            fixed filters of noise types 1, 2 and 3 (pink; pink and band; pink
            and octave band), from the published section coefficients, for
            44100, 48000 and 96000 Hz one after the other (fs is ignored)
"""
import sys
from pathlib import Path

import numpy as np
from scipy import signal

# Sections b0 b1 b2 a1 a2 as published for the generators, by rate.
PINK = {
    44100: [[0.2823274, -0.5328049, 0.250757, -1.965464, 0.9655543],
            [0.3964228, 0.07812692, -0.05659526, -0.3248984, -0.2571472]],
    48000: [[0.2813994, -0.5335223, 0.2523592, -1.96824, 0.9683157],
            [0.3733353, 0.03807829, -0.05120669, -0.4479646, -0.1918285]],
    96000: [[0.2761726, -0.5376612, 0.2615482, -1.984027, 0.9840459],
            [0.3025033, -0.1726091, 0.0002957212, -0.9987227, 0.1289126]],
}
BAND = {
    44100: [[0.1423565, 0, -0.1423565, -1.797973, 0.8071396],
            [0.9724343, -1.930636, 0.9582135, -1.926525, 0.9268453],
            [0.1585976, -0.07886769, 0.000737516, -1.262731, 0.3431984]],
    48000: [[0.1318354, 0, -0.1318354, -1.813579, 0.8213781],
            [0.9744555, -1.935803, 0.9613578, -1.932322, 0.9325937],
            [0.1534507, -0.08077019, 0.0008095141, -1.279611, 0.3531007]],
    96000: [[0.06899289, 0, -0.06899289, -1.904401, 0.9064428],
            [0.9865979, -1.966546, 0.9799505, -1.965661, 0.9657295],
            [0.1257429, -0.09186066, 0.001397342, -1.380123, 0.4154028]],
}
OCTAVE = {
    44100: [[0.09687421, 0, -0.09687421, -1.78788, 0.8062516],
            [0.101412, 0, -0.101412, -1.77995, 0.846891],
            [0.101412, 0, -0.101412, -1.948841, 0.9543662]],
    48000: [[0.0896606, 0, -0.0896606, -1.805052, 0.8206788],
            [0.09356013, 0, -0.09356013, -1.801391, 0.8582862],
            [0.09356013, 0, -0.09356013, -1.953339, 0.958012]],
    96000: [[0.04682642, 0, -0.04682642, -1.902262, 0.9063472],
            [0.04790777, 0, -0.04790777, -1.911395, 0.9261822],
            [0.04790777, 0, -0.04790777, -1.977635, 0.9788162]],
}


def sos(rows):
    return np.array([[r[0], r[1], r[2], 1.0, r[3], r[4]] for r in rows])


def noise_gain(fs):
    impulse = np.zeros(1 << 18)
    impulse[0] = 1.0
    pink = signal.sosfilt(sos(PINK[fs]), impulse)
    out = []
    for extra in (None, BAND[fs], OCTAVE[fs]):
        h = pink if extra is None else signal.sosfilt(sos(extra), pink)
        out.append(np.sqrt(np.sum(h ** 2)))
    return np.array(out)


def answer(folder, i, what, fs):
    if what == "noisegain":
        return np.concatenate([noise_gain(rate) for rate in (44100, 48000, 96000)])
    x = np.fromfile(folder / f"signal_{i}.f32", dtype=np.float32).astype(np.float64)
    if what == "psd":
        f, p = signal.welch(x, fs=fs, nperseg=8192)
        result = []
        for fc in np.fromfile(folder / f"freqs_{i}.f32", dtype=np.float32):
            band = (f >= fc * 2 ** (-1 / 6)) & (f <= fc * 2 ** (1 / 6))
            result.append(np.mean(p[band]))
        return np.array(result)
    if what == "instfreq":
        phase = np.unwrap(np.angle(signal.hilbert(x)))
        return np.diff(phase) * fs / (2 * np.pi)
    sys.exit("unknown analysis " + what)


def main():
    folder, args = Path(sys.argv[1]), sys.argv[2:]
    for i in range(len(args) // 2):
        result = answer(folder, i, args[2 * i], float(args[2 * i + 1]))
        np.asarray(result, dtype=np.float32).tofile(folder / f"result_{i}.f32")


if __name__ == "__main__":
    main()
