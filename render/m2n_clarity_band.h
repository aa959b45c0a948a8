// Clarity band gain of the upmix renderer: the gain of one frequency band of
// all channels of the clarity stage.
//
// Per sub-block it measures the band level, maps it through a three-point
// level curve (raising quiet passages) and an optional soft limiter, multiplies
// in a reverberation estimator's gain, smooths the result and applies it to
// the band signals of all channels at once, or per channel.
// No allocation; caller-owned records.
#pragma once

#include "render/m2n_estimator.h"

#define M2N_CLARITY_BAND_CHANNELS 16

// Band flags.
enum {
    M2N_BAND_GAIN_OFF = 0x1,            // band gain 1, no curve, no limiter
    M2N_BAND_GAIN_CURVE = 0x2,          // level curve
    M2N_BAND_GAIN_LIMITER = 0x4,        // soft limiter
    M2N_BAND_GAIN_PEAK_LEVEL = 0x400,   // band level from the peak
    M2N_BAND_GAIN_PER_CHANNEL = 0x800,  // one gain per channel
    M2N_BAND_GAIN_OUTSIDE = 0x1000,     // the outside level is the band level
    M2N_BAND_GAIN_PEAK_CHANNEL = 0x2000 // the peak is the channel level
};

// Tuning, 22 fields of 32 bits in this order.
struct m2n_clarity_band_tuning {
    int flags;              // M2N_BAND_GAIN_*
    float gain_dB;          // band gain Gb
    float curve_low_dB;     // lower end of the level curve
    float curve_high_dB;    // upper end of the level curve
    float curve_in_dB;      // input level of the curve's middle point
    float curve_out_dB;     // output level of the curve's middle point
    float curve_spread_dB;  // the curve is averaged over level and level +- half this
    float level_rise_ms;    // level follower, rise
    float level_fall_ms;    // level follower, fall
    float level_step_dB;    // largest rise of the level follower per sub-block, power dB
    float max_gain_dB;      // largest curve gain
    float limit_dB;         // limiter target level
    float limit_knee_dB;    // width of the limiter's soft knee (half of it is used)
    float limit_rise_ms;    // limiter follower, rise
    float limit_fall_ms;    // limiter follower, fall
    float limit_step_dB;    // largest rise of the limiter follower per sub-block
    float ratio_rise_ms;    // outside-level followers, rise
    float ratio_fall_ms;    // outside-level followers, fall
    float ratio_step_dB;    // largest rise of those followers per sub-block
    float unused[3];        // kept with the record, not read by the band
};

// Coefficients, derived by m2n_clarity_band_update.
struct m2n_clarity_band {
    int flags;
    int band_index;        // 0..3
    float sample_rate;     // Hz
    int channels;          // 1..M2N_CLARITY_BAND_CHANNELS
    int frame_length;      // samples per process call
    int sub_block;         // samples per level measure
    float gain;            // Gb, linear
    float curve_low;       // curve points, dB: low end,
    float curve_mid_in;    // middle point limited to the ends,
    float curve_mid_out;
    float curve_high;      // high end
    float half_spread;     // dB
    float level_rise, level_fall, level_step;  // per sub-block; step as a power factor
    float max_gain_dB;
    float limit_dB, limit_half_knee;
    float limit_rise, limit_fall, limit_step;
    float ratio_rise, ratio_fall, ratio_step;
    float unused[3];
    float level_attack, level_release;  // smoothed band and channel levels, per sub-block
    int gain_mode;                      // always 2
    float gain_attack, gain_release;    // per sample
};

// Memory, 38 floats.
struct m2n_clarity_band_state {
    float outside;        // outside-level follower R0
    float ratio_level;    // band-level follower for the ratio R1
    float level;          // level follower
    float limiter;        // limiter follower
    float common_gain;
    float channel_gain[M2N_CLARITY_BAND_CHANNELS];
    float band_level;     // smoothed band level
    float channel_level[M2N_CLARITY_BAND_CHANNELS];  // smoothed channel levels
};

// ---- Set-up ----

// Stores the set-up values, derives the coefficients and resets state.
// Returns 0, or M2N_ERR_COUNT for a channel count outside 1..16 or a frame or
// sub-block length below 1.
int m2n_clarity_band_init(const m2n_clarity_band_tuning* tuning, float sample_rate,
                          int channels, int frame_length, int sub_block, int band_index,
                          m2n_clarity_band* band, m2n_clarity_band_state* state);

// Derives the coefficients from tuning (set-up values as stored).
void m2n_clarity_band_update(const m2n_clarity_band_tuning* tuning, m2n_clarity_band* band);

// Maps a level in dB through the band's level curve (without the spread).
float m2n_clarity_band_curve(const m2n_clarity_band* band, float level_db);

// ---- Processing (real-time safe) ----

// One frame of frame_length samples: in[j] and out[j] (one pointer per channel,
// band->channels of them; out may equal in). outside is the caller's level
// (negative: none); estimator may be null, else histories holds one history
// per channel.
void m2n_clarity_band_process(const m2n_clarity_band* band, m2n_clarity_band_state* state,
                              float* const* in, float outside,
                              const m2n_estimator* estimator,
                              m2n_estimator_history* histories, float* const* out);

// ---- Reset ----

// Followers 0.01, 0.01, 4, 4, common gain 4, channel gains 1; the smoothed
// levels keep their values.
void m2n_clarity_band_reset(const m2n_clarity_band* band, m2n_clarity_band_state* state);
