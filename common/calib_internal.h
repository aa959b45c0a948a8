// Helpers shared by the calibration library's sources; not part of its interface.
#pragma once

#include <math.h>
#include <stdint.h>
#include <stdio.h>

// Nearest integer, halves away from zero.
static inline int32_t mez_nint(float x) { return (int32_t)lroundf(x); }

// Smallest power of two >= n, at least 4 (the real FFT's smallest size).
static inline int32_t mez_next_pow2(int32_t n)
{
    int32_t p = 4;
    while (p < n) p *= 2;
    return p;
}

// The sweep's band: its start raised to fs / L, its end held at fs / 2 so that
// neither the sweep's top nor the lead-out can alias.
static inline void mez_sweep_band(float fs, int32_t L, float f_start, float f_end, float* f1,
                                  float* f2)
{
    *f1 = fmaxf(f_start, fs / (float)L);
    *f2 = fminf(f_end, 0.5f * fs);
}

#define MEZ_REPORT_ALLOC_FAILURE() \
    fprintf(stderr, "ERROR: memory allocation failed -> %s: %d\n", __FILE__, __LINE__)
