// Transient remover of the upmix renderer: pulls the gain of a signal pair
// down for a moment when a block's peak rises above the recently tracked peak
// level. A steady signal is held peak_margin_dB down, onsets are lowered
// further (to the floor at most), decays pass at 0 dB.
// No allocation; caller-owned records.
#pragma once

#include "render/m2n_peak.h"

enum {
    M2N_TRM_OFF = 0x1  // gain target 1
};

// Tuning, 15 fields of 32 bits in this order.
struct m2n_trm_tuning {
    int flags;               // M2N_TRM_*
    float out_gain_dB;       // Go
    float peak_rise_ms;      // tracked peak, rise
    float peak_fall_ms;      // tracked peak, fall
    float peak_step_dB;      // largest rise of the tracked peak per block, power dB
    float instant_rise_ms;   // current peak, rise
    float instant_fall_ms;   // current peak, fall
    float peak_margin_dB;    // the current peak may stand this far from the tracked peak
    float peak_ratio;        // share of the excess taken off
    float peak_floor_dB;     // lowest gain
    float gain_attack_ms;    // gain smoothing (per sample) when the gain must fall past the attack margin
    float gain_release_ms;   // gain smoothing otherwise
    float attack_margin_dB;  // margin that selects the fast attack
    int peak_hold;           // the block peak is the larger of this block's and the last one's
    float peak_window_ms;    // windows whose energies give the block peak
};

// Coefficients.
struct m2n_trm {
    int flags;
    float sample_rate;  // Hz
    int block_length;   // n, samples per process call
    m2n_peak peak;      // Go as its gain
};

// Memory: tracked peak, current peak, gain, last block peak.
typedef m2n_peak_memory m2n_trm_memory;

// ---- Set-up ----

// Fills the defaults.
void m2n_trm_defaults(m2n_trm_tuning* tuning);

// Stores rate and block length, derives the coefficients, resets the memory. Returns 0.
int m2n_trm_setup(const m2n_trm_tuning* tuning, float sample_rate, int block_length,
                  m2n_trm* trm, m2n_trm_memory* memory);

// Derives the coefficients (rate and block length as stored).
void m2n_trm_update(const m2n_trm_tuning* tuning, m2n_trm* trm);

// ---- Processing (real-time safe) ----

// One block of block_length samples: signal[0], signal[1] times the smoothed
// gain into out[0], out[1] (out may equal signal). detector is the pair whose
// peaks drive the gain; null: the signal pair itself.
void m2n_trm_process(const m2n_trm* trm, m2n_trm_memory* memory, float* const* signal,
                     float* const* detector, float* const* out);

// ---- Reset ----

// Tracked peak 1, gain 1, last block peak 100 (the current peak keeps its value).
void m2n_trm_reset(m2n_trm_memory* memory);
