#!/usr/bin/python3
"""Independent answers for the measurement set-up and processing tests.

  butter F FS             b0 b1 b2 a1 a2 of scipy's second-order Butterworth high pass
  geomspace               the 60 points of numpy.geomspace(10, 20000, 60)
  convolve X H R          X (played) convolved with H (impulse response), cut to
                          the length of R (the recording); prints the largest
                          difference from R and R's peak. Files: raw float32.
  lags X STORE N          for each block of N samples of STORE, the lag in
                          samples at which its cross-correlation with X
                          (played) peaks. Files: raw float32.
"""
import sys

import numpy as np
from scipy import signal


def main(argv):
    mode = argv[1]
    if mode == "butter":
        b, a = signal.butter(2, float(argv[2]), "high", fs=float(argv[3]))
        print(" ".join("%.9g" % v for v in (b[0], b[1], b[2], a[1], a[2])))
    elif mode == "geomspace":
        print(" ".join("%.9g" % v for v in np.geomspace(10.0, 20000.0, 60)))
    elif mode == "convolve":
        x = np.fromfile(argv[2], dtype=np.float32).astype(np.float64)
        h = np.fromfile(argv[3], dtype=np.float32).astype(np.float64)
        r = np.fromfile(argv[4], dtype=np.float32).astype(np.float64)
        y = signal.fftconvolve(x, h)[: len(r)]
        print("%.9g %.9g" % (np.max(np.abs(y - r)), np.max(np.abs(r))))
    elif mode == "lags":
        x = np.fromfile(argv[2], dtype=np.float32).astype(np.float64)
        store = np.fromfile(argv[3], dtype=np.float32).astype(np.float64)
        n = int(argv[4])
        lags = []
        for r in store.reshape(-1, n):
            c = signal.correlate(r, x, mode="full", method="fft")
            lags.append(int(np.argmax(np.abs(c))) - (len(x) - 1))
        print(" ".join(str(v) for v in lags))
    else:
        sys.exit("unknown mode " + mode)


if __name__ == "__main__":
    main(sys.argv)
