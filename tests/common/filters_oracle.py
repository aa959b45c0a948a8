#!/usr/bin/python3
"""Reference responses of the filter designs, from scipy.

Writes filters_fixture.txt beside this script (or, with --check, compares a
fresh computation with the committed file and exits non-zero on a mismatch).

Each fixture line is "<key> ; <values> ; ..." where the key names what the
C++ tests design and the values are the reference:
  eq <t1>[+<t2>] <f> <gain> <q> <fs>     : cascade of ov_eq_design sections
  iir <design> <N> <f> <gain> <fs>       : a whole-filter design
      -> ; freqs ; real parts ; imaginary parts of H at those freqs
  ba <low|high> <N> <f> <fs>            -> ; b0..bN ; 1 a1..aN  (scipy.signal.butter)
  sosfilt <N> <f> <fs>                  -> ; sos rows ; float32 input ; output
The truths are independent of our algebra: scipy's Butterworth designs, and
analogue prototypes (bell, Butterworth-pole shelvings, Q shapes) taken to z
by scipy's bilinear transform with the corner pre-warped.
"""
import math
import sys
from pathlib import Path

import numpy as np
from scipy import signal

HERE = Path(__file__).resolve().parent
FIXTURE = HERE / "filters_fixture.txt"

FMAX_RATIO = 0.499  # designs limit f just below half the rate


def limit(f, fs):
    return min(f, FMAX_RATIO * fs)


def bilinear_zpk(z, p, k, f, fs):
    """Analogue zpk normalised to a corner of 1 rad/s, to z with f pre-warped."""
    wc = 2 * fs * math.tan(math.pi * limit(f, fs) / fs)
    z = np.asarray(z, dtype=complex) * wc
    p = np.asarray(p, dtype=complex) * wc
    k = k * wc ** (len(p) - len(z))
    return signal.bilinear_zpk(z, p, k, fs)


def bilinear_ba(b, a, f, fs):
    z, p, k = signal.tf2zpk(b, a)
    return bilinear_zpk(z, p, k, f, fs)


def response(zpk, freqs, fs):
    _, h = signal.freqz_zpk(*zpk, worN=freqs, fs=fs)
    return h


def butter_h(n, btype, f, fs, freqs):
    sos = signal.butter(n, limit(f, fs), btype=btype, fs=fs, output="sos")
    _, h = signal.sosfreqz(sos, worN=freqs, fs=fs)
    return h


def shelf_zpk(n, kind, gain, f, fs):
    """Order-n shelving on Butterworth poles: gain at 0 Hz (low) or half the rate (high)."""
    _, p, _ = signal.buttap(n)
    v = (10 ** (abs(gain) / 20)) ** (1 / n)
    if kind == "low":
        z, k = v * p, 1.0
    else:
        z, k = p / v, v ** n
    if gain < 0:  # a cut is the inverse of the boost
        z, p, k = p, z, 1 / k
    return bilinear_zpk(z, p, k, f, fs)


def effective_q(q, offset):
    return max(offset, (q - 0.2) / 7 + offset)


def q_shape(kind, gain, q, offset, f, fs):
    zeta = 1 / (2 * effective_q(q, offset))
    den = [1, 2 * zeta, 1]
    if kind == "lowpass":
        return bilinear_ba([1], den, f, fs)
    if kind == "highpass":
        return bilinear_ba([1, 0, 0], den, f, fs)
    v = math.sqrt(10 ** (abs(gain) / 20))
    num = [1, 2 * zeta * v, v * v] if kind == "low" else [v * v, 2 * zeta * v, 1]
    if gain < 0:
        num, den = den, num
    return bilinear_ba(num, den, f, fs)


def bell(gain, q, f, fs):
    a = 10 ** (abs(gain) / 20)
    bz, bp = (a / q, 1 / q) if gain > 0 else (1 / q, a / q)
    return bilinear_ba([1, bz, 1], [1, bp, 1], f, fs)


# ov_eq_type cascades -> truth(f, gain, q, fs, freqs)
EQ_TRUTHS = {
    "1": lambda f, g, q, fs, w: response(bell(g, q, f, fs), w, fs),
    "2": lambda f, g, q, fs, w: response(shelf_zpk(2, "low", g, f, fs), w, fs),
    "3": lambda f, g, q, fs, w: response(shelf_zpk(2, "high", g, f, fs), w, fs),
    "4": lambda f, g, q, fs, w: butter_h(2, "low", f, fs, w),
    "5": lambda f, g, q, fs, w: butter_h(2, "high", f, fs, w),
    "7": lambda f, g, q, fs, w: response(bilinear_ba([-1, 1], [1, 1], f, fs), w, fs),
    "8": lambda f, g, q, fs, w: response(shelf_zpk(1, "low", g, f, fs), w, fs),
    "9": lambda f, g, q, fs, w: response(shelf_zpk(1, "low", g / 3, f, fs), w, fs),
    "9+10": lambda f, g, q, fs, w: response(shelf_zpk(3, "low", g, f, fs), w, fs),
    "11+12": lambda f, g, q, fs, w: response(shelf_zpk(4, "low", g, f, fs), w, fs),
    "13": lambda f, g, q, fs, w: response(shelf_zpk(1, "high", g, f, fs), w, fs),
    "14+15": lambda f, g, q, fs, w: response(shelf_zpk(3, "high", g, f, fs), w, fs),
    "16+17": lambda f, g, q, fs, w: response(shelf_zpk(4, "high", g, f, fs), w, fs),
    "18": lambda f, g, q, fs, w: butter_h(1, "low", f, fs, w),
    "19": lambda f, g, q, fs, w: butter_h(1, "low", f, fs, w) ** 2,
    "20+21": lambda f, g, q, fs, w: butter_h(3, "low", f, fs, w),
    "22+23": lambda f, g, q, fs, w: butter_h(4, "low", f, fs, w),
    "24": lambda f, g, q, fs, w: butter_h(1, "high", f, fs, w),
    "25": lambda f, g, q, fs, w: butter_h(1, "high", f, fs, w) ** 2,
    "26+27": lambda f, g, q, fs, w: butter_h(3, "high", f, fs, w),
    "28+29": lambda f, g, q, fs, w: butter_h(4, "high", f, fs, w),
    "30": lambda f, g, q, fs, w: response(q_shape("highpass", g, q, 0.71, f, fs), w, fs),
    "31": lambda f, g, q, fs, w: response(q_shape("low", g, q, 0.05, f, fs), w, fs),
    "32": lambda f, g, q, fs, w: response(q_shape("high", g, q, 0.05, f, fs), w, fs),
    "33": lambda f, g, q, fs, w: response(q_shape("lowpass", g, q, 0.71, f, fs), w, fs),
}

EQ_CASES = [
    # types, f, gain, q, fs
    ("1", 1000, 6, 2, 48000), ("1", 1000, -6, 2, 48000), ("1", 80, 12, 8, 44100),
    ("1", 12000, -15, 0.5, 96000), ("1", 30000, 6, 1, 48000),
    ("2", 200, 9, 1, 48000), ("2", 200, -9, 1, 48000), ("3", 5000, 6, 1, 44100),
    ("3", 5000, -12, 1, 48000),
    ("4", 1000, 0, 1, 48000), ("4", 30000, 0, 1, 48000), ("5", 120, 0, 1, 48000),
    ("5", 45600, 0, 1, 48000), ("7", 2000, 0, 1, 48000),
    ("8", 300, 6, 1, 48000), ("8", 300, -6, 1, 48000), ("9", 300, 12, 1, 48000),
    ("9+10", 300, 12, 1, 48000), ("9+10", 300, -12, 1, 96000),
    ("11+12", 150, 12, 1, 48000), ("11+12", 150, -10, 1, 44100),
    ("13", 3000, 6, 1, 48000), ("14+15", 3000, 9, 1, 48000), ("14+15", 3000, -9, 1, 48000),
    ("16+17", 8000, 12, 1, 48000), ("16+17", 8000, -12, 1, 48000),
    ("18", 500, 0, 1, 48000), ("19", 500, 0, 1, 48000), ("20+21", 500, 0, 1, 44100),
    ("22+23", 500, 0, 1, 48000), ("24", 500, 0, 1, 48000), ("25", 500, 0, 1, 48000),
    ("26+27", 500, 0, 1, 96000), ("28+29", 500, 0, 1, 48000),
    ("30", 80, 0, 5, 48000), ("30", 80, 0, 0.1, 48000), ("33", 4000, 0, 20, 48000),
    ("31", 200, 6, 3, 48000), ("31", 200, -6, 0.1, 48000), ("32", 6000, 8, 10, 48000),
    ("32", 6000, -8, 2, 48000),
]

# Whole-filter designs of the IIR library -> truth(N, f, gain, fs, freqs)
IIR_TRUTHS = {
    "lpbw_sections": lambda n, f, g, fs, w: butter_h(n, "low", f, fs, w),
    "hpbw_sections": lambda n, f, g, fs, w: butter_h(n, "high", f, fs, w),
    "lplr": lambda n, f, g, fs, w: butter_h(n // 2, "low", f, fs, w) ** 2,
    "hplr": lambda n, f, g, fs, w: butter_h(n // 2, "high", f, fs, w) ** 2,
    "lowshelving": lambda n, f, g, fs, w: response(shelf_zpk(n, "low", g, f, fs), w, fs),
    "highshelving": lambda n, f, g, fs, w: response(shelf_zpk(n, "high", g, f, fs), w, fs),
    "lowpassf": lambda n, f, g, fs, w: butter_h(2, "low", f, fs, w),
    "highpassf": lambda n, f, g, fs, w: butter_h(2, "high", f, fs, w),
    "lp1f": lambda n, f, g, fs, w: butter_h(1, "low", f, fs, w),
    "hp1f": lambda n, f, g, fs, w: butter_h(1, "high", f, fs, w),
    "lowshelvingf": lambda n, f, g, fs, w: response(shelf_zpk(2, "low", g, f, fs), w, fs),
    "highshelvingf": lambda n, f, g, fs, w: response(shelf_zpk(2, "high", g, f, fs), w, fs),
    "ls1f": lambda n, f, g, fs, w: response(shelf_zpk(1, "low", g, f, fs), w, fs),
    "hs1f": lambda n, f, g, fs, w: response(shelf_zpk(1, "high", g, f, fs), w, fs),
    # band pass of peak gain A: A (p / Q) / (p^2 + p / Q + 1), Q taken from N
    "bandpassf": lambda n, f, g, fs, w: response(
        bilinear_ba([10 ** (g / 20) / n, 0], [1, 1 / n, 1], f, fs), w, fs),
}

IIR_CASES = [
    # design, N, f, gain, fs
    *[("lpbw_sections", n, 1000, 0, 48000) for n in range(1, 10)],
    *[("hpbw_sections", n, 200, 0, 48000) for n in range(1, 10)],
    ("lpbw_sections", 4, 30000, 0, 48000),
    *[("lplr", n, 2000, 0, 48000) for n in (2, 4, 6, 8)],
    *[("hplr", n, 2000, 0, 44100) for n in (2, 4, 6, 8)],
    *[("lowshelving", n, 250, 9, 48000) for n in range(1, 10)],
    ("lowshelving", 3, 250, -9, 48000),
    *[("highshelving", n, 4000, -6, 48000) for n in range(1, 10)],
    ("highshelving", 4, 4000, 12, 96000),
    ("lowpassf", 0, 1000, 0, 48000), ("highpassf", 0, 100, 0, 48000),
    ("lp1f", 0, 1000, 0, 48000), ("hp1f", 0, 100, 0, 48000),
    ("lowshelvingf", 0, 300, 6, 48000), ("lowshelvingf", 0, 300, -6, 48000),
    ("highshelvingf", 0, 3000, 6, 48000), ("highshelvingf", 0, 3000, -6, 48000),
    ("ls1f", 0, 300, 6, 48000), ("ls1f", 0, 300, -6, 48000),
    ("hs1f", 0, 3000, 6, 48000), ("hs1f", 0, 3000, -6, 48000),
    ("bandpassf", 2, 1000, 6, 48000), ("bandpassf", 5, 1000, -3, 48000),
]

BA_CASES = [(btype, n, f, 48000) for btype, f in (("low", 1000), ("high", 300)) for n in range(1, 10)]

SOSFILT_CASES = [(4, 1000, 48000), (3, 150, 44100)]


def freq_grid(f, fs):
    grid = np.geomspace(20, 0.45 * fs, 24)
    return np.unique(np.append(grid, [min(f, 0.45 * fs)]))


def fmt(values):
    return " ".join(repr(float(v)) for v in values)


def generate():
    lines = []
    for types, f, g, q, fs in EQ_CASES:
        w = freq_grid(f, fs)
        h = EQ_TRUTHS[types](f, g, q, fs, w)
        key = f"eq {types} {f} {g} {q} {fs}"
        lines.append(f"{key} ; {fmt(w)} ; {fmt(h.real)} ; {fmt(h.imag)}")
    for design, n, f, g, fs in IIR_CASES:
        w = freq_grid(f, fs)
        h = IIR_TRUTHS[design](n, f, g, fs, w)
        key = f"iir {design} {n} {f} {g} {fs}"
        lines.append(f"{key} ; {fmt(w)} ; {fmt(h.real)} ; {fmt(h.imag)}")
    for btype, n, f, fs in BA_CASES:
        b, a = signal.butter(n, f, btype=btype, fs=fs)
        lines.append(f"ba {btype} {n} {f} {fs} ; {fmt(b)} ; {fmt(a)}")
    rng = np.random.default_rng(8)
    for n, f, fs in SOSFILT_CASES:
        sos = signal.butter(n, f, fs=fs, output="sos")
        # The tests run the float-rounded sections, so the reference does too.
        sos = sos.astype(np.float32).astype(np.float64)
        x = rng.uniform(-1, 1, 300).astype(np.float32)
        y = signal.sosfilt(sos, x.astype(np.float64))
        lines.append(f"sosfilt {n} {f} {fs} ; {fmt(sos.ravel())} ; {fmt(x)} ; {fmt(y)}")
    return "\n".join(lines) + "\n"


def parse(text):
    out = {}
    for line in text.splitlines():
        parts = [p.strip() for p in line.split(";")]
        out[parts[0]] = [np.array([float(v) for v in p.split()]) for p in parts[1:]]
    return out


def main():
    fresh = generate()
    if "--check" not in sys.argv:
        FIXTURE.write_text(fresh)
        return 0
    old, new = parse(FIXTURE.read_text()), parse(fresh)
    if old.keys() != new.keys():
        print("fixture keys differ from the oracle's")
        return 1
    bad = 0
    for key in new:
        for a, b in zip(old[key], new[key]):
            if a.shape != b.shape or not np.allclose(a, b, rtol=1e-9, atol=1e-12):
                print("fixture differs from the oracle:", key)
                bad += 1
                break
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
