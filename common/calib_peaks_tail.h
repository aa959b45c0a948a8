// Internal to the peak search (calib_peaks.h): a bound on every magnitude the
// low pass can still output after a point, so that a search can stop once no
// later sample can beat the peak it holds.
//
// After sample i - 1 the section's output is the response to its inputs from
// i - 2 on plus the decay of its last two outputs. With M the largest input
// magnitude from i - 2 on:
//   |y[k]| <= input M + out1 |y[i - 1]| + out2 |y[i - 2]|   for every k >= i,
// the float filter's rounding included (the factors carry a margin for it).
#pragma once

#include "common/ov_biquad.h"

#include <stdint.h>

struct mez_tail_bound {
    int on;           // 0: the section rings too long (or is unstable) for a bound
    double input;     // sum |h| (the impulse response's magnitudes) with margin
    double out1, out2; // largest decay of a unit last output / output before it
};

mez_tail_bound mez_tail_bound_of(const ov_biquad* section);

// The bound's value for one response's state; +inf when M is not a number.
double mez_tail_bound_at(const mez_tail_bound* b, float largest_input, float y1, float y2);
