/*
 * Looks up smoothing choices in a table and thins long curves by keeping each run's peak.
 */
#include "roomwright/controller/CurveShaping.h"

#include <cmath>

namespace curveShaping
{
namespace
{
constexpr Smoothing kSmoothings[] = {
    {1.0f, 12.0f},    // 0 "1 Oct"
    {3.0f, 12.0f},    // 1 "1/3 Oct"
    {6.0f, 18.0f},    // 2 "1/6 Oct"
    {12.0f, 24.0f},   // 3 "1/12 Oct"
    {18.0f, 36.0f},   // 4 "1/18 Oct"
    {100.0f, 200.0f}, // 5 "Max Res"
};
} // namespace

Smoothing smoothingOf(int choice)
{
    return choice >= 0 && choice < (int)(sizeof kSmoothings / sizeof kSmoothings[0]) ? kSmoothings[choice]
                                                                                  : kSmoothings[0];
}

int decimate(float* curve, int points)
{
    if (points < kDecimateFrom)
        return points;
    // 2500 points give g = 2 and 1250 kept; 2999 give 1499, and the last sample is dropped.
    const int g = points / kDecimatedPoints;
    const int out = points / g;
    for (int i = 0; i < out; ++i) {
        float best = curve[i * g];
        for (int j = 1; j < g; ++j) {
            const float v = curve[i * g + j];
            if (std::fabs(v) > std::fabs(best))
                best = v;
        }
        // Index i never passes i * g, so no sample is overwritten before it is read.
        curve[i] = best;
    }
    return out;
}
} // namespace curveShaping
