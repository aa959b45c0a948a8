#!/usr/bin/python3
"""Recordings of a repeated excitation made on a second sound card whose clock
runs PPM parts per million fast (negative: slow) against the playing card.

usage: playrec_drift_oracle.py OUT_DIR PPM...
writes OUT_DIR/excitation.f32 (one repetition, played clock) and, for the i-th
PPM, OUT_DIR/recording_<i>.f32 (two repetitions, recording clock), float32
mono, 48 kHz. The excitation is one noise burst per segment, a sum of sines at
fixed random frequencies and phases under a Hann window; each recording
evaluates the same continuous-time bursts at the recording card's instants.
"""
import sys

import numpy as np

FS = 48000.0
SEGMENT = 24000          # frames per segment
SEGMENTS = 4
HALF = SEGMENT * SEGMENTS
BURST = 0.05             # s
rng = np.random.default_rng(20261213)
FREQS = rng.uniform(200.0, 12000.0, 150)
PHASES = rng.uniform(0.0, 2 * np.pi, 150)


def burst(t):
    """One burst at times t (s), zero outside 0 <= t < BURST."""
    inside = (t >= 0) & (t < BURST)
    tt = t[inside]
    s = np.sin(2 * np.pi * FREQS[:, None] * tt[None, :] + PHASES[:, None]).sum(axis=0)
    out = np.zeros_like(t)
    out[inside] = 0.05 * s * np.sin(np.pi * tt / BURST) ** 2
    return out


def excitation_at(t):
    """The repeated excitation at times t (s) of the playing card's clock."""
    out = np.zeros_like(t)
    for rep in range(2):
        for j in range(SEGMENTS):
            out += burst(t - (rep * HALF + j * SEGMENT) / FS)
    return out


def main():
    out_dir, ppms = sys.argv[1], [float(p) for p in sys.argv[2:]]
    excitation_at(np.arange(HALF) / FS).astype(np.float32).tofile(out_dir + "/excitation.f32")
    for i, ppm in enumerate(ppms):
        recorded = np.arange(2 * HALF) / (FS * (1.0 + ppm * 1e-6))
        excitation_at(recorded).astype(np.float32).tofile("%s/recording_%d.f32" % (out_dir, i))


if __name__ == "__main__":
    main()
