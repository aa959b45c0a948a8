// Peak limiter shared by the level stage's transient limiter and the transient
// remover: a block peak over short windows, a slowly tracked peak and a fast
// current peak; the gain drops when the current peak stands above the tracked
// one by more than a margin, and is smoothed per sample.
// No allocation; caller-owned records.
#pragma once

// Coefficients (the tail of the level stage's and the remover's records).
struct m2n_peak {
    float out_gain;                     // linear gain on the limiter target
    float tracked_rise, tracked_fall;   // tracked peak, per block
    float current_rise, current_fall;   // current peak, per block
    float margin_dB;                    // allowed excess of the current peak over the tracked one
    float ratio;                        // share of the excess taken off
    float step;                         // largest rise of the tracked peak per block, power factor
    float floor;                        // lowest gain, linear
    float gain_attack, gain_release;    // per sample
    float attack_margin;                // linear: the attack is used above target * this
    int hold;                           // the block peak is held over one block
    int window;                         // samples per peak window
};

// Memory.
struct m2n_peak_memory {
    float tracked;    // tracked peak
    float current;    // current peak
    float gain;       // smoothed gain
    float last_peak;  // last block's peak
};

// ---- Set-up ----

// Derives the coefficients from a tuning record that has the peak fields
// peak_rise_ms .. peak_window_ms (level stage and remover tunings), with gain_dB
// as the gain on the target, for blocks of block_length samples.
template <class Tuning>
void m2n_peak_update(m2n_peak* peak, const Tuning* tuning, float gain_dB, float sample_rate,
                     int block_length);

// Tracked peak 1, gain 1, last block peak 100; the current peak keeps its value.
void m2n_peak_reset(m2n_peak_memory* memory);

// ---- Processing (real-time safe) ----

// The largest sum of d0^2 + d1^2 over consecutive windows of window samples
// of a block of count samples (at least 1e-20). d1 may equal d0.
float m2n_peak_block(const float* d0, const float* d1, int count, int window);

// Follows the block peak and returns the gain target:
// max(floor, 10^(min(tracked dB + margin - current dB, 0) * ratio / 20)) * out_gain.
float m2n_peak_target(const m2n_peak* peak, m2n_peak_memory* memory, float block_peak);

// Smoothing coefficient for this block: attack when the gain stands at or
// above target * attack margin, else release.
float m2n_peak_gain_coef(const m2n_peak* peak, const m2n_peak_memory* memory, float target);

#include "render/m2n_peak_update.inl"
