"""Level in dB of biquad sections, each at one frequency, by scipy's freqz.

Arguments, eight per section: sample rate, frequency, then the two lines of
the section as the controller formats them: 1, a1, a2, b0, b1, b2. Prints
one level per section.
"""
import sys

import numpy as np
from scipy.signal import freqz

values = [float(v.strip(',')) for v in sys.argv[1:]]
for i in range(0, len(values) - 7, 8):
    fs, f, one, a1, a2, b0, b1, b2 = values[i:i + 8]
    _, h = freqz([b0, b1, b2], [one, a1, a2], worN=[f], fs=fs)
    print('%.6f' % (20.0 * np.log10(abs(h[0]))))
