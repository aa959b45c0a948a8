/*
 * Scales and widens an interleaved block in place; applyChannelOffset needs room for n * (c + m)
 * samples in the buffer.
 */
#include "roomwright/audio/StreamOutput.h"

#include <algorithm>

void applyFade(FadeRamp& ramp, float* out, int channels, int n)
{
    float gain = ramp.gain.load(std::memory_order_acquire);
    float step = ramp.step.load(std::memory_order_acquire);
    // Below full level, or on the way down from it.
    for (int i = 0; i < n && (gain < 1.0f || step < 0.0f); ++i) {
        float* frame = out + (size_t)i * (size_t)channels;
        for (int c = 0; c < channels; ++c)
            frame[c] *= gain;
        const float next = std::min(1.0f, std::max(0.0f, gain + step));
        // Fails when another thread stored a different gain; the exchange then loads that value
        // into gain for the next frame.
        if (ramp.gain.compare_exchange_strong(gain, next, std::memory_order_acq_rel))
            gain = next;
        else
            step = ramp.step.load(std::memory_order_acquire);
    }
}

void applyChannelOffset(float* out, int c, int m, int n)
{
    // With c = m = 2, frame 0 moves to samples 2..3, where frame 1 still lies if it has not moved
    // first.
    for (int i = n - 1; i >= 0; --i) {
        float* dst = out + (size_t)i * (size_t)(c + m);
        const float* src = out + (size_t)i * (size_t)c;
        for (int k = c - 1; k >= 0; --k)
            dst[m + k] = src[k];
        for (int k = 0; k < m; ++k)
            dst[k] = 0.0f;
    }
}
