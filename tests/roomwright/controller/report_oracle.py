"""Second reader of the text report: the coefficient part, by scipy's freqz.

Arguments: the report file, then frequencies in Hz. For every loudspeaker of
the "Biquad Coefficients 48000 Hz" part prints one line: its name, its cell
count, then the level in dB of all its sections together at each frequency.
A section is the two lines "1.0, a1, a2" and "b0, b1, b2" (y = b x - a y).
"""
import sys

import numpy as np
from scipy.signal import freqz

RATE = 48000.0
RULE = '=' * 50
EDGE = '=' * 13


def loudspeakers(lines):
    """Yields (name, count, sections) of the coefficient part."""
    start = lines.index('         Biquad Coefficients 48000 Hz')
    assert lines[start - 1] == RULE and lines[start + 1] == RULE and lines[start + 2] == ''
    i = start + 3
    while i < len(lines) and lines[i].startswith(EDGE + ' '):
        assert lines[i].endswith(' ' + EDGE), lines[i]
        name = lines[i][len(EDGE) + 1:-len(EDGE) - 1]
        i += 1
        sections = []
        if lines[i] == 'No Equalizers':
            count = 0
            i += 1
        else:
            count = int(lines[i].split(' ')[0])
            assert lines[i] == '%d Equalizers:' % count, lines[i]
            i += 1
            for _ in range(count):
                a = [float(v) for v in lines[i].strip().split(',')]
                b = [float(v) for v in lines[i + 1].strip().split(',')]
                assert lines[i].startswith('    ') and lines[i + 1].startswith('    ')
                assert lines[i + 2] == ''
                assert a[0] == 1.0
                sections.append((b, a))
                i += 3
        assert lines[i] == '', 'an empty line ends a loudspeaker'
        i += 1
        yield name, count, sections
    assert i == len(lines), 'nothing after the last loudspeaker'


def main():
    with open(sys.argv[1], encoding='utf-8') as f:
        text = f.read()
    assert text.endswith('\n')
    lines = text[:-1].split('\n')
    freqs = [float(v) for v in sys.argv[2:]]
    for name, count, sections in loudspeakers(lines):
        level = np.zeros(len(freqs))
        for b, a in sections:
            _, h = freqz(b, a, worN=freqs, fs=RATE)
            level += 20.0 * np.log10(np.abs(h))
        print(name, count, ' '.join('%.6f' % v for v in level))


main()
