// Band stage of the upmix renderer: one signal pair through up to two
// transient removers (one listening above a high pass, one below a low pass),
// then split into up to four bands, each run through the two-channel level
// stage with its own switches and margin, summed and scaled.
// Allocated once by create; process allocates nothing.
#pragma once

#include "common/ov_biquad.h"
#include "render/m2n_level.h"
#include "render/m2n_trm.h"
#include "render/m2n_xover.h"

#define M2N_BAND_BANDS M2N_XOVER_BANDS

// Band stage flags.
enum {
    M2N_BAND_BYPASS = 0x1,          // no per-band level stage, output gain 1
    M2N_BAND_ESTIMATOR = 0x2,       // level stage flag 0x8
    M2N_BAND_LIMITER = 0x4,         // level stage flag 0x10
    M2N_BAND_MATRIX = 0x10,         // level stage flag 0x2
    M2N_BAND_TRM1 = 0x20,           // first transient remover on
    M2N_BAND_TRM2 = 0x40,           // second transient remover on
    M2N_BAND_NORMALISE = 0x2000,    // estimator flag 0x8
    M2N_BAND_FLOATING_KNEE = 0x4000,  // clears estimator flag 0x4 (else set)
    M2N_BAND_LEVEL_GAIN = 0x8000,   // level stage flag 0x4
    M2N_BAND_LR_XOVER = 0x10000,    // Linkwitz-Riley crossovers
    M2N_BAND_LEVEL_GAIN_OFF = 0x20000,  // level stage flag 0x20
    M2N_BAND_MONO = 0x100000,       // both inputs replaced by (x0 + x1) * 0.71
    M2N_BAND_FIXED_MATRIX = 0x400000,   // level stage flag 0x800
    M2N_BAND_SUM = 0x800000         // counts for the sum test
};

// Set-up values.
struct m2n_band_setup {
    float sample_rate;  // Hz, 44100..96000
    int frame_length;   // samples per process call, >= 1
    int channels;       // always 2 after create
};

// Tuning, 101 fields of 32 bits in this order.
struct m2n_band_tuning {
    int flags;                            // M2N_BAND_*
    int band_count;                       // 1..4
    float out_gain_dB;                    // output gain (1 in bypass)
    int band_mute[M2N_BAND_BANDS];        // not 0: the band is left out of the sum
    float xover_Hz[M2N_BAND_BANDS - 1];   // crossovers between bands 0/1, 1/2, 2/3
    m2n_level_tuning level_tuning;        // level stage of every band
    int band_limiter[M2N_BAND_BANDS];     // the level stage's transient limiter in this band
    float band_margin_dB[M2N_BAND_BANDS]; // the level stage's peak_margin_dB in this band
    int band_estimator[M2N_BAND_BANDS];   // the level stage's estimator in this band
    float trm1_hp_Hz;                     // high pass before remover 1's detector (off <= 20.1)
    m2n_trm_tuning trm1;
    float trm2_lp_Hz;                     // low pass before remover 2's detector (off <= 20.1)
    m2n_trm_tuning trm2;
};

// The stage (allocated by m2n_band_create).
struct m2n_band {
    float sample_rate;
    int channels;                         // 2
    int band_count;
    int frame_length;
    int flags;                            // in force
    int band_mute[M2N_BAND_BANDS];
    m2n_xover xover;
    m2n_xover_state xover_state[2];       // per channel
    float out_gain;                       // linear
    int band_flags[M2N_BAND_BANDS];       // level stage flags per band
    float band_margin_dB[M2N_BAND_BANDS];
    m2n_level level;
    m2n_level_memory level_memory[M2N_BAND_BANDS];
    int trm1_filter;                      // remover 1's prefilter on
    ov_biquad trm1_hp;
    ov_biquad_state trm1_state[2];
    m2n_trm trm1;
    m2n_trm_memory trm1_memory;
    int trm2_filter;
    ov_biquad trm2_lp;
    ov_biquad_state trm2_state[2];
    m2n_trm trm2;
    m2n_trm_memory trm2_memory;
    float* work[4];                       // four frames owned with the stage: the input pair, then band or detector pair
};

// ---- Set-up ----

// Fills either record (either may be null): set-up 48000 Hz, 480 samples,
// 2 channels; the tuning defaults.
void m2n_band_defaults(m2n_band_setup* setup, m2n_band_tuning* tuning);

// Allocates the stage with its work frames into *stage_out, sets up level
// stage and removers, updates (which may change tuning) and resets. Sets the
// set-up's channel count to 2. Returns 0; M2N_ERR_RATE for a rate outside
// 44100..96000 Hz; M2N_ERR_COUNT for a frame below 1 sample; M2N_ERR_MEMORY.
// No stage on failure.
int m2n_band_create(m2n_band** stage_out, m2n_band_setup* setup, m2n_band_tuning* tuning);

// Derives flags, crossovers, level stage and removers from tuning, writing the
// level stage's flags and the removers' gain times into tuning. A null stage
// does nothing. Touches no filter memory.
void m2n_band_update(m2n_band* stage, m2n_band_tuning* tuning);

// ---- Processing (real-time safe) ----

// One frame of in[0], in[1] into out[0], out[1]; out may be in. The inputs
// are not changed unless they are the outputs.
void m2n_band_process(m2n_band* stage, float* const* in, float* const* out);

// The level stage's level gain alone on signal[0], signal[1] (in place), from
// the caller's output and input levels, with band 0's memory.
void m2n_band_gain(m2n_band* stage, float* const* signal, float out_level, float in_level);

// ---- Reset and release ----

// Clears filter and prefilter states, resets the four level memories and both removers.
void m2n_band_reset(m2n_band* stage);

// Frees the stage (null allowed).
void m2n_band_free(m2n_band* stage);
