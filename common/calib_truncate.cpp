// Truncation: each response's onset found on its low-passed peak, and circular
// rotations that bring the onsets to onset_pos.
#include "common/calib_align.h"

#include "common/calib_internal.h"

#include <math.h>

#include <algorithm>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define MEZ_TRUNCATE_SSE2 1
#endif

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

// What the search keeps of one response: its peak index and magnitude.
struct peak_of {
    int32_t index;
    float level;
};

#ifdef MEZ_TRUNCATE_SSE2

// Responses searched at once: two vectors of four, whose filters run
// interleaved so that each one's recursion waits less.
const int kLanes = 8;

// One vector of four responses: the section's memory and the search so far.
struct lanes4 {
    __m128 x1, x2, y1, y2, best;
    __m128i index;
};

// One sample of four responses through the filter, exactly as
// ov_biquad_process takes it per sample: b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2,
// in that order, no fused operations. Returns the output.
inline __m128 filter(lanes4& l, __m128 x, const __m128* c)
{
    const __m128 y = _mm_sub_ps(
        _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(c[0], x), _mm_mul_ps(c[1], l.x1)), _mm_mul_ps(c[2], l.x2)),
                   _mm_mul_ps(c[3], l.y1)),
        _mm_mul_ps(c[4], l.y2));
    l.x2 = l.x1;
    l.x1 = x;
    l.y2 = l.y1;
    l.y1 = y;
    return y;
}

// The next sample i of four responses: filtered, then the first-maximum test
// (a larger magnitude only, as the scalar search).
inline void step(lanes4& l, __m128 x, const __m128* c, __m128i i, __m128 abs_mask)
{
    const __m128 a = _mm_and_ps(filter(l, x, c), abs_mask);
    const __m128 more = _mm_cmpgt_ps(a, l.best);
    l.best = _mm_or_ps(_mm_and_ps(more, a), _mm_andnot_ps(more, l.best));
    const __m128i m = _mm_castps_si128(more);
    l.index = _mm_or_si128(_mm_and_si128(m, i), _mm_andnot_si128(m, l.index));
}

// Sample i of the four responses x[0..3] as one vector.
inline __m128 sample(const float* const* x, int32_t i) { return _mm_set_ps(x[3][i], x[2][i], x[1][i], x[0][i]); }

// Samples i .. i + 3 of four responses as four vectors of one sample each.
inline void load4(const float* const* x, int32_t i, __m128* v)
{
    __m128 r0 = _mm_loadu_ps(x[0] + i), r1 = _mm_loadu_ps(x[1] + i);
    __m128 r2 = _mm_loadu_ps(x[2] + i), r3 = _mm_loadu_ps(x[3] + i);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    v[0] = r0;
    v[1] = r1;
    v[2] = r2;
    v[3] = r3;
}

// The peaks of up to eight responses of n samples (n >= 1): lanes past count
// repeat the last response and are dropped.
void find_peaks8(const ov_biquad& lp, float* const* responses, int count, int32_t n, peak_of* out)
{
    const float* x[kLanes];
    for (int k = 0; k < kLanes; ++k) x[k] = responses[k < count ? k : count - 1];
    const __m128 c[5] = {_mm_set1_ps(lp.b0), _mm_set1_ps(lp.b1), _mm_set1_ps(lp.b2), _mm_set1_ps(lp.a1),
                         _mm_set1_ps(lp.a2)};
    const __m128 abs_mask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    lanes4 l[2];
    for (lanes4& g : l) {
        g.x1 = g.x2 = g.y1 = g.y2 = _mm_setzero_ps();
        g.index = _mm_setzero_si128();
    }
    // Sample 0 starts the search, as the scalar search's first value.
    for (int g = 0; g < 2; ++g)
        l[g].best = _mm_and_ps(filter(l[g], sample(x + 4 * g, 0), c), abs_mask);
    int32_t i = 1;
    for (; i < n && (i & 3); ++i)
        for (int g = 0; g < 2; ++g) step(l[g], sample(x + 4 * g, i), c, _mm_set1_epi32(i), abs_mask);
    for (; i + 4 <= n; i += 4) {
        __m128 v0[4], v1[4];
        load4(x, i, v0);
        load4(x + 4, i, v1);
        for (int j = 0; j < 4; ++j) {
            const __m128i at = _mm_set1_epi32(i + j);
            step(l[0], v0[j], c, at, abs_mask);
            step(l[1], v1[j], c, at, abs_mask);
        }
    }
    for (; i < n; ++i)
        for (int g = 0; g < 2; ++g) step(l[g], sample(x + 4 * g, i), c, _mm_set1_epi32(i), abs_mask);
    float level[kLanes];
    int32_t index[kLanes];
    for (int g = 0; g < 2; ++g) {
        _mm_storeu_ps(level + 4 * g, l[g].best);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(index + 4 * g), l[g].index);
    }
    for (int k = 0; k < count; ++k) out[k] = {index[k], level[k]};
}

#endif

// The peaks of count responses of n samples: the index of the first sample of
// largest magnitude of each low-passed from rest, and that magnitude.
void find_peaks(const ov_biquad& lp, float* const* responses, int count, int32_t n, peak_of* out)
{
#ifdef MEZ_TRUNCATE_SSE2
    for (int k = 0; k < count; k += kLanes)
        find_peaks8(lp, responses + k, count - k < kLanes ? count - k : kLanes, n, out + k);
#else
    // In pieces with the filter's memory carried: the same samples as one run.
    float piece[256];
    for (int k = 0; k < count; ++k) {
        ov_biquad_state memory = {};
        for (int32_t at = 0; at < n; at += 256) {
            const int32_t len = n - at < 256 ? n - at : 256;
            ov_biquad_process(&lp, &memory, responses[k] + at, piece, len);
            if (at == 0) out[k] = {0, fabsf(piece[0])};
            for (int32_t i = 0; i < len; ++i)
                if (fabsf(piece[i]) > out[k].level) out[k] = {at + i, fabsf(piece[i])};
        }
    }
#endif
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
        peak_of peaks[MEZ_MAX_SPKS];
        if (count > 0) find_peaks(lowpass, responses, count, n, peaks);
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
    int32_t onset[MEZ_MAX_SPKS];
    float level[MEZ_MAX_SPKS];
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
        int32_t onset[MEZ_MAX_SPKS];
        float level[MEZ_MAX_SPKS];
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
