// Calibration library: truncation of impulse responses, and their delays,
// polarities and A-weighted gains against a reference response. Records and
// codes: common/calib_context.h.
//
// Truncation modes: 0 one common shift for every selected response; 1 one
// common shift per microphone position; 2 one shift per response.
// Calibration modes: 1 each position's reference is its loudspeaker 0; any
// other value loudspeaker 0 at position 0; 2 also skips every comparison.
#pragma once

#include "common/calib_context.h"

// ---- Truncation ----

// Finds each selected response's onset (1 ms before its 4 kHz low-passed
// peak, stored in meas->peak) and rotates the responses circularly so that the
// onset lands at onset_pos (the shift held at N - ir_len). Loudspeakers of
// spk_mask below num_spks; positions group_start .. group_start + group - 1
// (below num_mics) when group >= 2, else all. Returns 0, or -3 (group_start < 0).
int mez_truncate_rirs(mez_state* state, int32_t mode, uint64_t spk_mask, int32_t group,
                      int32_t group_start, mez_measurement* meas);

// mez_truncate_rirs on position mic alone (where modes 0 and 1 agree), for
// the positions on several threads: it reads the context and writes only that
// position's responses and peaks. Allocates nothing. Returns 0, or -3 (mic
// outside 0 .. num_mics - 1).
int mez_truncate_position(const mez_state* state, int32_t mode, uint64_t spk_mask, int32_t mic,
                          mez_measurement* meas);

// Truncates every mask of masks[num_masks], per group of positions when
// group > 1, else over all positions. Returns the first non-zero status.
int mez_truncate_rirs_grouped(mez_state* state, int32_t mode, int32_t num_masks,
                              const uint64_t* masks, int32_t group, mez_measurement* meas);

// ---- Delays, polarities and gains ----

// Compares every response with its reference over the delay window (delay,
// polarity, min_delay) and the level window (A-weighted gain within +-12 dB,
// ref_gain), then sets calibrated. Returns 0 or the first failing status.
int mez_calibrate_delays_gains(mez_state* state, mez_measurement* meas, int32_t mode);

// Delay of x against ref (count samples each) from the first of each window's
// largest and most negative samples, positive when x is later; polarity 1 when
// the order of those extremes differs. Returns 0.
int mez_delay_polarity(const float* ref, const float* x, int32_t count, int32_t* out_delay,
                       int32_t* out_polarity);

// A-weighted RMS of x over ref (count samples each), limited to
// 10^-0.6 .. 10^0.6. Returns 0, -2, or the weighting's status.
int mez_weighted_level(const float* ref, const float* x, int32_t count, float* out_gain,
                       float fs);

// A-weights count samples of in into out (may be the same buffer) from rest.
// Returns 0, or -3 unless fs is 44100, 48000 or 96000.
int abc_weighting(float* out, const float* in, int32_t count, float fs);
