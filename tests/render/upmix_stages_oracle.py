#!/usr/bin/python3
"""Known answers for the upmix stage tests, computed with numpy and scipy from the
formulas of the room model, independently of the C++ code.

Writes upmix_stages_fixture.txt beside this script: one line per item,
"name v1 v2 ...". Run again after changing a case.
"""
import os
import numpy as np
from scipy import signal

FS, N = 48000.0, 512
OUT = []


def put(name, values):
    values = np.atleast_1d(np.asarray(values, dtype=np.float64))
    OUT.append(name + " " + " ".join("%.9g" % v for v in values))


def kernel(er_ms, r_gain_db, rt60_ms, fs=FS, n=N, taps=140):
    """Room model: early part then exponential decay, as an impulse of block
    energies (A), and the recursion that removes the decay (B); K = A * B."""
    f = int(min(np.floor(fs / 1000 * er_ms / n + 0.5), taps))
    gr = min(10 ** (r_gain_db / 10), 1.0)
    h = 10 ** (-6 * n / (fs / 1000 * rt60_ms))
    a = np.zeros(taps)
    a[0] = 1
    if f >= 2:
        a[1:f] = h * gr * h ** np.arange(f - 1)
    b = np.zeros(taps)
    b[0], b[1] = 1, -h * gr
    b[2:] = -h * gr * ((1 - gr) * h) ** np.arange(1, taps - 1)
    k = np.convolve(a, b)[:taps]
    return k, f, h, gr


def knees(s, knee_low, knee_high):
    L = 10 * np.log10(s)
    kh = max(1.0, 10 ** (-L * knee_high / 20))
    hold = 10 ** (L * knee_low / 20)
    return L, kh, max(1.0, 1 / hold), hold


# Estimators 0..3 of the clarity defaults (flags 0, knees 1.0 / 1.2).
for j, (rg, rt) in enumerate([(-3, 800), (-4, 600), (-5, 400), (-6, 300)]):
    k, f, h, gr = kernel(40, rg, rt)
    s = k.sum()
    L, kh, kl, hold = knees(s, 1.0, 1.2)
    put("estimator%d_kernel" % j, k)
    put("estimator%d_fhgr" % j, [f, h, gr])
    put("estimator%d_sum_knees" % j, [s, L, kh, kl])


def estimator_gains(energies, flags=0, rg=-3, rt=800, late_db=0, up=0.0, low=2.0,
                    knee_low=1.0, knee_high=1.2, floor_db=-10, attack_ms=10, release_ms=40):
    """Block-by-block gain of one channel, written from the model directly."""
    k, _, _, _ = kernel(40, rg, rt)
    k = k.astype(np.float32).astype(np.float64)
    W = 10 ** (late_db / 10)
    s = k.sum()
    L, kh, kl, hold_thr = knees(s, knee_low, knee_high)
    coef = lambda t: 1.0 if t <= 0.01 else 1 - np.exp(-N / (t * 0.001 * FS))
    att, rel = coef(attack_ms), coef(release_ms)
    F = 10 ** (floor_db / 20)
    past = np.zeros(139)  # newest first
    gain, hold, prev, knee_state = 1.0, False, 1.0, 0
    out = []
    for x in energies:
        a = k[0] * x + np.dot(k[1:], past)
        past = np.concatenate(([x], past[:-1]))
        c = x + W * (a - x)
        d = np.sqrt(max(c, 0) / (x + 1e-20))
        d = min(max(d, 1e-10), 1.0)
        if not flags & 2:
            held = max(prev, d) if hold else d
            prev, hold, d = d, d > hold_thr, held
        kk = kl if (flags & 4 or knee_state) else kh
        b = min(d * kk, 1.0)
        g = (d / b) ** up * b ** low
        if not flags & 4:
            if knee_state == 0 and b < 0.99:
                knee_state = 1
            elif knee_state == 1 and b == 1.0:
                knee_state = 0
        cc = att if g > gain else rel
        gain = (1 - cc) * gain + cc * g
        out.append(max(F, gain))
    return np.array(out)


rng = np.random.default_rng(7)
bursts = np.concatenate([np.full(40, 1.0), np.zeros(30), rng.uniform(0.2, 2.0, 60),
                         np.zeros(20), np.full(50, 0.5)])
put("estimator_energies", bursts)
put("estimator_gains_flags0", estimator_gains(bursts, flags=0))
put("estimator_gains_flags4", estimator_gains(bursts, flags=4, knee_low=0.75))
put("estimator_gains_flags2_up", estimator_gains(bursts, flags=2, up=1.5, low=1.5, floor_db=-12))


def curve(v, low, mid_in, mid_out, high):
    if v <= low or v >= high:
        return v
    if v < mid_in:
        return np.interp(v, [low, mid_in], [low, mid_out])
    return np.interp(v, [mid_in, high], [mid_out, high])


# Curve gain in dB of the default band 0 (spread 0 and 2.18 dB) at some levels.
levels = np.array([-90, -73.51, -60, -48.39, -40, -20, -5, 0, 3])
for name, spread in (("curve_gain_spread0", 0.0), ("curve_gain_spread218", 2.18)):
    g = []
    for v in levels:
        s = spread / 2
        t = (curve(v, -73.51, -48.39, -31.1, 0) + curve(v - s, -73.51, -48.39, -31.1, 0) +
             curve(v + s, -73.51, -48.39, -31.1, 0)) * 0.3333 - v
        g.append(min(t, 20.0))
    put(name, g)
put("curve_levels", levels)

# Computed level curve: level, exponent -> curve_in, curve_out (plain and alternative).
rows = []
for level, e in ((1.0, 1.2176), (0.5, 1.2176), (0.0, 1.2176), (0.8, 2.0), (0.3, 1.0)):
    x = 1.5 * level - 0.5
    if x >= 0:
        x = x ** e
    c = -39.745 * x
    rows += [level, e, 0.58333 * (c - 48.39 * (1 - x)), 0.58333 * (c - 31.1 * (1 - x)),
             0.58333 * (-48.39 * x - 31.1 * (1 - x))]
put("level_curve_rows", rows)

# Band splits: |sum of the bands| for sines of k cycles per 512-sample frame,
# crossovers designed as bilinear Butterworth sections (scipy).


def xover_sum_gain(xovers, lr, freqs, fs=FS, bands=4):
    def sec(kind, f):
        if lr:
            b, a = signal.butter(1, f, kind, fs=fs)
            return np.convolve(b, b), np.convolve(a, a)
        b, a = signal.butter(2, f, kind, fs=fs)
        return np.convolve(b, b), np.convolve(a, a)  # the section twice
    w = 2 * np.pi * np.asarray(freqs) / fs
    total = np.zeros(len(freqs), dtype=complex)
    for i in range(bands):
        h = np.ones(len(freqs), dtype=complex)
        if i < bands - 1:
            b, a = sec("lowpass", xovers[i])
            h *= signal.freqz(b, a, worN=w)[1]
        if i > 0:
            b, a = sec("highpass", xovers[i - 1])
            hp = signal.freqz(b, a, worN=w)[1]
            if lr and (i - 1) in (0, 2):
                hp = -hp
            h *= hp
        total += h
    return np.abs(total)


cycles = np.array([1, 2, 4, 11, 43, 85])
freqs = cycles * FS / 512
put("xover_cycles", cycles)
put("xover_clarity_lr", xover_sum_gain([90, 600, 4000], True, freqs))
put("xover_clarity_bw", xover_sum_gain([90, 600, 4000], False, freqs))
put("xover_band_lr", xover_sum_gain([160, 800, 4000], True, freqs))
put("xover_band_bw", xover_sum_gain([160, 800, 4000], False, freqs))

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "upmix_stages_fixture.txt"), "w") as fh:
    fh.write("\n".join(OUT) + "\n")
