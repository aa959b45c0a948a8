// The fractional-octave band table and the reset of the real-time memories.
#include "common/calib_context.h"

#include "common/calib_internal.h"

#include <math.h>
#include <string.h>

namespace {

// Walks the bins of fft_ir from 1 and appends each bin in f_min..f_max, then
// jumps to max(l + 1, nint(l r)). Returns the band count, or MEZ_MAX_BANDS + 1
// as soon as the table would overflow.
int32_t walk_bands(float* freq, int32_t bins, float step, float r, float f_min, float f_max)
{
    int32_t count = 0;
    int32_t l = 1;
    while (l < bins) {
        const float f = (float)l * step;
        if (f < f_min || f > f_max) {
            ++l;
            continue;
        }
        if (count == MEZ_MAX_BANDS) return MEZ_MAX_BANDS + 1;
        freq[count++] = f;
        const float next = roundf((float)l * r);
        if (!(next < (float)bins)) break;  // also stops an infinite ratio
        l = (int32_t)next > l + 1 ? (int32_t)next : l + 1;
    }
    return count;
}

int32_t build_table(float* freq, const mez_state* state, float* spacing, float f_min, float f_max)
{
    const float step = state->fs / (float)state->ir_bins * 0.5f;
    for (;;) {
        const float r = powf(2.0f, 0.5f / *spacing);
        const int32_t count = walk_bands(freq, state->ir_bins, step, r, f_min, f_max);
        if (count <= MEZ_MAX_BANDS) return count;
        *spacing *= 0.9f;
    }
}

}  // namespace

int mez_updateoctavesmoothing(mez_state* state, float width, float spacing, float f_min,
                              float f_max)
{
    if (!(spacing > 0.0f) || !isfinite(spacing)) return MEZ_ERR_VALUE;
    state->num_bands = build_table(state->band_freq, state, &spacing, f_min, f_max);
    state->smooth_width = width;
    state->num_bands2 = build_table(state->band_freq2, state, &spacing, f_min, f_max);
    state->smooth_width2 = width;
    return MEZ_OK;
}

void mez_reset_audio_state(mez_state* state, mez_measurement* meas)
{
    (void)state;
    memset(&meas->audio, 0, sizeof meas->audio);
    meas->audio.burst_restart = 1;
}
