// Internal to the convolver: the loops over its spectra, with AVX2 + FMA
// where the processor has them. Spectra here are in the pieces' layout of
// ov_rir.h: N floats, real parts of bins 0 .. N/2 - 1, then imaginary parts
// with that of bin 0 replaced by the real bin N/2; half = N/2.
#pragma once

// sum += x * h bin by bin, for bins 1 .. half - 1; bin 0 (two real values)
// is the caller's. sum, x, h: 2 half floats each.
void ov_rir_multiply_add(float* sum, const float* x, const float* h, int half);

// current = a target + (1 - a) current over count floats.
void ov_rir_glide_step(float* current, const float* target, float a, int count);

// The packed spectrum of common/ov_fft.h (N floats: X0, X(N/2), then bins
// 1 .. N/2 - 1 as pairs) into the pieces' layout, and back.
void ov_rir_unpack(const float* packed, float* split, int half);
void ov_rir_pack(const float* split, float* packed, int half);
