// Internal to the calibration library: the truncation's peak search, many
// responses at a time as the lanes of vectors (AVX where the processor has
// it, else SSE2), with exactly the arithmetic of the scalar search.
#pragma once

#include "common/ov_biquad.h"

#include <stdint.h>

struct mez_peak {
    int32_t index;  // first sample of largest magnitude
    float level;    // that magnitude
};

// The peak of each of count responses of n samples (n >= 1) low-passed from
// rest by lowpass (as ov_biquad_process filters: b0 x + b1 x1 + b2 x2 - a1 y1
// - a2 y2 per sample, in that order): the first sample whose magnitude no
// later one exceeds, as a scan that takes a larger magnitude only. Allocates
// nothing.
void mez_find_peaks(const ov_biquad* lowpass, float* const* responses, int count, int32_t n, mez_peak* out);
