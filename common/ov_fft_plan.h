// Internal to the FFT module: the passes of the vector transform (AVX2 + FMA)
// and the layout of their precomputed twiddles.
//
// A complex transform of M points (M = N/2 of the real transform, a power of
// two >= kOvFftPlanMinPoints) runs a radix-8 first stage (spans 1, 2, 4),
// then passes of radix 8 or 4, each joining `radix` sub-transforms of `span`
// points. The table starts with the twiddles of the split into the real
// spectrum and of the merge out of it: e^(-2 pi i k / N), k = 0 .. M - 1, as
// (re, im). Pass i reads its twiddles at offset[i] floats into the table: per
// vector of four k (k = 0, 4, .. span - 4) the radix - 1 twiddles w^(p k),
// p = 1 .. radix - 1, w = e^(-2 pi i / (radix span)), each four complex values
// (re, im) in a row.
#pragma once

enum {
    kOvFftPlanMinPoints = 64, // the first stage works on tiles of 8 x 8 points
    kOvFftPlanMaxPasses = 16
};

struct ov_fft_plan {
    int passes;                         // passes after the first stage
    int radix[kOvFftPlanMaxPasses];     // 8 or 4, from the smallest span up
    int span[kOvFftPlanMaxPasses];      // points of each joined sub-transform
    int offset[kOvFftPlanMaxPasses];    // floats into the twiddle table
    int floats;                         // size of the whole table
};

// The plan for `points` complex points; points below kOvFftPlanMinPoints get
// no passes and an empty table.
void ov_fft_plan_make(int points, ov_fft_plan *plan);

// Fills the twiddle table of the plan for `points` (plan.floats floats),
// computed in double precision.
void ov_fft_plan_fill(int points, float *table);
