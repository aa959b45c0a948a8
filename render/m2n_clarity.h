// Clarity stage of the upmix renderer: lowers the room reverberation baked
// into the input. Every channel is split into up to four bands; each band's
// gain follows a level curve and a reverberation estimate of that band
// (m2n_clarity_band, m2n_estimator), and the bands are added back together.
// Serves up to M2N_CLARITY_CHANNELS channels. Allocated once by create;
// process allocates nothing.
#pragma once

#include "common/ov_biquad.h"
#include "render/m2n_clarity_band.h"
#include "render/m2n_estimator.h"
#include "render/m2n_xover.h"

#define M2N_CLARITY_CHANNELS M2N_CLARITY_BAND_CHANNELS
#define M2N_CLARITY_BANDS 4

// Tuning flags.
enum {
    M2N_CLARITY_BYPASS = 0x1,
    M2N_CLARITY_MEASURE = 0x8,             // level measure on
    M2N_CLARITY_MEASURE_FILTER = 0x10,     // band-pass before the level measure
    M2N_CLARITY_LEVEL_CURVE = 0x20,        // compute the level curve from `level`
    M2N_CLARITY_ON = 0x40,                 // clarity on: the bands use their estimators
    M2N_CLARITY_SHARED_BAND = 0x400,       // all bands take band record 0
    M2N_CLARITY_BYPASS_RELATIVE = 0x800,   // bypass gain relative to the input gain
    M2N_CLARITY_OWN_ESTIMATOR0 = 0x1000,   // estimators 0, 2, 3 use their own records
    M2N_CLARITY_OWN_ESTIMATOR2 = 0x2000,   //   (otherwise record 1)
    M2N_CLARITY_OWN_ESTIMATOR3 = 0x4000,
    M2N_CLARITY_FLOATING_KNEE = 0x8000,    // clears estimator flag 0x4 (else set)
    M2N_CLARITY_NORMALISE = 0x10000,       // sets estimator flag 0x8
    M2N_CLARITY_BAND_PEAK = 0x100000,      // band gain flag 0x400
    M2N_CLARITY_ALT_CURVE = 0x200000,      // the alternative level curve
    M2N_CLARITY_BAND_OUTSIDE = 0x400000,   // band gain flag 0x1000
    M2N_CLARITY_ALWAYS = 0x800000,         // process even without measure and clarity
    M2N_CLARITY_SUM_MEASURE = 0x1000000,   // one level measure over the sum of all channels
    M2N_CLARITY_PEAK_MEASURE = 0x2000000,  // peak measure instead of energy
    M2N_CLARITY_BAND_PER_CHANNEL = 0x4000000,  // band gain flag 0x800
    M2N_CLARITY_BAND_PEAK_CHANNEL = 0x8000000, // band gain flag 0x2000
    M2N_CLARITY_LR_XOVER = 0x10000000      // crossovers from Linkwitz-Riley sections
};

// Set-up values.
struct m2n_clarity_setup {
    float sample_rate;  // Hz, 44100..96000
    int channels;       // 1..M2N_CLARITY_CHANNELS
    int frame_length;   // samples per process call, >= 1
};

// Tuning (every field 32 bits).
struct m2n_clarity_tuning {
    int flags;                       // M2N_CLARITY_*
    float level;                     // 0..1, drives the computed level curve
    float curve_exponent;            // exponent of the level curve
    float active_gain_dB;            // output gain while active
    float bypass_gain_dB;            // output gain in bypass
    float in_gain_dB;                // input gain
    int band_count;                  // 1..4
    int band_skip[M2N_CLARITY_BANDS];    // 1 keeps the band out of the sum
    float measure_stereo_dB;         // level-measure factor exponent with 2 channels
    float measure_dB;                // level-measure factor exponent otherwise
    float measure_hp_Hz;             // high pass of the level measure
    float measure_lp_Hz;             // low pass of the level measure
    float band_xover_Hz[M2N_CLARITY_BANDS - 1];
    m2n_clarity_band_tuning band[M2N_CLARITY_BANDS];
    float amount;                    // clarity amount 0..1
    m2n_estimator_tuning estimator[M2N_CLARITY_BANDS];
};

// The stage (allocated by m2n_clarity_create, zero-filled).
struct m2n_clarity {
    float sample_rate;
    int channels;
    int frame_length;
    int flags;                       // in force
    float in_gain, out_gain;         // linear
    int band_count;
    int band_skip[M2N_CLARITY_BANDS];
    float measure_factor;            // linear power factor
    ov_biquad measure_hp, measure_lp;
    m2n_xover xover;
    m2n_clarity_band band[M2N_CLARITY_BANDS];
    m2n_clarity_band_state band_state[M2N_CLARITY_BANDS];
    m2n_estimator estimator[M2N_CLARITY_BANDS];
    ov_biquad_state measure_state[M2N_CLARITY_CHANNELS][2];
    m2n_xover_state xover_state[M2N_CLARITY_CHANNELS];
    m2n_estimator_history history[M2N_CLARITY_BANDS][M2N_CLARITY_CHANNELS];
};

// ---- Set-up ----

// Fills either record (either may be null): set-up 48000 Hz, 2 channels,
// frame 512; the tuning defaults.
void m2n_clarity_defaults(m2n_clarity_setup* setup, m2n_clarity_tuning* tuning);

// Allocates and sets up a stage into *stage_out and configures it (which may
// change tuning). Returns 0; M2N_ERR_RATE for a rate outside 44100..96000 Hz;
// M2N_ERR_COUNT for a channel count outside 1..16 or a frame below 1 sample;
// M2N_ERR_MEMORY when the stage cannot be allocated. No stage on failure.
int m2n_clarity_create(m2n_clarity** stage_out, const m2n_clarity_setup* setup,
                       m2n_clarity_tuning* tuning);

// Recomputes the level curve in tuning (flag M2N_CLARITY_LEVEL_CURVE) and,
// when stage is not null, its coefficients. Touches no filter memory. Returns 0.
int m2n_clarity_configure(m2n_clarity* stage, m2n_clarity_tuning* tuning);

// ---- Processing (real-time safe) ----

// One frame: in, out and scratch hold one signal pointer per channel, each of
// frame_length samples, all distinct. in is scaled in place by the input gain.
void m2n_clarity_process(m2n_clarity* stage, float* const* in, float* const* out,
                         float* const* scratch);

// ---- Reset and release ----

// Resets the band gains and clears the filter states and estimator histories.
void m2n_clarity_reset(m2n_clarity* stage);

// Frees a block unless the pointer is null (the stage is released with it).
void m2n_free_if_set(void* block);
