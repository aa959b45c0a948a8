// Room-decay fit: reads the reverb gain and reverb time of the device's
// clarity processing off a measured impulse response, for one of four bands.
//
// An impulse response becomes the energies of 512-sample blocks within a band;
// the energy sequence can be trimmed and smoothed; a model gives the block
// energies that the clarity processing produces for a parameter set
// (early-reflection time er in ms, reverb gain level in dB, reverb time rt60
// in ms); a grid search finds the set whose model best explains a curve.
//
// Single precision throughout. Nothing allocates, nothing reports: the caller
// owns every array and sizes it (at least nblocks energies, 14 model values).
#pragma once

#define ROOMFIT_BLOCK 512        // samples per energy block
#define ROOMFIT_BANDS 4          // clarity bands 0..3
#define ROOMFIT_MODEL_LEN 14     // blocks of the model curve
#define ROOMFIT_SEARCH_MAX 100   // blocks compared by the search
#define ROOMFIT_FLOOR 1e-20f     // added to every block energy

// ---- Energies ----

// Band-limits response[n] in place (second-order Linkwitz-Riley low pass at
// the band's upper edge, then high pass at its lower edge, each from rest) and
// takes its block energies into energies[nblocks]. Bands: 0 20-90 Hz,
// 1 90-600 Hz, 2 600-4000 Hz, 3 4000-16000 Hz. A band outside 0..3 leaves the
// response alone and gives nblocks energies of ROOMFIT_FLOOR.
void roomfit_band_energy(float fs, float* response, int n, int band, float* energies,
                         int nblocks);

// energies[k] = ROOMFIT_FLOOR + sum of x^2 over samples 512 k .. 512 k + 511
// (fewer in the last, partial block) for the blocks that response[n] reaches;
// the rest of the nblocks entries are ROOMFIT_FLOOR.
void roomfit_block_energy(const float* response, int n, float* energies, int nblocks);

// Drops the quiet leading blocks: when energies[0] is more than drop_db below
// the largest energy, the entries from the first one within drop_db move to
// the front and the freed places at the end repeat the last entry. count stays.
void roomfit_trim(float* energies, int count, float drop_db);

// Mode 0 sorts the count energies in descending order; modes 1..4 run a
// 12-tap low-pass FIR over them in place (causal, zero history; mode 1 is the
// two-tap mean). Other modes change nothing.
void roomfit_smooth(float* energies, int count, int mode);

// ---- The model (fs in Hz, block in samples, level in dB, times in ms) ----

// out[count]: 1, then A r, A r^2, ...: the direct block followed by a
// reverberant tail at the power ratio A = min(10^(level/10), 1) falling by
// r = 10^(-6 block / (fs rt60 / 1000)) per block (60 dB in rt60).
void roomfit_decay_response(float fs, int block, float level_db, float rt60_ms, int count,
                            float* out);

// out[count]: the inverse of the decay response: 1, -A r, then each value
// (1 - A) r times the one before.
void roomfit_inverse_response(float fs, int block, float level_db, float rt60_ms, int count,
                              float* out);

// out[count]: the decay response for the first h blocks and zeros after,
// h = round(er fs / 1000 / block) held to 1..14.
void roomfit_early_response(float fs, int block, float er_ms, float level_db, float rt60_ms,
                            int count, float* out);

// out[14]: the model curve M, the early response convolved with the inverse
// response: 1, zeros up to h, then the negative prediction of the late energy.
void roomfit_model_curve(float fs, int block, float er_ms, float level_db, float rt60_ms,
                         float* out);

// The level the parameter set adds: 10 log10 of the sum of M, in dB.
float roomfit_model_level(float fs, int block, float er_ms, float level_db, float rt60_ms);

// y[i] = sum over j = 0 .. min(i, m - 1) of h[j] x[i - j], i = 0 .. n_out - 1.
// x holds at least n_out values, h m values.
void roomfit_convolve(int n_out, const float* x, int m, const float* h, float* y);

// ---- Search ----

// Grid search over levels -20 dB .. just below 0 dB in 0.1 dB steps and reverb
// times 100 .. 2000 ms in 50 ms steps: the first pair whose model leaves the
// smallest sum of |curve convolved with M| over the first min(nblocks, 100)
// blocks is written to *level_db and *rt60_ms (untouched when no pair's error
// is below 1e20).
void roomfit_search(float fs, int block, int nblocks, const float* curve, float er_ms,
                    float* level_db, float* rt60_ms);
