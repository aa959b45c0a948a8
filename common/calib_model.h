// Calibration library: the processing model of the device's output channels
// (equaliser slots, crossover, gain, delay, polarity, attenuation, subsonic
// high pass and global gain, all in mez_state) and the curves of its cells.
//
// The records mez_eq_cell and mez_xover are in common/calib_context.h, the
// type numbering and display names of mez_eq_type in common/ov_eq_type.h.
// A cell is one biquad section; a crossover side is one ov_iir_filter.
// Curves are evaluated pointwise from the sections' coefficients.
#pragma once

#include "common/calib_context.h"

// ---- Setting the model ----

// Stores slot `slot` of channel ch and, each time, the channel's crossover,
// gain, delay, polarity and attenuation and the global subsonic frequency and
// gain (stored as 10^(global_gain_db / 20)). Checks in this order and returns
// -3 at the first failure, keeping what was stored before it: slot < num_eqs,
// cell type 0..36, freq 20..24000 Hz, gain -20..20 dB, q 0.1..100; crossover
// type 0..2, order 2..4 (even for Linkwitz-Riley), freq 20..24000 Hz;
// gain_db <= 12; delay_ms -50..50; polarity 0 or 1. A channel outside 0..15
// or a negative slot also gives -3, before anything is stored. Returns 0.
int mez_updateparams(mez_state* state, int32_t ch, int32_t slot, mez_eq_cell cell, mez_xover xover,
                     float gain_db, float delay_ms, int32_t polarity, float atten_db,
                     float hp_freq, float global_gain_db);

// ---- Sections ----

// Designs the section of a cell as the given mez_eq_type (0..36; other
// numbers give the unity section) from cell's freq, gain and q. Returns 0.
int mez_eq_section(ov_biquad* out, const mez_eq_cell* cell, float fs, int32_t type);

// The second-order Butterworth low pass (high = 0) or high pass (high = 1) at
// f, as the model's pass cells design it.
void mez_pass_section(ov_biquad* out, int32_t high, float f, float fs);

// Designs the low-pass (high_side = 0) or high-pass side of a crossover:
// unity (order 2, b0 = 1) for type 0 or a skipped side, else Butterworth
// (type 1) or Linkwitz-Riley (type 2) of the crossover's order at its
// frequency (x 1.5 for the low pass and / 1.5 for the high pass when spread).
// The low-pass side is inverted when lp_polarity differs from
// (order == 2 or spread). Returns 0, or -3 for a type outside 0..2 or an
// order that the type cannot build (outside 2..4, odd for Linkwitz-Riley).
int mez_xover_section(ov_iir_filter* out, const mez_xover* xover, int32_t high_side, float fs);

// ---- Curves ----

// out[count] = the linear magnitude of the cell's section at freqs[count], or
// on the grid i fs / (2 (count - 1)) when freqs is null. Returns 0, or -3 for
// a cell type outside 0..36.
int mez_eq_cell_magnitude(float* out, const mez_eq_cell* cell, const float* freqs, int32_t count,
                          float fs);

// The power response of channel ch's slots and the subsonic high pass
// (skipped when bass_managed is set and the channel has a crossover and is not
// an LFE channel). mode 0: out[num_bands] on band_freq; mode 1: on the linear
// grid of ir_bins bins, band-averaged into out[num_bands]; any other mode m:
// out[0] at m Hz. Returns 0, -3 for a channel outside 0..15, or -2
// when a work buffer fails (out untouched).
int mez_freqplotspkeq(const mez_state* state, int32_t ch, int32_t mode, int32_t bass_managed,
                      float* out);

// ---- Types ----

// 1 for the low-pass and high-pass shapes (types 1, 2 and 18..34), else 0.
int32_t mez_eq_type_is_pass(int32_t type);

// Writes the display name of type into dst (room for MEZ_EQ_NAME_MAX bytes);
// returns its length. A type outside 0..36 writes the empty name.
int32_t mez_eq_type_name(char* dst, int32_t type);

// Writes the padded display name of type into the library's one shared text
// buffer, mez_eq_type_text; returns its length (the empty name outside 0..36).
int32_t mez_eq_type_name_padded(int32_t type);

// The shared text buffer of mez_eq_type_name_padded: room for the longest name.
#define MEZ_EQ_NAME_MAX 64
extern char mez_eq_type_text[MEZ_EQ_NAME_MAX];
