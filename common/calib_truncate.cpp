// Truncation: each response's onset found on its low-passed peak, and circular
// rotations that bring the onsets to onset_pos.
#include "common/calib_align.h"

#include "common/calib_internal.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Rotates x[n] left by k (negative k rotates right): new x[i] = old x[(i + k) mod n].
void rotate(float* x, int32_t n, int32_t k, float* work)
{
    k %= n;
    if (k < 0) k += n;
    if (k == 0) return;
    memcpy(work, x + k, (size_t)(n - k) * sizeof(float));
    memcpy(work + (n - k), x, (size_t)k * sizeof(float));
    memcpy(x, work, (size_t)n * sizeof(float));
}

struct onset_search {
    int32_t onset;  // Oc: earliest onset so far, N while none
    float level;    // Ec: magnitude of the peak that set it
};

}  // namespace

int mez_truncate_rirs(mez_state* state, int32_t mode, uint64_t spk_mask, int32_t group,
                      int32_t group_start, mez_measurement* meas)
{
    if (group >= 2 && group_start < 0) return MEZ_ERR_VALUE;
    const int32_t n = state->fft_buf.fft_size;
    float* filtered = (float*)malloc((size_t)n * sizeof(float));
    float* work = (float*)malloc((size_t)n * sizeof(float));
    if (!filtered || !work) {
        MEZ_REPORT_ALLOC_FAILURE();
        free(filtered);
        free(work);
        return MEZ_ERR_MEMORY;
    }

    ov_iir_tf tf;
    ov_iir_lpbutterworthf(&tf, 2, fminf(4000.0f, state->fs / 2.0f), state->fs);
    float c[5];
    ov_iir_tf_flattenf(c, &tf);
    ov_biquad lowpass;
    ov_biquad_set(&lowpass, c[0], c[1], c[2], c[3], c[4]);

    int32_t first = 0, last = state->num_mics;
    if (group >= 2) {
        first = group_start;
        last = group_start + group < last ? group_start + group : last;
    }
    const int32_t spks = state->num_spks;
    const int32_t pre = mez_nint(0.001f * state->fs);
    const int32_t max_shift = n - state->ir_len;
    auto shift_for = [&](int32_t onset) {
        const int32_t k = onset - state->onset_pos;
        return k < max_shift ? k : max_shift;
    };
    auto selected = [&](int32_t s) { return ((spk_mask >> s) & 1u) != 0; };

    onset_search common = {n, 0.0f};
    for (int32_t m = first; m < last; ++m) {
        if (mode == 1) common = {n, 0.0f};
        for (int32_t s = 0; s < spks; ++s) {
            if (!selected(s)) continue;
            float* response = meas->resp[m][s];
            ov_biquad_state rest = {};
            ov_iir_biquadf(&lowpass, &rest, response, filtered, n);
            int32_t peak = 0;
            float level = fabsf(filtered[0]);
            for (int32_t i = 1; i < n; ++i) {
                if (fabsf(filtered[i]) > level) {
                    level = fabsf(filtered[i]);
                    peak = i;
                }
            }
            meas->peak[m][s] = peak;
            const int32_t onset = peak - pre > 0 ? peak - pre : 0;
            if (onset < common.onset || level > 10.0f * common.level) common = {onset, level};
            if (mode == 2) rotate(response, n, shift_for(onset), work);
        }
        if (mode == 1) {
            for (int32_t s = 0; s < spks; ++s)
                if (selected(s)) rotate(meas->resp[m][s], n, shift_for(common.onset), work);
        }
    }
    if (mode == 0) {
        for (int32_t m = first; m < last; ++m)
            for (int32_t s = 0; s < spks; ++s)
                if (selected(s)) rotate(meas->resp[m][s], n, shift_for(common.onset), work);
    }
    free(filtered);
    free(work);
    return MEZ_OK;
}

int mez_truncate_rirs_grouped(mez_state* state, int32_t mode, int32_t num_masks,
                              const uint64_t* masks, int32_t group, mez_measurement* meas)
{
    if (group > 1) {
        for (int32_t start = 0; start < state->num_mics; start += group) {
            for (int32_t k = 0; k < num_masks; ++k) {
                const int status = mez_truncate_rirs(state, mode, masks[k], group, start, meas);
                if (status != MEZ_OK) return status;
            }
        }
        return MEZ_OK;
    }
    for (int32_t k = 0; k < num_masks; ++k) {
        const int status = mez_truncate_rirs(state, mode, masks[k], 0, 0, meas);
        if (status != MEZ_OK) return status;
    }
    return MEZ_OK;
}
