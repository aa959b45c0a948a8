// Two-channel level stage of the upmix renderer.
//
// Per block it measures the pair's powers and cross-correlation, splits them
// into direct sound and ambience and rebuilds the pair through a 2 x 2 matrix
// that keeps the ambience and lowers the direct sound; then it applies a level
// gain that holds the output level at a target relative to the input, the
// reverberation estimator's gain and a transient limiter. One coefficient
// record may serve several memories (pairs or bands).
// No allocation; caller-owned records.
#pragma once

#include "render/m2n_estimator.h"
#include "render/m2n_peak.h"

// Level stage flags.
enum {
    M2N_LEVEL_IDENTITY = 0x1,    // identity matrix (over 0x2 and 0x800)
    M2N_LEVEL_MATRIX = 0x2,      // direct/ambience matrix
    M2N_LEVEL_GAIN = 0x4,        // level gain
    M2N_LEVEL_ESTIMATOR = 0x8,   // estimator gain
    M2N_LEVEL_LIMITER = 0x10,    // transient limiter
    M2N_LEVEL_GAIN_OFF = 0x20,   // level gain off (over 0x4)
    M2N_LEVEL_FIXED = 0x800      // fixed centre-reduction matrix
};

// Tuning, 47 fields of 32 bits in this order.
struct m2n_level_tuning {
    int flags;                 // M2N_LEVEL_*
    float direct_keep_dB;      // Gk: how much of the direct sound the matrix keeps
    float ambience_keep_dB;    // Ga: how much of the ambience it keeps
    float center_sharpness;    // exponent on the direct share in the centred-direct measure
    float direct_margin_dB;    // centred-direct power at most (1 - 10^(x/10)) of the output
    float level_gain_dB;       // Gl, the level gain's base
    float level_target_dB;     // output level aimed at, relative to the input
    float level_floor_dB;      // output/input ratio below which the level gain stops rising
    float level_ratio;         // slope of the level gain
    float follow_rise_ms;      // level followers, rise
    float follow_fall_ms;      // level followers, fall
    float follow_step_dB;      // largest rise of a level follower per block, power dB
    float reserved;            // not used
    float stats_up_ms;         // statistics sensitivity while the power rises (<= 0.01: 1)
    float stats_down_ms;       // the same while it falls
    float stats_floor_ms;      // floor of the statistics coefficient
    int matrix_mode;           // matrix smoothing mode 0, 1 or 2
    float matrix_rise_ms;      // matrix smoothing (per sample) while an entry grows
    float matrix_fall_ms;      // while it shrinks
    float matrix_floor_ms;     // floor of the matrix smoothing coefficient
    float makeup_dB;           // Gm on the limiter gain
    float peak_rise_ms;        // tracked peak, rise
    float peak_fall_ms;        // tracked peak, fall
    float peak_step_dB;        // largest rise of the tracked peak per block, power dB
    float instant_rise_ms;     // current peak, rise
    float instant_fall_ms;     // current peak, fall
    float peak_margin_dB;      // allowed excess of the current peak over the tracked peak
    float peak_ratio;          // share of the excess taken off
    float peak_floor_dB;       // lowest limiter gain
    float gain_attack_ms;      // gain smoothing when the gain must fall by more than the attack margin
    float gain_release_ms;     // gain smoothing otherwise, and for the level gain
    float attack_margin_dB;    // margin that selects the fast attack
    int peak_hold;             // the block peak is the larger of this block's and the last one's
    float peak_window_ms;      // sub-blocks whose energies give the block peak
    m2n_estimator_tuning estimator;
};

// Coefficients, derived by m2n_level_update.
struct m2n_level {
    int flags;
    float sample_rate;        // Hz
    int block_length;         // n, samples per process call
    float direct_keep;        // Gk, linear
    float ambience_keep;      // Ga, linear
    float angle_factor;       // pi
    float direct_margin_dB;
    float center_sharpness;
    float reserved;
    float stats_up, stats_down, stats_floor;        // per block
    int matrix_mode;
    float matrix_rise, matrix_fall, matrix_floor;   // per sample
    float level_gain;                               // Gl, linear
    float level_target_dB, level_floor_dB, level_ratio;
    float follow_rise, follow_fall;                 // per block
    float follow_step;                              // power factor
    m2n_peak peak;                                  // transient limiter (Gm as its gain)
    m2n_estimator estimator;                        // off unless M2N_LEVEL_ESTIMATOR
};

// Memory of one pair.
struct m2n_level_memory {
    float s0, s1, sc;              // smoothed powers and cross-correlation
    float a00, a10, a01, a11;      // matrix: aio from input i to output o
    float in_level;                // input level follower
    float out_level;               // output level follower
    float level_gain;
    float center_level;            // centred-direct follower
    m2n_peak_memory peak;          // tracked peak, current peak, limiter gain, last block peak
    m2n_estimator_history history;
};

// ---- Set-up ----

// Fills the defaults.
void m2n_level_defaults(m2n_level_tuning* tuning);

// Stores rate and block length, sets up the estimator with the memory's
// history, derives the coefficients and resets the memory. Returns 0.
int m2n_level_setup(const m2n_level_tuning* tuning, float sample_rate, int block_length,
                    m2n_level* level, m2n_level_memory* memory);

// Derives the coefficients from tuning (rate and block length as stored).
void m2n_level_update(const m2n_level_tuning* tuning, m2n_level* level);

// ---- Processing (real-time safe; block_length samples per call) ----

// One block of the pair in[0], in[1] into out[0], out[1] (out may equal in)
// with the given flags.
void m2n_level_process(const m2n_level* level, m2n_level_memory* memory, float* const* in,
                       float* const* out, int flags);

// m2n_level_process with the coefficients' own flags.
void m2n_level_process_own(const m2n_level* level, m2n_level_memory* memory, float* const* in,
                           float* const* out);

// The level gain alone on signal[0], signal[1] (in place), from the block's
// output level out_level and input level in_level measured by the caller.
void m2n_level_gain(const m2n_level* level, m2n_level_memory* memory, float* const* signal,
                    float out_level, float in_level);

// ---- Reset ----

// S0 = S1 = Sc = 1e-10; identity matrix; followers 0.1 and 0.1 * target;
// level gain Gl; centred-direct follower 0.001; estimator history reset;
// tracked peak 1, current peak 0, limiter gain 1, last block peak 100.
void m2n_level_reset(const m2n_level* level, m2n_level_memory* memory);
