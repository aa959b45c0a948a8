// The tail bound of the peak search: the section's impulse response and the
// decays of its outputs, summed in double until they have died away.
#include "common/calib_peaks_tail.h"

#include <math.h>

namespace {

// Long enough for any section the search uses (poles within 0.9999 of the
// unit circle die to 1e-17 well inside it); a slower one gets no bound.
const int kMaxSteps = 1 << 20;

// The recursion y[k] = u[k] - a1 y[k - 1] - a2 y[k - 2] from (y1, y2), u a
// unit impulse at 0 times `impulse`: sum of |y| and largest |y|.
bool decay(const ov_biquad& s, double impulse, double y1, double y2, double* sum, double* largest)
{
    *sum = 0.0;
    *largest = 0.0;
    for (int k = 0; k < kMaxSteps; ++k) {
        const double y = (k == 0 ? impulse : 0.0) - (double)s.a1 * y1 - (double)s.a2 * y2;
        if (!isfinite(y)) return false;
        *sum += fabs(y);
        if (fabs(y) > *largest) *largest = fabs(y);
        y2 = y1;
        y1 = y;
        if (k > 2 && fabs(y1) + fabs(y2) < 1e-17 * (*largest + 1e-300)) return true;
    }
    return false;
}

}  // namespace

mez_tail_bound mez_tail_bound_of(const ov_biquad* section)
{
    mez_tail_bound b = {0, 0.0, 0.0, 0.0};
    double sum = 0.0, unused = 0.0, out1 = 0.0, out2 = 0.0;
    // The recursive part's impulse response bounds everything the numerator
    // can feed it: |u| <= (|b0| + |b1| + |b2|) M.
    if (!decay(*section, 1.0, 0.0, 0.0, &sum, &unused)) return b;
    if (!decay(*section, 0.0, 1.0, 0.0, &unused, &out1)) return b;
    if (!decay(*section, 0.0, 0.0, 1.0, &unused, &out2)) return b;
    const double feed = fabs((double)section->b0) + fabs((double)section->b1) + fabs((double)section->b2);
    const double feedback = fabs((double)section->a1) + fabs((double)section->a2);
    // Each float output carries at most 5 roundings of 2^-24 of the terms that
    // make it; fed back through the recursion they grow by at most sum |h|
    // (feed and feedback) times that. A section where that is not small gets
    // no bound; otherwise the factors take a margin far above it.
    const double rounding = 5.0 * ldexp(1.0, -24) * sum * (feed + feedback);
    if (!isfinite(feed) || rounding > 1e-3) return b;
    const double margin = 1.01 / (1.0 - 10.0 * rounding);
    b.on = 1;
    b.input = margin * sum * feed;
    // The roundings of the first two outputs fed by the state itself.
    b.out1 = margin * (out1 + rounding);
    b.out2 = margin * (out2 + rounding);
    return b;
}

double mez_tail_bound_at(const mez_tail_bound* b, float largest_input, float y1, float y2)
{
    if (!(largest_input <= INFINITY)) return INFINITY;
    // An absolute floor for the few roundings below the smallest normal float.
    return b->input * largest_input + b->out1 * fabs((double)y1) + b->out2 * fabs((double)y2) + 1e-35;
}
