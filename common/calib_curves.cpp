// Response curves: processed and gated sums of stored responses, their
// smoothed spectra, the bass signals, and averaging.
#include "common/calib_curves.h"

#include "common/calib_internal.h"
#include "common/calib_model.h"
#include "common/calib_sweep.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace {

const int32_t kRunIn = 2000;  // samples of filter run-in before the window

bool has_bit(uint64_t mask, int32_t i) { return i >= 0 && i < 64 && ((mask >> i) & 1u); }

// Indices below limit whose bits are set, ascending; returns the count.
int32_t list_bits(uint64_t mask, int32_t limit, int32_t* list)
{
    int32_t n = 0;
    for (int32_t i = 0; i < limit && i < 64; ++i)
        if ((mask >> i) & 1u) list[n++] = i;
    return n;
}

void run_section(const ov_biquad* section, float* x, int32_t n)
{
    ov_biquad_state rest = {0.0f, 0.0f, 0.0f, 0.0f};
    ov_iir_biquadf(section, &rest, x, x, n);
}

void run_filter(const ov_iir_filter* filter, const float* in, float* out, int32_t n)
{
    ov_iir_state rest;
    memset(&rest, 0, sizeof rest);
    ov_iir_filterNf(filter, &rest, in, out, n);
}

void run_cell(const mez_state* state, const mez_eq_cell* cell, float* x, int32_t n)
{
    ov_biquad section;
    mez_eq_section(&section, cell, state->fs, cell->type);
    run_section(&section, x, n);
}

// The extra filter of a time curve: second-order Butterworth low pass (1),
// high pass (2) or band pass of Q = 1 / bw (other types).
void extra_filter(ov_biquad* s, float type, float freq, float bw, float fs)
{
    if (type != 1.0f && type != 2.0f) {
        ov_iir_bandpassf(s, freq, 0.0f, 1.0f / bw, fs);
        return;
    }
    // Held below half the rate: at fs / 2 the rounded tangent puts a pole outside the unit circle.
    const double k = tan(M_PI * (double)ov_biquad_limit_freq(freq, fs) / (double)fs);
    const double c = 1.0 / (1.0 + M_SQRT2 * k + k * k);
    const double a1 = 2.0 * c * (k * k - 1.0), a2 = c * (1.0 - M_SQRT2 * k + k * k);
    if (type == 1.0f)
        ov_biquad_set(s, (float)(c * k * k), (float)(2.0 * c * k * k), (float)(c * k * k), (float)a1,
                      (float)a2);
    else
        ov_biquad_set(s, (float)c, (float)(-2.0 * c), (float)c, (float)a1, (float)a2);
}

// Work buffers of one mez_plot call, in one allocation.
struct plot_work {
    float* block;
    float* copy;     // N
    float* channel;  // ir_len
    float* sum;      // ir_len
    float* bass;     // ir_len
    float* power;    // ir_bins
    float* bands;    // num_bands per listed position
};

bool alloc_work(plot_work* w, int32_t n, int32_t ir_len, int32_t bins, int32_t bands,
                int32_t positions)
{
    const size_t total = (size_t)n + 3u * (size_t)ir_len + (size_t)bins +
                         (size_t)bands * (size_t)positions;
    w->block = (float*)calloc(total, sizeof(float));
    if (!w->block) {
        MEZ_REPORT_ALLOC_FAILURE();
        return false;
    }
    w->copy = w->block;
    w->channel = w->copy + n;
    w->sum = w->channel + ir_len;
    w->bass = w->sum + ir_len;
    w->power = w->bass + ir_len;
    w->bands = w->power + bins;
    return true;
}

// One loudspeaker's processed, windowed and gated channel of position m;
// returns 0 or the crossover's status. *once tracks MEZ_PLOT_BASS_ONCE.
int plot_channel(const mez_state* st, const mez_measurement* meas, const plot_work* w, int32_t flags,
                 int32_t m, int32_t s, uint64_t lfe_set, int32_t ref_spk, int32_t w0, int32_t gate,
                 int32_t mode, const ov_biquad* extra, int32_t* once)
{
    const int32_t n = st->fft_buf.fft_size, ir_len = st->ir_len, num_eqs = st->num_eqs;
    const float fs = st->fs;
    const mez_xover* xover = &st->xover[s];

    int32_t shift = w0 >= 1 ? -w0 : 0;
    float factor = powf(10.0f, -st->spk_atten_db[s] / 20.0f);
    if (flags & MEZ_PLOT_CHANNEL) {
        shift += mez_nint(st->spk_delay_ms[s] * 0.001f * fs);
        factor *= powf(10.0f, st->spk_gain_db[s] / 20.0f);
        if (st->spk_polarity[s] == 1) factor = -factor;
    }

    // The stretch that the filters run over: up to 2000 samples of run-in before the window.
    memcpy(w->copy, meas->resp[m][s], (size_t)n * sizeof(float));
    int32_t p0 = -shift - kRunIn;
    p0 = p0 < 0 ? 0 : p0 > n ? n : p0;
    const int32_t len = ir_len + kRunIn < n - p0 ? ir_len + kRunIn : n - p0;
    float* x = w->copy + p0;

    if (flags & MEZ_PLOT_TONE)
        for (int32_t slot = num_eqs - 2; slot < num_eqs; ++slot)
            if (slot >= 0 && st->eq[s][slot].type != 0) run_cell(st, &st->eq[s][slot], x, len);
    if (flags & MEZ_PLOT_EQ) {
        for (int32_t slot = 0; slot < num_eqs - 2; ++slot)
            if (st->eq[s][slot].type != 0) run_cell(st, &st->eq[s][slot], x, len);
        for (int32_t i = 0; i < len; ++i) x[i] *= st->global_gain;
    } else if (flags & MEZ_PLOT_PASS_ONLY) {
        for (int32_t slot = 0; slot < num_eqs; ++slot)
            if (mez_eq_type_is_pass(st->eq[s][slot].type)) run_cell(st, &st->eq[s][slot], x, len);
    }

    const bool low_side = has_bit(lfe_set, s);
    ov_iir_filter side;
    int status;
    if ((flags & (MEZ_PLOT_XOVER | MEZ_PLOT_BASS)) && xover->type != 0) {
        if ((status = mez_xover_section(&side, xover, low_side ? 0 : 1, fs)) != MEZ_OK) return status;
        run_filter(&side, x, x, len);
    }
    const bool bass_managed = (flags & MEZ_PLOT_BASS) && xover->type != 0 && !low_side;
    if (!bass_managed && st->hp_freq >= 20.0f) {
        ov_biquad subsonic;
        mez_pass_section(&subsonic, 1, st->hp_freq, fs);
        run_section(&subsonic, x, len);
    }
    if (mode == 0 && extra) run_section(extra, x, len);

    // Window: the channel starts at sample -shift of the response.
    if (shift < 0) {
        int32_t count = n + shift < ir_len ? n + shift : ir_len;
        if (count < 0) count = 0;
        for (int32_t i = 0; i < count; ++i) w->channel[i] = factor * w->copy[i - shift];
        memset(w->channel + count, 0, (size_t)(ir_len - count) * sizeof(float));
    } else {
        const int32_t zeros = shift < ir_len ? shift : ir_len;
        memset(w->channel, 0, (size_t)zeros * sizeof(float));
        for (int32_t i = zeros; i < ir_len; ++i) w->channel[i] = factor * w->copy[i - shift];
    }

    if ((flags & MEZ_PLOT_BASS) && !*once) {
        if (xover->type != 0) {
            if ((status = mez_xover_section(&side, xover, 0, fs)) != MEZ_OK) return status;
            run_filter(&side, s == ref_spk ? meas->bass_b[m] : meas->bass_a[m], w->bass, ir_len);
            for (int32_t i = 0; i < ir_len; ++i) w->channel[i] += w->bass[i];
        }
        if (flags & MEZ_PLOT_BASS_ONCE) *once = 1;
    }

    memset(w->channel + gate, 0, (size_t)(ir_len - gate) * sizeof(float));
    for (int32_t i = 0; i < ir_len; ++i) w->sum[i] += w->channel[i];
    return MEZ_OK;
}

// Rounds a bin position toward zero, held to 0..limit + 1 (NaN gives 0).
int32_t bin_index(float v, int32_t limit)
{
    if (!(v > 0.0f)) return 0;
    if (v >= (float)limit + 1.0f) return limit + 1;
    return (int32_t)v;
}

// The band means of a copy of the power spectrum; clamp holds hi at the last
// bin (plain smoothing), else bands reaching past it are NaN.
int band_average(float* out, const float* band_freq, int32_t num_bands, float width, float scale,
                 bool clamp, const float* power, int32_t num_bins, float fs)
{
    float* p = (float*)malloc((size_t)(num_bins > 0 ? num_bins : 1) * sizeof(float));
    if (!p) return MEZ_ERR_MEMORY;
    memcpy(p, power, (size_t)(num_bins > 0 ? num_bins : 0) * sizeof(float));
    const float down = powf(2.0f, -0.5f / width), up = powf(2.0f, 0.5f / width);
    for (int32_t i = 0; i < num_bands; ++i) {
        const float e = band_freq[i] * scale * 2.0f * (float)num_bins / fs;
        const int32_t lo = bin_index(e * down, num_bins);
        int32_t hi = bin_index(e * up, num_bins);
        if (hi < lo + 1) hi = lo + 1;
        if (clamp && hi > num_bins) hi = num_bins;
        if (hi > num_bins || lo >= hi) {
            out[i] = NAN;
            continue;
        }
        double acc = 0.0;
        for (int32_t b = lo; b < hi; ++b) acc += p[b];
        out[i] = (float)(acc / (double)(hi - lo));
    }
    free(p);
    return MEZ_OK;
}

}  // namespace

int mez_plot(const mez_state* state, const mez_measurement* meas, int32_t flags,
             uint64_t spk_mask, uint64_t mic_mask, uint64_t lfe_set, int32_t ref_spk,
             float len_ms, float start_ms, float gain_db, int32_t mode, float* out,
             float filt_type, float filt_freq, float filt_bw)
{
    if (mode < 0) return MEZ_ERR_VALUE;
    const float fs = state->fs;
    const int32_t ir_len = state->ir_len;
    const int32_t w0 = mez_nint(start_ms / 1000.0f * fs) + state->onset_pos;
    int32_t gate = mez_nint(len_ms * 0.001f * fs);
    gate = gate < 0 ? 0 : gate > ir_len ? ir_len : gate;

    int32_t mics[MEZ_MAX_MICS], spks[MEZ_MAX_SPKS];
    const int32_t num_m = list_bits(mic_mask, state->num_mics, mics);
    const int32_t num_s = list_bits(spk_mask, state->num_spks, spks);
    if (mode == 0 && num_m > 1) return MEZ_ERR_VALUE;

    ov_biquad extra;
    const bool has_extra = mode == 0 && filt_type > 0.0f;
    if (has_extra) extra_filter(&extra, filt_type, filt_freq, filt_bw, fs);

    plot_work w;
    if (!alloc_work(&w, state->fft_buf.fft_size, ir_len, state->ir_bins, state->num_bands, num_m))
        return MEZ_ERR_MEMORY;

    int status = MEZ_OK;
    const float* curves[MEZ_MAX_MICS];
    for (int32_t k = 0; k < num_m && status == MEZ_OK; ++k) {
        const int32_t m = mics[k];
        int32_t once = 0;
        memset(w.sum, 0, (size_t)ir_len * sizeof(float));
        for (int32_t j = 0; j < num_s && status == MEZ_OK; ++j)
            status = plot_channel(state, meas, &w, flags, m, spks[j], lfe_set, ref_spk, w0, gate,
                                  mode, has_extra ? &extra : nullptr, &once);
        if (mode == 0 || status != MEZ_OK) break;
        float* curve = w.bands + (size_t)k * (size_t)state->num_bands;
        curves[k] = curve;
        status = mez_power_spectrum(w.power, w.sum, &state->fft_ir, ir_len);
        if (status == MEZ_OK)
            status = band_average(curve, state->band_freq, state->num_bands, state->smooth_width,
                                  mode == 1 ? 1.0f : (float)mode, mode == 1, w.power,
                                  state->ir_bins, fs);
    }

    if (status == MEZ_OK) {
        if (mode == 0) {
            const float g = powf(10.0f, gain_db / 20.0f);
            for (int32_t i = 0; i < ir_len; ++i) out[i] = w.sum[i] * g;
        } else {
            const float g = powf(10.0f, gain_db / 10.0f);
            mez_freq_plot_average(out, curves, num_m, state->num_bands, MEZ_AVG_MEAN);
            for (int32_t i = 0; i < state->num_bands; ++i) out[i] *= g;
        }
    }
    free(w.block);
    return status;
}

int mez_freq_plot(const mez_state* state, const mez_measurement* meas, int32_t flags,
                  uint64_t spk_mask, uint64_t mic_mask, int32_t ref_spk, float len_ms,
                  float start_ms, float gain_db, float* out)
{
    return mez_plot(state, meas, flags, spk_mask, mic_mask, state->lfe_mask, ref_spk, len_ms,
                    start_ms, gain_db, 1, out, 0.0f, 0.0f, 0.0f);
}

int mez_freq_plot_all(const mez_state* state, const mez_measurement* meas, uint64_t spk_mask,
                      uint64_t mic_mask, float len_ms, float start_ms, float gain_db,
                      int32_t mode, float* out)
{
    return mez_plot(state, meas, MEZ_PLOT_CHANNEL, spk_mask, mic_mask, state->lfe_mask, -1, len_ms,
                    start_ms, gain_db, mode, out, 0.0f, 0.0f, 0.0f);
}

int mez_time_plot(const mez_state* state, const mez_measurement* meas, int32_t flags,
                  uint64_t spk_mask, int32_t mic, int32_t ref_spk, float len_ms, float start_ms,
                  float gain_db, float filt_type, float filt_freq, float filt_bw, float* out,
                  int32_t* out_len)
{
    const int32_t len = mez_nint(len_ms * 0.001f * state->fs);
    *out_len = len < 0 ? 0 : len < state->ir_len ? len : state->ir_len;
    const uint64_t mic_mask = mic >= 0 && mic < 64 ? (uint64_t)1 << mic : 0;
    return mez_plot(state, meas, flags, spk_mask, mic_mask, state->lfe_mask, ref_spk, len_ms,
                    start_ms, gain_db, 0, out, filt_type, filt_freq, filt_bw);
}

int mez_time_window(const mez_state* state, const mez_measurement* meas, int32_t spk,
                    int32_t mic, float len_ms, float start_ms, float gain_db, float* out,
                    int32_t* out_len)
{
    if (spk < 0 || spk >= state->num_spks || mic < 0 || mic >= state->num_mics ||
        !meas->resp[mic][spk])
        return MEZ_ERR_VALUE;
    const int32_t n = state->fft_buf.fft_size;
    int32_t s0 = (int32_t)roundf(start_ms * 0.001f * state->fs) + state->onset_pos;
    s0 = s0 < 0 ? 0 : s0 > n - 1 ? n - 1 : s0;
    int32_t count = mez_nint(len_ms * 0.001f * state->fs);
    if (count > n - s0) count = n - s0;
    if (count > MEZ_TIME_WINDOW_MAX) count = MEZ_TIME_WINDOW_MAX;
    if (count < 0) count = 0;
    const float g = powf(10.0f, gain_db / 20.0f);
    const float* r = meas->resp[mic][spk] + s0;
    for (int32_t i = 0; i < count; ++i) out[i] = g * r[i];
    *out_len = count;
    return MEZ_OK;
}

int mez_update_bass_signals(const mez_state* state, mez_measurement* meas, int32_t flags,
                            uint64_t mic_mask, uint64_t spk_set, uint64_t sub_set, float gain_db,
                            float len_ms, float start_ms)
{
    flags &= ~(MEZ_PLOT_XOVER | MEZ_PLOT_BASS);
    int32_t subs = 0;
    for (int32_t i = 0; i < 64; ++i) subs += has_bit(sub_set, i);
    const float sub_gain_db = gain_db - 15.0f * log10f((float)subs);
    int32_t mics[MEZ_MAX_MICS];
    const int32_t num_m = list_bits(mic_mask, state->num_mics, mics);
    for (int32_t k = 0; k < num_m; ++k) {
        const int32_t m = mics[k];
        const uint64_t one = (uint64_t)1 << m;
        if (spk_set)
            mez_plot(state, meas, flags, spk_set, one, 0, -1, len_ms, start_ms, gain_db, 0,
                     meas->bass_a[m], 0.0f, 0.0f, 0.0f);
        if (sub_set)
            mez_plot(state, meas, flags, sub_set, one, 0, -1, len_ms, start_ms, sub_gain_db, 0,
                     meas->bass_b[m], 0.0f, 0.0f, 0.0f);
    }
    return MEZ_OK;
}

int mez_freq_plot_average(float* out, const float* const* curves, int32_t count, int32_t n,
                          int32_t kind)
{
    const float start = kind == MEZ_AVG_MIN ? 1e20f : 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        float acc = start;
        for (int32_t c = 0; c < count; ++c) {
            const float v = curves[c][i];
            switch (kind) {
            case MEZ_AVG_MEAN: acc += v / (float)count; break;
            case MEZ_AVG_SUM: acc += v; break;
            case MEZ_AVG_MAG_MEAN: acc += sqrtf(v) / (float)count; break;
            case MEZ_AVG_MAG_SUM: acc += sqrtf(v); break;
            case MEZ_AVG_MAX: acc = v > acc ? v : acc; break;
            case MEZ_AVG_MIN: acc = v < acc ? v : acc; break;
            default: break;
            }
        }
        out[i] = kind == MEZ_AVG_MAG_MEAN || kind == MEZ_AVG_MAG_SUM ? acc * acc : acc;
    }
    return MEZ_OK;
}

int mez_band_average(float* out, const float* band_freq, int32_t num_bands, float width,
                     const float* power, int32_t num_bins, float fs)
{
    return band_average(out, band_freq, num_bands, width, 1.0f, true, power, num_bins, fs);
}

int mez_band_average_scaled(float* out, const float* band_freq, int32_t num_bands, float width,
                            float scale, const float* power, int32_t num_bins, float fs)
{
    return band_average(out, band_freq, num_bands, width, scale, false, power, num_bins, fs);
}
