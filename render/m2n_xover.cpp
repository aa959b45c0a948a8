/*
 * Designs a low pass and a high pass at each of three crossover frequencies and filters one band
 * per call out of the full input. The design must come before any band is run. Callers hold the
 * filter states, one record per channel, and each band has its own set in it.
 */
#include "render/m2n_xover.h"

#include <algorithm>

void m2n_xover_design(m2n_xover* xover, const float xover_hz[M2N_XOVER_BANDS - 1], float fs,
                      int linkwitz_riley)
{
    xover->linkwitz_riley = linkwitz_riley != 0;
    for (int k = 0; k < M2N_XOVER_BANDS - 1; ++k) {
        if (xover->linkwitz_riley) {
            ov_biquad_lplr2(&xover->low[k], xover_hz[k], fs);
            ov_biquad_hplr2(&xover->high[k], xover_hz[k], fs);
        } else {
            ov_biquad_lowpass(&xover->low[k], xover_hz[k], fs);
            ov_biquad_highpass(&xover->high[k], xover_hz[k], fs);
        }
    }
    if (xover->linkwitz_riley) {
        // Second-order Linkwitz-Riley low and high passes are 180 degrees apart and would cancel
        // at the crossover. Inverting high passes 0 and 2 gives bands 0 to 3 the signs +, -, +, -,
        // so each neighbouring pair adds up.
        for (int k : {0, 2}) {
            ov_biquad& h = xover->high[k];
            h.b0 = -h.b0;
            h.b1 = -h.b1;
            h.b2 = -h.b2;
        }
    }
}

// Runs count samples through section once or twice (states first, second).
static void passes(const ov_biquad* section, int times, ov_biquad_state* first,
                   ov_biquad_state* second, const float* in, float* out, int count)
{
    ov_biquad_process(section, first, in, out, count);
    // The second pass works in place and needs its own state.
    if (times > 1) ov_biquad_process(section, second, out, out, count);
}

void m2n_xover_band(const m2n_xover* xover, m2n_xover_state* state, int band, int band_count,
                    const float* in, float* out, int count)
{
    if (band_count <= 1) {
        if (out != in) std::copy(in, in + count, out);
        return;
    }
    const int times = xover->linkwitz_riley ? 1 : 2;
    ov_biquad_state* s = state->pass[band];
    const float* src = in;
    // Of four bands, band 1 runs low[1], then high[0] on that result; the last band skips the low
    // pass.
    if (band < band_count - 1) {
        passes(&xover->low[band], times, &s[0], &s[1], src, out, count);
        src = out;
    }
    if (band > 0) passes(&xover->high[band - 1], times, &s[2], &s[3], src, out, count);
}
