// Truncation: each response's onset found on its low-passed peak, and circular
// rotations that bring the onsets to onset_pos.
#include "common/calib_align.h"

#include "common/calib_internal.h"
#include "common/calib_peaks.h"

#include <math.h>

#include <algorithm>

namespace {

// The onset search's low pass: second-order Butterworth at 4 kHz (at most fs / 2).
ov_biquad onset_lowpass(const mez_state* state)
{
    ov_iir_tf tf;
    ov_iir_lpbutterworthf(&tf, 2, fminf(4000.0f, state->fs / 2.0f), state->fs);
    float c[5];
    ov_iir_tf_flattenf(c, &tf);
    ov_biquad lowpass;
    ov_biquad_set(&lowpass, c[0], c[1], c[2], c[3], c[4]);
    return lowpass;
}

// Rotates x[n] left by k (negative k rotates right), in place:
// new x[i] = old x[(i + k) mod n].
void rotate(float* x, int32_t n, int32_t k)
{
    k %= n;
    if (k < 0) k += n;
    if (k != 0) std::rotate(x, x + k, x + n);
}

// The shared set-up and rules of one truncation.
struct truncation {
    const mez_state* state;
    mez_measurement* meas;
    uint64_t mask;
    ov_biquad lowpass;
    int32_t n, pre, max_shift;

    truncation(const mez_state* s, mez_measurement* m, uint64_t spk_mask)
        : state(s), meas(m), mask(spk_mask), lowpass(onset_lowpass(s)), n(s->fft_buf.fft_size),
          pre(mez_nint(0.001f * s->fs)), max_shift(n - s->ir_len)
    {
    }
    bool selected(int32_t s) const { return ((mask >> s) & 1u) != 0; }
    int32_t shift_for(int32_t onset) const
    {
        const int32_t k = onset - state->onset_pos;
        return k < max_shift ? k : max_shift;
    }

    // Peaks of position m's selected loudspeakers into meas->peak; their
    // onsets (1 ms before) and levels into onset[] and level[], indexed by
    // loudspeaker. Returns how many were selected.
    int position_onsets(int32_t m, int32_t* onset, float* level) const
    {
        float* responses[MEZ_MAX_SPKS];
        int32_t which[MEZ_MAX_SPKS];
        int count = 0;
        for (int32_t s = 0; s < state->num_spks; ++s)
            if (selected(s)) {
                which[count] = s;
                responses[count++] = meas->resp[m][s];
            }
        mez_peak peaks[MEZ_MAX_SPKS];
        if (count > 0) mez_find_peaks(&lowpass, responses, count, n, peaks);
        for (int k = 0; k < count; ++k) {
            const int32_t s = which[k];
            meas->peak[m][s] = peaks[k].index;
            onset[s] = peaks[k].index - pre > 0 ? peaks[k].index - pre : 0;
            level[s] = peaks[k].level;
        }
        return count;
    }

    void rotate_position(int32_t m, int32_t onset) const
    {
        for (int32_t s = 0; s < state->num_spks; ++s)
            if (selected(s)) rotate(meas->resp[m][s], n, shift_for(onset));
    }
};

// Oc, the earliest onset so far (N while none), and Ec, the magnitude of the
// peak that set it; a later peak ten times stronger takes over.
struct onset_search {
    int32_t onset;
    float level;
    void take(int32_t o, float l)
    {
        if (o < onset || l > 10.0f * level) *this = {o, l};
    }
};

// Modes 0 and 1 on one position alike: one shift for its selected responses.
void truncate_position(const truncation& t, int32_t mode, int32_t m)
{
    int32_t onset[MEZ_MAX_SPKS] = {};
    float level[MEZ_MAX_SPKS] = {};
    t.position_onsets(m, onset, level);
    onset_search common = {t.n, 0.0f};
    for (int32_t s = 0; s < t.state->num_spks; ++s) {
        if (!t.selected(s)) continue;
        common.take(onset[s], level[s]);
        if (mode == 2) rotate(t.meas->resp[m][s], t.n, t.shift_for(onset[s]));
    }
    if (mode != 2) t.rotate_position(m, common.onset);
}

}  // namespace

int mez_truncate_position(const mez_state* state, int32_t mode, uint64_t spk_mask, int32_t mic,
                          mez_measurement* meas)
{
    if (mic < 0 || mic >= state->num_mics) return MEZ_ERR_VALUE;
    truncate_position(truncation(state, meas, spk_mask), mode, mic);
    return MEZ_OK;
}

int mez_truncate_rirs(mez_state* state, int32_t mode, uint64_t spk_mask, int32_t group,
                      int32_t group_start, mez_measurement* meas)
{
    if (group >= 2 && group_start < 0) return MEZ_ERR_VALUE;
    int32_t first = 0, last = state->num_mics;
    if (group >= 2) {
        first = group_start;
        last = group_start + group < last ? group_start + group : last;
    }
    const truncation t(state, meas, spk_mask);
    if (mode != 0) {
        for (int32_t m = first; m < last; ++m) truncate_position(t, mode, m);
        return MEZ_OK;
    }
    onset_search common = {t.n, 0.0f};
    for (int32_t m = first; m < last; ++m) {
        int32_t onset[MEZ_MAX_SPKS] = {};
        float level[MEZ_MAX_SPKS] = {};
        t.position_onsets(m, onset, level);
        for (int32_t s = 0; s < state->num_spks; ++s)
            if (t.selected(s)) common.take(onset[s], level[s]);
    }
    for (int32_t m = first; m < last; ++m) t.rotate_position(m, common.onset);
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
