#!/usr/bin/python3
"""Offline twin of the simulated room (sim_room.h), without its noise.

usage: sim_room_model.py DESCRIPTION FEEDS CHANNELS MICS_OUT
  DESCRIPTION  the text of SimRoom::describe()
  FEEDS        float32 raw, interleaved, CHANNELS per frame: the signal on the
               room's input ports (what the sound card played), from time 0
  MICS_OUT     written: float32 raw, interleaved, one column per output port
               (port k carries microphone k + mic_offset)
"""
import sys

import numpy as np
from scipy.signal import lfilter


def device_stage(x, stage):
    """The simulated device's processing of one output: six sections, the
    gain (its sign the polarity) and the delay."""
    delay, gain, coefficients = int(stage[0]), stage[1], stage[2:]
    for k in range(6):
        b0, b1, b2, a1, a2 = coefficients[5 * k: 5 * k + 5]
        x = lfilter([b0, b1, b2], [1.0, a1, a2], x)
    return np.concatenate([np.zeros(delay), gain * x])[: len(x)]


def main():
    desc, feeds_path, channels, out_path = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    room = {"paths": [], "stages": {}}
    with open(desc) as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            if words[0] == "path":
                room["paths"].append([float(w) for w in words[1:]])
            elif words[0] == "stage":
                room["stages"][int(words[1])] = [float(w) for w in words[2:]]
            else:
                room[words[0]] = float(words[1])
    speakers, mics = int(room["speakers"]), int(room["mics"])
    live, mono = int(room["live"]), int(room["mono_feed"])

    feeds = np.fromfile(feeds_path, dtype=np.float32).astype(np.float64).reshape(-1, channels)
    frames = feeds.shape[0]
    out = np.zeros((frames, mics))
    for s, m, delay, gain, b0, b1, b2, a1, a2 in room["paths"]:
        s, m, delay = int(s), int(m), int(delay)
        if live >= 0 and s != live:
            continue
        x = feeds[:, 0 if mono else s]
        if s in room["stages"]:
            x = device_stage(x, room["stages"][s])
        delayed = np.concatenate([np.zeros(delay), x])[:frames]
        out[:, m] += gain * lfilter([b0, b1, b2], [1.0, a1, a2], delayed)
    # Output port k carries microphone k + offset.
    offset = int(room.get("mic_offset", 0))
    ports = np.zeros_like(out)
    for k in range(mics):
        if 0 <= k + offset < mics:
            ports[:, k] = out[:, k + offset]
    ports.astype(np.float32).tofile(out_path)


if __name__ == "__main__":
    main()
