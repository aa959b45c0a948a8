// Band split of the upmix renderer's clarity and band stages: up to four bands
// from three crossover frequencies. Band 0 lies below the first crossover,
// band i between crossovers i - 1 and i, the last band above the last one.
// Each crossover is a pair of second-order Butterworth sections, or one
// second-order Linkwitz-Riley section (then the high passes of crossovers 0
// and 2 are inverted so that the bands add up in phase).
// No allocation; caller-owned records.
#pragma once

#include "common/ov_biquad.h"

#define M2N_XOVER_BANDS 4

struct m2n_xover {
    ov_biquad low[M2N_XOVER_BANDS - 1];   // low pass of each crossover
    ov_biquad high[M2N_XOVER_BANDS - 1];  // high pass of each crossover
    int linkwitz_riley;                   // 1: one Linkwitz-Riley section per pass
};

// Filter memory of one channel: per band two low-pass and two high-pass passes.
struct m2n_xover_state {
    ov_biquad_state pass[M2N_XOVER_BANDS][4];
};

// Designs the three crossovers at xover_hz (Hz) for sample rate fs.
void m2n_xover_design(m2n_xover* xover, const float xover_hz[M2N_XOVER_BANDS - 1], float fs,
                      int linkwitz_riley);

// Band `band` (0 .. band_count - 1) of count samples of in into out (out must
// not be in unless band_count is 1). Real-time safe.
void m2n_xover_band(const m2n_xover* xover, m2n_xover_state* state, int band, int band_count,
                    const float* in, float* out, int count);
