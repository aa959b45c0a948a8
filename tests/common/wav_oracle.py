#!/usr/bin/env python3
"""Reads WAV files with scipy.io.wavfile (and with the standard wave module
when a file is plain PCM, which is all that module reads), checks that both
agree, and writes the samples as raw little-endian float32 at +-1.0 full scale.

usage: wav_oracle.py <in.wav> <out.f32> [<in.wav> <out.f32> ...]
prints one line per file: <rate> <channels> <frames> <wave: yes|no>
"""
import sys
import wave

import numpy as np
from scipy.io import wavfile


def to_float(data):
    if data.dtype == np.uint8:
        return (data.astype(np.float64) - 128.0) / 128.0
    if data.dtype == np.int16:
        return data / 32768.0
    if data.dtype == np.int32:  # 24-bit data arrive left-justified
        return data / 2147483648.0
    return data.astype(np.float64)


def convert(path, out):
    rate, data = wavfile.read(path)
    if data.ndim == 1:
        data = data[:, None]
    checked = "no"
    try:
        w = wave.open(path, "rb")
    except wave.Error:
        w = None
    if w is not None:
        width = w.getsampwidth()
        raw = w.readframes(w.getnframes())
        w.close()
        dtype = {1: np.uint8, 2: "<i2", 4: "<i4"}.get(width)
        if dtype is not None:
            plain = np.frombuffer(raw, dtype=dtype).reshape(-1, w.getnchannels())
            if w.getframerate() != rate or not np.array_equal(plain, data):
                raise SystemExit(path + ": wave and scipy disagree")
            checked = "yes"
    to_float(data).astype("<f4").tofile(out)
    print(rate, data.shape[1], data.shape[0], checked)


def main():
    args = sys.argv[1:]
    for i in range(0, len(args) - 1, 2):
        convert(args[i], args[i + 1])
    return 0


if __name__ == "__main__":
    sys.exit(main())
