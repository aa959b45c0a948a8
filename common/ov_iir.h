// Whole IIR filters of order up to OV_IIR_ORDER_MAX: Butterworth,
// Linkwitz-Riley and shelving designs in section and transfer-function form,
// single-section designs in single precision, and block filtering.
//
// Nothing here allocates or keeps global state. Orders that correct callers
// never produce end the process: one line on standard error, exit status -1.
// Designs limit f to just below half the rate, as common/ov_biquad.h does.
#pragma once

#include "common/ov_biquad.h"

#include <stdint.h>

#define OV_IIR_ORDER_MAX 9

// First-order section: y = b0 x + b1 x1 - a1 y1.
struct ov_iir_first_order {
    float b0, b1, a1;
};

// Its memory on one signal.
struct ov_iir_first_order_state {
    float x1, y1;  // last input, last output
};

// Section form: an optional first-order section followed by up to four biquads.
struct ov_iir_filter {
    uint32_t order;                   // N, 0..9
    ov_iir_first_order first;         // used only when N is odd
    ov_biquad biquad[4];              // the first N/2 are used, in order
};

// The memory of one ov_iir_filter on one signal; all zero is the rest state.
struct ov_iir_state {
    ov_iir_first_order_state first;
    ov_biquad_state biquad[4];
};

// Transfer-function form:
// H(z) = (b0 + b1 z^-1 + ... + bN z^-N) / (1 + a1 z^-1 + ... + aN z^-N).
struct ov_iir_tf {
    uint32_t order;  // N, 0..9
    float b[10];     // b0..bN
    float a[9];      // a[k - 1] holds a_k, k = 1..N; a0 = 1 is not stored
};

// ---- Running filters (real-time safe; in and out may be the same buffer) ----

// Runs the filter over count samples: the first-order section (odd N), then
// the biquads in order. N = 0 leaves out as it was. N > 9 is fatal.
void ov_iir_filterNf(const ov_iir_filter* filter, ov_iir_state* state,
                     const float* in, float* out, int count);

// One biquad, exactly as ov_biquad_process.
void ov_iir_biquadf(const ov_biquad* section, ov_biquad_state* state,
                    const float* in, float* out, int count);

// The first-order section alone.
void ov_iir_firstorderf(const ov_iir_first_order* section, ov_iir_first_order_state* state,
                        const float* in, float* out, int count);

// Linear magnitude of a section at f Hz (single precision).
float ov_iir_biquad_gainf(const ov_biquad* section, float fs, float f);

// ---- Whole-filter designs (N the order, f and fs in Hz, gain in dB) ----

// N-th order Butterworth (N 1..9), section form: first-order section for odd
// N, then biquads with the pole angles (2i + 1) pi / (2N).
void ov_iir_hpbutterworth_sectionsf(ov_iir_filter* filter, uint32_t n, float f, float fs);
void ov_iir_lpbutterworth_sectionsf(ov_iir_filter* filter, uint32_t n, float f, float fs);

// The same multiplied out into one transfer function (N 1..9).
void ov_iir_hpbutterworthf(ov_iir_tf* tf, uint32_t n, float f, float fs);
void ov_iir_lpbutterworthf(ov_iir_tf* tf, uint32_t n, float f, float fs);

// N-th order Linkwitz-Riley (N even, 2..8): the N/2 Butterworth applied twice,
// as N/2 biquads (an odd N/2's first-order section squared comes first).
// Odd N is fatal.
void ov_iir_hplinkrileyf(ov_iir_filter* filter, uint32_t n, float f, float fs);
void ov_iir_lplinkrileyf(ov_iir_filter* filter, uint32_t n, float f, float fs);

// Second-order Linkwitz-Riley, transfer-function form (first order squared).
void ov_iir_hplr2f(ov_iir_tf* tf, float f, float fs);
void ov_iir_lplr2f(ov_iir_tf* tf, float f, float fs);

// N-th order shelving (N 1..9): gain at half the rate (high) or at 0 Hz (low),
// split evenly over the sections; a cut mirrors the boost.
void ov_iir_highshelvingNf(ov_iir_filter* filter, uint32_t n, float f, float gain, float fs);
void ov_iir_lowshelvingNf(ov_iir_filter* filter, uint32_t n, float f, float gain, float fs);

// ---- Helpers ----

// out[i] = sum_j x[j] y[i - j], i = 0..x_degree + y_degree. Fatal when
// out_degree < x_degree + y_degree.
void ov_iir_multpolynomial(double* out, uint32_t out_degree, const double* x, uint32_t x_degree,
                           const double* y, uint32_t y_degree);

// For N = 1, 2 or 3 writes b0..bN then a1..aN (3, 5 or 7 floats; for N = 2
// an ov_biquad) and returns 0; for any other N writes nothing and returns 1.
int ov_iir_tf_flattenf(float* coefficients, const ov_iir_tf* tf);

// ---- Single-section designs in single precision ----

void ov_iir_lowpassf(ov_biquad* section, float f, float fs);   // Butterworth, second order
void ov_iir_highpassf(ov_biquad* section, float f, float fs);
void ov_iir_lp1f(ov_biquad* section, float f, float fs);       // first order as a biquad
void ov_iir_hp1f(ov_biquad* section, float f, float fs);
void ov_iir_ap1f(ov_biquad* section, float f, float fs);       // first-order all pass
void ov_iir_allpassf(ov_biquad* section, float f, float q, float fs);
// Gain 0 gives unity for the bell and the four shelvings.
void ov_iir_lowshelvingf(ov_biquad* section, float f, float gain, float fs);
void ov_iir_highshelvingf(ov_biquad* section, float f, float gain, float fs);
void ov_iir_ls1f(ov_biquad* section, float f, float gain, float fs);
void ov_iir_hs1f(ov_biquad* section, float f, float gain, float fs);
void ov_iir_bellf(ov_biquad* section, float f, float gain, float q, float fs);
// Band pass of peak gain 10^(gain/20) (sign kept) at f.
void ov_iir_bandpassf(ov_biquad* section, float f, float gain, float q, float fs);
