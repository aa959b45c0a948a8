// A measurement made in process for controller and page tests: the
// excitation, shaped by each loudspeaker's low-cut section as a run plays it,
// passes through a known room path (delay, gain, polarity, one bell) into the
// recording store, which the controller's own processing then turns into
// responses, delays and gains.
#pragma once

#include "roomwright/controller/MEZDelegate.h"

#include <cstdint>
#include <functional>
#include <vector>

struct SyntheticPath
{
    int delay = 0;         // samples, below the block's silence
    float gain = 1.0f;     // linear
    bool inverted = false;
    float bell_Hz = 0.0f;  // 0: no bell
    float bell_dB = 0.0f;
    float bell_Q = 1.0f;
    // A loudspeaker's low end: second-order high pass; 0 none. Also gives the
    // response the ringing after its peak that a real one has.
    float rolloff_Hz = 40.0f;
};

struct SyntheticRoom
{
    int speakers = 2;       // 1..16
    int positions = 1;      // 1..32
    uint64_t subs = 0;      // subwoofer loudspeakers (not loudspeaker 0)
    float fs = 48000.0f;
    float sweep_len_s = 0.5f;
    float sweep_pad_s = 0.25f;
    float low_cut_Hz[16] {}; // per loudspeaker, 0 none
    // The path of each position and loudspeaker; unset: 100 samples, gain 1.
    std::function<SyntheticPath(int position, int speaker)> path;
};

namespace synthetic
{
// Sets the applied and working settings from the room, records every path and
// processes the store (InlineTaskRunner or the real runner must be in place).
void makeMeasurement(MEZDelegate& delegate, const SyntheticRoom& room);

// The excitation as loudspeaker `speaker`'s low-cut section plays it.
std::vector<float> played(int speaker);

// What the microphone records of `in` (count samples) through the path.
void record(const float* in, int count, const SyntheticPath& path, float fs, float* out);

// The path's impulse response, count samples.
std::vector<float> impulseResponse(const SyntheticPath& path, float fs, int count);

// The path a room gives for a position and loudspeaker.
SyntheticPath pathOf(const SyntheticRoom& room, int position, int speaker);
} // namespace synthetic
