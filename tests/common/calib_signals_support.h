// Driving the test-signal generators as the generator audio callback does:
// blocks of the controller's signal block, collected into one signal.
#pragma once

#include "common/calib_signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// Sets the primary context's rate and clears the generator memories.
inline void reset_generators(float fs)
{
    mezState.fs = fs;
    mez_reset_audio_state(&mezState, &mezMeasurement);
}

// n samples of a generator (mez_noise_generator or mez_pulse_generator) in blocks of `block`.
template <typename Generator>
std::vector<float> generate(Generator gen, float freq, float time_ms, float width, int type, int n, int block = 512)
{
    std::vector<float> out;
    out.reserve(n);
    while ((int)out.size() < n) {
        const int count = std::min(block, n - (int)out.size());
        EXPECT_EQ(gen(freq, time_ms, width, type, count), 0);
        out.insert(out.end(), noiseBlock, noiseBlock + count);
    }
    return out;
}

inline double rms(const std::vector<float>& x, size_t from = 0, size_t to = 0)
{
    if (to == 0) to = x.size();
    double s = 0;
    for (size_t i = from; i < to; ++i) s += (double)x[i] * x[i];
    return std::sqrt(s / (double)(to - from));
}
