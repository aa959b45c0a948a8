// Variable delay: a delay whose target may change at any time. It moves
// toward the target by at most one sample per step (chunk samples), bridging
// the fraction of a sample with a smoothing interpolator (which adds 2 samples
// of delay), and lifts the treble that the smoothing takes with a shelving
// section. Mode 0 moves in whole samples only, without interpolator or shelf.
#pragma once

#include "common/ov_biquad.h"
#include "common/ov_gd1.h"

// Settings.
struct ov_vdelay {
    int mode;        // 0 integer steps only, otherwise interpolating (1 after init)
    int block;       // samples per process call
    int chunk;       // samples per step, 1..block
    float fs;        // sample rate, Hz
    float target;    // delay in samples, kept within 0..gd.max_delay
    ov_gd1 gd;       // the integer delay line (block = chunk, gain 1)
    ov_biquad shelf; // first-order high shelving, 18000 Hz, +10 dB
};

// State.
struct ov_vdelay_state {
    ov_gd1_state gd;           // gd's ring
    float frac;                // fractional part of the current delay, -1..1
    float history[4];          // last four samples the interpolator saw, newest first
    ov_biquad_state shelf;     // shelf memory
};

// Checks fs, initialises gd (0 dB, no delay, max_delay_ms, chunk samples a
// step), designs the shelf, sets mode 1 and the target, then resets.
// Returns OV_OK, OV_ERR_MEMORY or OV_ERR_RATE.
int ov_vdelay_init(ov_vdelay* vd, ov_vdelay_state* state, float delay_ms, float max_delay_ms,
                   float fs, int block, int chunk);

// Sets mode and the target delay_ms * 0.001 * fs (limited to 0..max delay,
// which the ring holds); the delay moves there over the next blocks.
void ov_vdelay_set(ov_vdelay* vd, float delay_ms, int mode);

// Jumps to the target: whole samples to gd, the rest to frac; empties the
// delay line, the interpolator history and the shelf.
void ov_vdelay_reset(ov_vdelay* vd, ov_vdelay_state* state);

// Processes block samples (in and out may be the same buffer). Allocates nothing.
void ov_vdelay_process(ov_vdelay* vd, ov_vdelay_state* state, const float* in, float* out);

// The interpolator, in place on count samples of x: the fraction moves from
// start to end across them (0 whole samples, +-1 one sample more or less).
// history gives the four samples before x, newest first; it is left holding
// the last four samples of x.
void ov_vdelay_interpolate(float* x, int count, float start, float end, float history[4]);

// Frees gd's buffer and clears the pointer.
void ov_vdelay_free(ov_vdelay* vd, ov_vdelay_state* state);
