/*
 * Drives the gain of one frequency band from its measured level, one sub-block at a time. The
 * process call measures peak and energy, smooths them into the state, has band_target turn them
 * into a target gain, multiplies in the estimator's gain when there is one, and slides the applied
 * gain towards the result sample by sample. Coefficients are only read while processing; what
 * carries over between sub-blocks and frames lives in the state and the estimator histories. Init
 * must come first, because update reads the sample rate, sub-block length and band index it
 * stores.
 */
#include "render/m2n_clarity_band.h"

#include <algorithm>
#include <cmath>

#include "render/m2n_smooth.h"
#include "render/m2n_status.h"

// Per band: the band-level attack time and the gain attack time, in units of 10 ms.
static const float band_attack_times[4][2] = {
    // band level  gain
    {1.0f, 1.0f},  // band 0
    {0.6f, 0.6f},  // band 1
    {0.4f, 0.4f},  // band 2
    {0.2f, 0.2f},  // band 3
};

static const float level_release_ms = 10.0f;  // per sub-block
static const float gain_release_ms = 30.0f;   // per sample

int m2n_clarity_band_init(const m2n_clarity_band_tuning* tuning, float sample_rate,
                          int channels, int frame_length, int sub_block, int band_index,
                          m2n_clarity_band* band, m2n_clarity_band_state* state)
{
    // A rejected call leaves band and state untouched. The band index is checked too, since it
    // selects a row of band_attack_times.
    if (channels < 1 || channels > M2N_CLARITY_BAND_CHANNELS || frame_length < 1 ||
        sub_block < 1 || band_index < 0 || band_index > 3)
        return M2N_ERR_COUNT;
    band->sample_rate = sample_rate;
    band->channels = channels;
    band->frame_length = frame_length;
    band->sub_block = sub_block;
    band->band_index = band_index;
    m2n_clarity_band_update(tuning, band);
    m2n_clarity_band_reset(band, state);
    return M2N_OK;
}

void m2n_clarity_band_update(const m2n_clarity_band_tuning* tuning, m2n_clarity_band* band)
{
    const m2n_clarity_band_tuning* t = tuning;
    m2n_clarity_band* b = band;
    const float fs = b->sample_rate;
    // The level coefficients cover a step of one sub-block, the gain coefficients a step of one
    // sample, so a changed sub-block length or sample rate needs another update.
    const float m = (float)b->sub_block;
    b->flags = t->flags;
    b->gain = m2n_db_to_gain(t->gain_dB);
    b->curve_low = t->curve_low_dB;
    b->curve_high = t->curve_high_dB;
    b->curve_mid_in = std::min(std::max(t->curve_low_dB, t->curve_in_dB), t->curve_high_dB);
    // Taking the larger of input and output level keeps the middle point from lowering the signal;
    // the high end still caps it.
    b->curve_mid_out = std::min(std::max(t->curve_in_dB, t->curve_out_dB), t->curve_high_dB);
    b->half_spread = 0.5f * t->curve_spread_dB;
    b->level_rise = m2n_time_coef(m, t->level_rise_ms, fs);
    b->level_fall = m2n_time_coef(m, t->level_fall_ms, fs);
    b->level_step = m2n_db_to_power(t->level_step_dB);
    b->max_gain_dB = t->max_gain_dB;
    b->limit_dB = t->limit_dB;
    b->limit_half_knee = 0.5f * t->limit_knee_dB;
    b->limit_rise = m2n_time_coef(m, t->limit_rise_ms, fs);
    b->limit_fall = m2n_time_coef(m, t->limit_fall_ms, fs);
    b->limit_step = m2n_db_to_power(t->limit_step_dB);
    b->ratio_rise = m2n_time_coef(m, t->ratio_rise_ms, fs);
    b->ratio_fall = m2n_time_coef(m, t->ratio_fall_ms, fs);
    b->ratio_step = m2n_db_to_power(t->ratio_step_dB);
    std::copy(t->unused, t->unused + 3, b->unused);
    const float* times = band_attack_times[b->band_index];
    b->level_attack = m2n_time_coef(m, times[0] * 10.0f, fs);
    b->level_release = m2n_time_coef(m, level_release_ms, fs);
    b->gain_mode = 2;
    b->gain_attack = m2n_time_coef(1.0f, times[1] * 10.0f, fs);
    b->gain_release = m2n_time_coef(1.0f, gain_release_ms, fs);
}

float m2n_clarity_band_curve(const m2n_clarity_band* band, float v)
{
    const m2n_clarity_band* b = band;
    // With low -60, high -20 and a middle point from -40 to -30, an input of -50 maps to -60 + 10
    // * 30 / 20 = -45, and -30 maps to -30 + 10 * 10 / 20 = -25.
    if (v <= b->curve_low || v >= b->curve_high) return v;
    // Inside (low, high) each branch's interval has a positive width.
    if (v < b->curve_mid_in)
        return b->curve_low + (v - b->curve_low) * (b->curve_mid_out - b->curve_low) /
                                  (b->curve_mid_in - b->curve_low);
    return b->curve_mid_out + (v - b->curve_mid_in) * (b->curve_high - b->curve_mid_out) /
                                  (b->curve_high - b->curve_mid_in);
}

// Smoothed level: attack when the new value is not below the old one.
static float smooth_level(float y, float x, float attack, float release)
{
    const float c = x >= y ? attack : release;
    return (1.0f - c) * y + c * x + M2N_ENERGY_FLOOR;
}

// Target gain of one sub-block from the measured levels (steps 3 to 8).
static float band_target(const m2n_clarity_band* b, m2n_clarity_band_state* s, float outside)
{
    float h;
    if (b->flags & M2N_BAND_GAIN_OUTSIDE) {
        h = outside >= 0.0f ? outside : s->band_level;
    } else if (outside >= 0.0f) {
        // Both followers share their coefficients, so their ratio compares like with like. They
        // advance only in this branch and otherwise hold their last values.
        s->ratio_level = m2n_follow(s->ratio_level, s->band_level, b->ratio_rise, b->ratio_fall,
                                    b->ratio_step, 0.02f);
        s->outside = m2n_follow(s->outside, outside, b->ratio_rise, b->ratio_fall, b->ratio_step,
                                0.02f);
        // The ratio moves the band level onto the scale of the outside level but keeps its quick
        // changes: band level 0.02, outside 0.04 and ratio level 0.01 give about 0.08.
        h = s->band_level * (s->outside + M2N_ENERGY_FLOOR) / (s->ratio_level + M2N_ENERGY_FLOOR);
    } else {
        h = s->band_level;
    }

    // This follower also runs with the curve switched off, so its level is current when the curve
    // is turned on.
    s->level = m2n_follow(s->level, h, b->level_rise, b->level_fall, b->level_step, 0.02f);
    const bool off = (b->flags & M2N_BAND_GAIN_OFF) != 0;
    float curve_db = 0.0f;
    if (!off && (b->flags & M2N_BAND_GAIN_CURVE)) {
        const float ld = m2n_power_to_db(s->level);
        // Averaging three curve points rounds the corners. With low -60, high -20, middle -40 to
        // -30 and a half spread of 5, a level of -40 gives (-30 - 37.5 - 27.5) * 0.3333, about
        // -31.7, hence a gain of about 8.3 dB.
        curve_db = (m2n_clarity_band_curve(b, ld) + m2n_clarity_band_curve(b, ld - b->half_spread) +
                    m2n_clarity_band_curve(b, ld + b->half_spread)) * 0.3333f - ld;
    }
    const float u = m2n_db_to_gain(std::min(curve_db, b->max_gain_dB));

    float knee_db = 0.0f;
    if (!off && (b->flags & M2N_BAND_GAIN_LIMITER)) {
        // h is a power and u an amplitude gain, so h * u * u is the level after the curve gain.
        // The band gain is not part of it.
        s->limiter = m2n_follow(s->limiter, h * u * u, b->limit_rise, b->limit_fall, b->limit_step,
                                0.02f);
        const float lam = b->limit_dB - m2n_power_to_db(s->limiter);
        const float k = b->limit_half_knee;
        // Each term adds a third of the slope as the headroom lam shrinks. With k = 6, lam = 6
        // gives 0 dB, lam = 0 gives -2 dB and lam = -12 gives the full -12 dB.
        knee_db = (std::min(lam - k, 0.0f) + std::min(lam, 0.0f) + std::min(lam + k, 0.0f)) * 0.3333f;
    }
    return (off ? 1.0f : b->gain) * u * m2n_db_to_gain(knee_db);
}

// Moves gain towards target sample by sample over count samples of in into out.
static float apply_gain(float gain, float target, float c, const float* in, float* out, int count)
{
    for (int i = 0; i < count; ++i) {
        // The returned gain is the next sub-block's starting point, so the gain does not jump at
        // the boundary.
        gain = (1.0f - c) * gain + c * target;
        out[i] = gain * in[i];
    }
    return gain;
}

void m2n_clarity_band_process(const m2n_clarity_band* band, m2n_clarity_band_state* state,
                              float* const* in, float outside,
                              const m2n_estimator* estimator,
                              m2n_estimator_history* histories, float* const* out)
{
    const m2n_clarity_band* b = band;
    m2n_clarity_band_state* s = state;
    const int channels = b->channels;
    for (int start = 0; start < b->frame_length; start += b->sub_block) {
        // The last sub-block takes the remainder: a frame of 512 in sub-blocks of 100 ends with 12
        // samples.
        const int m = std::min(b->sub_block, b->frame_length - start);

        // Measures over the sub-block.
        float peak = M2N_ENERGY_FLOOR;
        float total = M2N_ENERGY_FLOOR;
        for (int j = 0; j < channels; ++j) {
            const float* x = in[j] + start;
            float energy = M2N_ENERGY_FLOOR;
            for (int i = 0; i < m; ++i) {
                energy += x[i] * x[i];
                peak = std::max(peak, std::fabs(x[i]));
            }
            total += energy;
            const float level = ((b->flags & M2N_BAND_GAIN_PEAK_CHANNEL) ? peak * peak : energy) * 1e-6f;
            s->channel_level[j] = smooth_level(s->channel_level[j], level, b->level_attack,
                                               b->level_release);
        }
        // Signals run at 1000 times their outside level, so powers need 1e-6: a peak of 500
        // becomes 0.25. A negative outside stays negative and still means none.
        const float scaled_outside = outside * 1e-6f;
        const float band_level =
            ((b->flags & M2N_BAND_GAIN_PEAK_LEVEL) ? peak * peak
                                                   : total / ((float)channels * (float)m * 12.0f)) *
            1e-6f;
        // Must precede band_target, which reads the smoothed band level.
        s->band_level = smooth_level(s->band_level, band_level, b->level_attack, b->level_release);

        const float target = band_target(b, s, scaled_outside);

        if (!(b->flags & M2N_BAND_GAIN_PER_CHANNEL)) {
            float g = target;
            if (estimator) {
                const float feed = (b->flags & M2N_BAND_GAIN_PEAK_CHANNEL) ? peak * peak : total;
                g *= m2n_estimator_gain(estimator, &histories[0], feed * 1e-6f);
            }
            float c = g >= s->common_gain ? b->gain_attack : b->gain_release;
            // Small corrections move more slowly: a distance of 0.05 uses a quarter of the
            // coefficient, 0.3 uses 0.6 of it, and 0.5 or more uses all of it.
            c *= std::max(0.25f, std::min(2.0f * std::fabs(g - s->common_gain), 1.0f));
            float end = s->common_gain;
            for (int j = 0; j < channels; ++j)
                end = apply_gain(s->common_gain, g, c, in[j] + start, out[j] + start, m);
            // Stored only after the loop, so that every channel starts from the same gain and
            // follows the same path; storing it inside would shift the balance between channels.
            s->common_gain = end;
        } else {
            // The target is shared and its followers advance once per sub-block; only the
            // estimator gain, from each channel's own history and level, and the smoothing differ.
            for (int j = 0; j < channels; ++j) {
                float g = target;
                if (estimator) g *= m2n_estimator_gain(estimator, &histories[j], s->channel_level[j]);
                float c = g >= s->channel_gain[j] ? b->gain_attack : b->gain_release;
                // Kept at most 1: a larger step would overshoot and could diverge.
                c = std::min(c * std::max(0.25f, std::fabs(g - s->channel_gain[j])), 1.0f);
                s->channel_gain[j] = apply_gain(s->channel_gain[j], g, c, in[j] + start,
                                                out[j] + start, m);
            }
        }
    }
}

void m2n_clarity_band_reset(const m2n_clarity_band* band, m2n_clarity_band_state* state)
{
    (void)band;
    // Init relies on this reset, which skips band_level and channel_level, so a new state must
    // arrive with those already set, for example zero-filled.
    m2n_clarity_band_state* s = state;
    s->outside = 0.01f;
    s->ratio_level = 0.01f;
    s->level = 4.0f;
    s->limiter = 4.0f;
    s->common_gain = 4.0f;
    std::fill(s->channel_gain, s->channel_gain + M2N_CLARITY_BAND_CHANNELS, 1.0f);
}
