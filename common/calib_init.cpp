// Initialisation and release of a calibration context and its response store.
#include "common/calib_init.h"

#include "common/calib_internal.h"
#include "common/calib_sweep.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace {

const int32_t kMaxBufLen = 1 << 26;  // keeps the transform size within int range

// These are the rates abc_weighting has rows for. A rate added here without a row there would pass
// validation and then fail in calibration.
bool valid_rate(float fs) { return fs == 44100.0f || fs == 48000.0f || fs == 96000.0f; }

// A curve is usable when its frequencies never fall; equal neighbours are
// allowed and skipped by the interpolation. Returns the first bad point or -1.
int32_t bad_miccal_point(const mez_params* p)
{
    for (int32_t k = 0; k < p->miccal_count; ++k) {
        if (!isfinite(p->miccal_freq[k]) || !isfinite(p->miccal_db[k])) return k;
        // Only a falling frequency is rejected: 100, 200, 150 returns 2, while 100, 200, 200
        // passes.
        if (k > 0 && p->miccal_freq[k] < p->miccal_freq[k - 1]) return k;
    }
    return -1;
}

bool has_miccal(const mez_params* p)
{
    // A negative count still counts as a curve here, so that validate can reject it rather than
    // have it silently ignored.
    return p->miccal_freq && p->miccal_db && p->miccal_count != 0;
}

// The order of the checks matters: the rate and the buffer length are proven good before
// mez_sweep_band divides one by the other. The first failing check decides the status.
int validate(const mez_params* p)
{
    if (!valid_rate(p->fs)) {
        fprintf(stderr, "Error: Invalid sampling frequency %.1f\n", p->fs);
        return MEZ_ERR_VALUE;
    }
    if (p->num_mics < 1 || p->num_mics > MEZ_MAX_MICS) {
        fprintf(stderr, "Error: Invalid number of mic %d\n", p->num_mics);
        return MEZ_ERR_MIC_COUNT;
    }
    if (p->num_spks < 1 || p->num_spks > MEZ_MAX_SPKS) {
        fprintf(stderr, "Error: Invalid number of spk %d\n", p->num_spks);
        return MEZ_ERR_SPK_COUNT;
    }
    // Loudspeaker 0 supplies the reference response in calibration, so it cannot be an LFE
    // channel.
    if (p->lfe_mask & 1u) {
        fprintf(stderr, "Error: Invalid lfe channel index %d\n", 0);
        return MEZ_ERR_VALUE;
    }
    if (p->num_eqs < 1 || p->num_eqs > MEZ_MAX_EQS) {
        fprintf(stderr, "Error: Invalid number of EQ %d\n", p->num_eqs);
        return MEZ_ERR_EQ_COUNT;
    }
    if (p->buf_len < 1 || p->buf_len > kMaxBufLen || p->wait_len < 0 ||
        p->wait_len > p->buf_len) {
        fprintf(stderr, "Error: Invalid buffer size %d, silence %d\n", p->buf_len, p->wait_len);
        return MEZ_ERR_BUFFER_SIZE;
    }
    float f1, f2;
    mez_sweep_band(p->fs, p->buf_len, p->f_start, p->f_end, &f1, &f2);
    // The band is tested after clamping. At 48000 Hz an end of 30000 Hz becomes 24000 Hz, so a
    // start of 24000 Hz leaves no band and is refused.
    if (!(f2 > f1)) {
        fprintf(stderr, "Error: Invalid sweep range %.1f to %.1f Hz\n", p->f_start, p->f_end);
        return MEZ_ERR_VALUE;
    }
    // Written as a negated comparison so that NaN is refused along with zero and negative values;
    // isfinite then catches infinity.
    if (!(p->smooth_spacing > 0.0f) || !isfinite(p->smooth_spacing)) {
        fprintf(stderr, "Error: Invalid band spacing %.3f\n", p->smooth_spacing);
        return MEZ_ERR_VALUE;
    }
    if (has_miccal(p)) {
        // A negative count is reported as point 0, because the search would run no steps and find
        // nothing wrong.
        const int32_t bad = p->miccal_count < 0 ? 0 : bad_miccal_point(p);
        if (bad >= 0) {
            fprintf(stderr, "Error: Invalid microphone calibration point %d\n", bad);
            return MEZ_ERR_VALUE;
        }
    }
    return MEZ_OK;
}

// Onset position and calibration windows from the harmonic offsets.
void set_windows(mez_state* s, mez_measurement* meas)
{
    // harm_pos must already be filled by mez_sweep, since all the windows follow from its last
    // entry.
    for (int k = 0; k < MEZ_NUM_HARMONICS; ++k)
        meas->harm_ms[k] = (float)meas->harm_pos[k] * 1000.0f / s->fs;
    const float t7 = meas->harm_ms[MEZ_NUM_HARMONICS - 1];
    // The onset lies 120 ms after the last harmonic offset, and both windows open 10 ms before it.
    // At 48000 Hz with an offset of 100 ms, the onset is sample 10560 and the windows start at
    // 10080, with 3840 samples for the level and 1920 for the delay.
    s->onset_pos = mez_nint((t7 + 120.0f) / 1000.0f * s->fs);
    s->level_win_start = s->onset_pos + mez_nint(-0.01f * s->fs);
    s->delay_win_start = s->level_win_start;
    s->level_win_len = mez_nint(0.08f * s->fs);
    s->delay_win_len = mez_nint(0.04f * s->fs);
}

int make_fft(ov_fft* fft, int32_t n)
{
    const ov_fft_config config = {0, n, 0};
    const int status = ov_fft_alloc(fft, &config);
    if (status != 0) return status;
    // After a failed init the allocation stays in fft, and mez_free releases it with the rest of
    // the context.
    if (ov_fft_init(fft, &config, 0) != 0) return MEZ_ERR_BUFFER_SIZE;
    return MEZ_OK;
}

float* alloc_zeroed(int32_t n)
{
    float* p = (float*)calloc((size_t)n, sizeof(float));
    if (!p) MEZ_REPORT_ALLOC_FAILURE();
    return p;
}

// Level of the curve at u Hz: the end levels outside it, else a straight line
// between the points that bracket u. Points of equal frequency are a step:
// the last of them starts the next interval, so no interval has zero width.
float miccal_level(const mez_params* p, float u)
{
    const float* f = p->miccal_freq;
    const float* d = p->miccal_db;
    const int32_t last = p->miccal_count - 1;
    // The two end tests also settle a curve of a single point, so at least two points remain for
    // the search below.
    if (f[0] >= u) return d[0];
    if (u >= f[last]) return d[last];
    // Advances to the last point not above u. For points at 100, 1000, 1000 and 5000 Hz and u =
    // 1000, lo ends at 2, so the level is that of the second 1000 Hz point.
    int32_t lo = 0;
    while (lo + 1 < last && f[lo + 1] <= u) ++lo;
    const int32_t hi = lo + 1;
    // Here f[lo] <= u < f[hi], so the divisor is positive. Halfway between 0 dB and 6 dB gives 3
    // dB.
    const float t = (u - f[lo]) / (f[hi] - f[lo]);
    return d[lo] + t * (d[hi] - d[lo]);
}

// The neutral processing model: every slot off, no crossover, no gain, delay,
// polarity or attenuation, no subsonic filter, global gain 1.
void reset_settings(mez_state* s)
{
    const mez_eq_cell off = {0, 1000.0f, 0.0f, 1.0f};
    const mez_xover none = {0, 2, 1000.0f, 0, 0, 0, 0};
    // Only channels and slots in use are set; the others keep the zeros that mez_init wrote
    // before.
    for (int32_t ch = 0; ch < s->num_spks; ++ch) {
        for (int32_t slot = 0; slot < s->num_eqs; ++slot) s->eq[ch][slot] = off;
        s->xover[ch] = none;
        s->spk_gain_db[ch] = 0.0f;
        s->spk_delay_ms[ch] = 0.0f;
        s->spk_polarity[ch] = 0;
        s->spk_atten_db[ch] = 0.0f;
    }
    // Below the 20 Hz from which mez_freqplotspkeq applies the subsonic filter, so the filter is
    // off.
    s->hp_freq = 0.0f;
    s->global_gain = 1.0f;
}

// Samples of the analysed response; 0 when the length is no number or too
// large to count.
int32_t ir_length(const mez_params* p)
{
    const float samples = p->ir_ms / 1000.0f * p->fs;
    // Under half a sample would round to 0, and NaN fails the first comparison. The upper bound is
    // tested before rounding, as the conversion to int32_t would overflow. 500 ms at 48000 Hz
    // gives 24000.
    return samples >= 0.5f && samples < (float)INT32_MAX ? mez_nint(samples) : 0;
}

// What follows from valid params: the counts, the analysed length, the onset
// and the calibration windows, which must lie inside the response.
int derive_settings(mez_state* state, mez_measurement* meas, const mez_params* params)
{
    state->fs = params->fs;
    state->num_mics = params->num_mics;
    state->num_spks = params->num_spks;
    state->lfe_mask = params->lfe_mask;
    state->num_eqs = params->num_eqs;
    state->buf_len = params->buf_len;
    state->ir_len = ir_length(params);
    // Also catches the 0 that ir_length returns for an unusable length.
    if (state->ir_len > state->buf_len || state->ir_len < 1) return MEZ_ERR_VALUE;
    const int32_t n = mez_next_pow2(state->buf_len);
    // Called without an output buffer, just for the harmonic offsets that set_windows reads next.
    mez_sweep(nullptr, params->buf_len, meas->harm_pos, params->wait_len, params->fs,
              params->f_start, params->f_end);
    set_windows(state, meas);
    // Both windows start at the same sample, so the longer one decides the end. The limit is n
    // rather than buf_len, because the response buffers are allocated with the padded length.
    const int32_t windows_end = state->level_win_start +
        (state->level_win_len > state->delay_win_len ? state->level_win_len : state->delay_win_len);
    if (state->level_win_start < 0 || windows_end > n) {
        fprintf(stderr, "Error: Invalid buffer size %d, the calibration windows need %d samples\n",
                state->buf_len, windows_end);
        return MEZ_ERR_BUFFER_SIZE;
    }
    return MEZ_OK;
}

}  // namespace

int mez_check_params(const mez_params* params)
{
    const int status = validate(params);
    if (status != MEZ_OK) return status;
    // Scratch records: the caller's context stays as it is.
    mez_state* state = (mez_state*)calloc(1, sizeof(mez_state));
    mez_measurement* meas = (mez_measurement*)calloc(1, sizeof(mez_measurement));
    // Either allocation may have failed; free accepts null, so both are released the same way.
    const int derived = state && meas ? derive_settings(state, meas, params) : MEZ_ERR_MEMORY;
    free(state);
    free(meas);
    return derived;
}

int mez_init(mez_state* state, mez_measurement* meas, const mez_params* params)
{
    int status = validate(params);
    if (status != MEZ_OK) return status;

    // Clearing first makes all pointers null, so mez_free can clean up after a failure at any
    // later step. It also drops old pointers without freeing them, so a context in use must go
    // through mez_free before it is initialised again.
    memset(state, 0, sizeof *state);
    memset(meas, 0, sizeof *meas);
    if ((status = derive_settings(state, meas, params)) != MEZ_OK) return status;
    const int32_t n = mez_next_pow2(state->buf_len);

    if ((status = make_fft(&state->fft_buf, n)) != MEZ_OK) return status;
    // Excitation, inverse and responses all have the length of fft_buf's transform.
    if (!(meas->excitation = alloc_zeroed(n))) return MEZ_ERR_MEMORY;
    if (!(meas->inverse = alloc_zeroed(n))) return MEZ_ERR_MEMORY;
    for (int32_t m = 0; m < state->num_mics; ++m) {
        for (int32_t s = 0; s < state->num_spks; ++s)
            if (!(meas->resp[m][s] = alloc_zeroed(n))) return MEZ_ERR_MEMORY;
        if (!(meas->bass_a[m] = alloc_zeroed(state->ir_len))) return MEZ_ERR_MEMORY;
        if (!(meas->bass_b[m] = alloc_zeroed(state->ir_len))) return MEZ_ERR_MEMORY;
    }

    const int32_t n_ir = mez_next_pow2(state->ir_len);
    if ((status = make_fft(&state->fft_ir, n_ir)) != MEZ_OK) return status;
    // A real transform of n_ir samples has n_ir / 2 + 1 bins from 0 to fs / 2: 24000 samples are
    // padded to 32768 and give 16385 bins.
    state->ir_bins = n_ir / 2 + 1;
    mez_updateoctavesmoothing(state, params->smooth_width, params->smooth_spacing, 20.0f,
                              24000.0f);

    if (has_miccal(params)) {
        // Without a curve the pointer stays null from the memset above.
        if (!(state->miccal_inv = alloc_zeroed(n / 2 + 1))) return MEZ_ERR_MEMORY;
        for (int32_t j = 0; j <= n / 2; ++j) {
            const float level = miccal_level(params, (float)j * params->fs / (float)n);
            // The sign is reversed to undo the microphone: where the curve reads +6 dB the factor
            // is about 0.5.
            state->miccal_inv[j] = powf(10.0f, -level / 20.0f);
        }
    }

    reset_settings(state);
    // The whole store is marked, not just the pairs in use. Calibration cannot produce either
    // value: delays are differences of window positions, and gains are clamped.
    for (int32_t m = 0; m < MEZ_MAX_MICS; ++m) {
        for (int32_t s = 0; s < MEZ_MAX_SPKS; ++s) {
            meas->delay[m][s] = INT32_MIN;
            meas->gain[m][s] = NAN;
        }
    }
    meas->calibrated = 0;
    meas->ref_gain = 1.0f;
    meas->min_delay = 0;
    mez_reset_audio_state(state, meas);

    if (params->excitation) {
        // The caller must supply buf_len samples. The rest of the buffer, up to the power of two,
        // stays zero from the allocation.
        memcpy(meas->excitation, params->excitation, (size_t)params->buf_len * sizeof(float));
        mez_sweep(nullptr, params->buf_len, meas->harm_pos, params->wait_len, params->fs,
                  params->f_start, params->f_end);
    } else {
        mez_sweep(meas->excitation, params->buf_len, meas->harm_pos, params->wait_len,
                  params->fs, params->f_start, params->f_end);
    }
    // mez_sweep has just written harm_pos again, so the windows are taken from it once more.
    set_windows(state, meas);
    // Must come last, as the inverse is computed from the finished excitation.
    return mez_inverse_spectrum(meas->inverse, meas->excitation, nullptr, &state->fft_buf);
}

void mez_free(mez_state* state, mez_measurement* meas)
{
    ov_fft_free(&state->fft_buf);
    ov_fft_free(&state->fft_ir);
    free(state->miccal_inv);
    state->miccal_inv = nullptr;
    free(meas->excitation);
    free(meas->inverse);
    meas->excitation = nullptr;
    meas->inverse = nullptr;
    // Runs over the full array bounds, not the counts, so a context whose setup stopped halfway is
    // released too. Null entries are harmless to free, and nulling each pointer makes a second
    // call do nothing.
    for (int32_t m = 0; m < MEZ_MAX_MICS; ++m) {
        for (int32_t s = 0; s < MEZ_MAX_SPKS; ++s) {
            free(meas->resp[m][s]);
            meas->resp[m][s] = nullptr;
        }
        free(meas->bass_a[m]);
        free(meas->bass_b[m]);
        meas->bass_a[m] = nullptr;
        meas->bass_b[m] = nullptr;
    }
}
