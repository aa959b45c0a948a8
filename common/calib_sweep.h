// Calibration library: the excitation sweep and the deconvolution of
// recordings into impulse responses. Records and codes: common/calib_context.h.
//
// Spectra use the packed layout of common/ov_fft.h: N floats, DC at 0,
// Nyquist at 1, then real and imaginary parts of bins 1 .. N/2 - 1. Every
// operation here treats DC and Nyquist as separate real values.
//
// One excitation block of L samples: lead-in (one period of the start
// frequency, 0.5 %..10 % of L), the exponential sweep, lead-out (0.5 %..10 %
// of L), then wait_len samples of silence.
#pragma once

#include "common/calib_context.h"

// Writes the excitation block of L samples into out (when not null) and the
// offsets of harmonics 2..7 before the onset, in samples, into harm_pos[6]
// (when not null). f_start is raised to fs / L and f_end held at fs / 2.
// A block whose lead segments and silence leave no room writes no sweep.
void mez_sweep(float* out, int32_t L, int32_t* harm_pos, int32_t wait_len, float fs,
               float f_start, float f_end);

// Writes into out[N] (packed) the regularised inverse spectrum of x[N]:
// conj(X) / (N max(|X|^2, floor)). Without ref the floor is 1e-6 x the mean
// power of X; with ref[N] it is 0.04 |R|^2 + 1e-20 per bin. x and ref are
// zero-padded by the caller to N, the size of fft. out must not alias x.
// Returns 0, or -2 (out untouched) when the reference's work buffer fails.
int mez_inverse_spectrum(float* out, const float* x, const float* ref, const ov_fft* fft);

// Deconvolves size recorded samples (<= buf_len) of microphone mic and
// loudspeaker spk into meas->resp[mic][spk] (N samples, time zero 20 ms after
// the start). exc (buf_len samples, scaled by 10^(gain_db / 20)) when given
// replaces the stored inverse; with filt (buf_len samples) the inverse of filt
// floored against exc is used for this call only. apply_miccal applies the
// inverse microphone curve when there is one. Returns 0, -4 (bad size),
// -3 (bad index) or -2 (allocation; nothing stored).
int mez_submit_responses(mez_state* state, mez_measurement* meas, const float* exc,
                         const float* filt, const float* rec, int32_t size, int32_t mic,
                         int32_t spk, float gain_db, int32_t apply_miccal);

// ---- Deconvolution in steps ----
// mez_submit_responses in parts, for many responses on several threads: the
// spectra it needs made once per excitation (and per filtered reference),
// then one mez_deconvolve per response with the caller's scratch. They read
// the context and write only what they are given, so threads may run them at
// once for different responses. Spectra are packed, N floats.

// Spectrum of count samples of x (0 <= count <= buf_len) zero-padded to N.
// Returns 0, or -4 (bad count; nothing written).
int mez_block_spectrum(const mez_state* state, const float* x, int32_t count, float* out);

// Regularised inverse of the spectrum X into out (may be x_spectrum):
// conj(X) / (N max(|X|^2, floor)) as mez_inverse_spectrum; without a
// reference the floor is 1e-6 x the mean power of X, with ref_spectrum R it is
// 0.04 |g R|^2 + 1e-20 per bin, g = 10^(ref_gain_db / 20). The inverse of a
// block scaled by g is the unscaled block's inverse over g: build it once.
void mez_inverse_of_spectrum(const mez_state* state, const float* x_spectrum,
                             const float* ref_spectrum, float ref_gain_db, float* out);

// Deconvolves like mez_submit_responses with a prepared inverse (N floats):
// size recorded samples (<= buf_len) of microphone mic and loudspeaker spk
// times inverse, divided by 10^(gain_db / 20), into meas->resp[mic][spk];
// apply_miccal applies the inverse microphone curve when there is one.
// work: N floats of scratch. Allocates nothing. Returns 0, -4 (bad size) or
// -3 (bad index), nothing stored on an error.
int mez_deconvolve(const mez_state* state, mez_measurement* meas, const float* inverse,
                   const float* rec, int32_t size, int32_t mic, int32_t spk, float gain_db,
                   int32_t apply_miccal, float* work);

// mez_deconvolve with work of 2N floats: the response is made in the second
// half and copied to the store in one sweep. The same samples; faster where
// the store is out of the caches, as when many responses are made in turn
// (the transform's last steps otherwise scatter into lines not yet read in).
int mez_deconvolve_staged(const mez_state* state, mez_measurement* meas, const float* inverse,
                          const float* rec, int32_t size, int32_t mic, int32_t spk, float gain_db,
                          int32_t apply_miccal, float* work);

// Power spectrum of count samples of x zero-padded to M, the size of fft:
// out[M/2 + 1] = max(|X_k|^2, 1e-20), bins 0..M/2. Returns 0, or -2.
int mez_power_spectrum(float* out, const float* x, const ov_fft* fft, int32_t count);

// The same with the caller's work[2 M] (nothing allocated, so it may run on
// several threads at once with their own work). x may be work itself, its
// count samples already in place: then nothing is copied. Returns 0.
int mez_power_spectrum_buf(float* out, const float* x, const ov_fft* fft, int32_t count, float* work);
