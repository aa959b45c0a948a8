// The vector transform's passes and their twiddle table (see ov_fft_plan.h).
#include "common/ov_fft_plan.h"

#include <cmath>

void ov_fft_plan_make(int points, ov_fft_plan *plan)
{
    plan->passes = 0;
    plan->floats = 0;
    if (points < kOvFftPlanMinPoints)
        return;
    int levels = 0;
    while ((1 << levels) < points)
        ++levels;
    // Levels left after the first stage's three: radix-4 passes take what
    // three does not divide, at the smallest spans, where they stay in cache.
    int rest = levels - 3;
    int fours = rest % 3 == 0 ? 0 : rest % 3 == 1 ? 2 : 1;
    plan->floats = 2 * points;
    int span = 8;
    while (rest > 0) {
        const int radix = fours > 0 ? 4 : 8;
        if (fours > 0)
            --fours;
        const int i = plan->passes++;
        plan->radix[i] = radix;
        plan->span[i] = span;
        plan->offset[i] = plan->floats;
        plan->floats += 2 * (radix - 1) * span;
        span *= radix;
        rest -= radix == 8 ? 3 : 2;
    }
}

void ov_fft_plan_fill(int points, float *table)
{
    ov_fft_plan plan;
    ov_fft_plan_make(points, &plan);
    const double two_pi = 6.283185307179586;
    for (int k = 0; k < points && plan.passes > 0; ++k) {
        const double phi = two_pi * double(k) / double(2 * points);
        table[2 * k] = float(std::cos(phi));
        table[2 * k + 1] = float(-std::sin(phi));
    }
    for (int i = 0; i < plan.passes; ++i) {
        const int r = plan.radix[i], m = plan.span[i];
        float *t = table + plan.offset[i];
        for (int k0 = 0; k0 < m; k0 += 4)
            for (int p = 1; p < r; ++p)
                for (int j = 0; j < 4; ++j) {
                    // p k < r m: the angle stays below one turn.
                    const double phi = two_pi * double(p * (k0 + j)) / double(r * m);
                    *t++ = float(std::cos(phi));
                    *t++ = float(-std::sin(phi));
                }
    }
}
