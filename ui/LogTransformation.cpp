/*
 * Applies the natural logarithm or the exponential to arrays element by element, in float or
 * double, through one shared loop.
 */
#include "ui/LogTransformation.h"

#include <cmath>

namespace {

// Reads each element before writing its own slot, so in and out may be the same array; a count of
// 0 writes nothing.
template <typename T, typename F>
void map(const T* in, T* out, int count, F f)
{
    for (int i = 0; i < count; ++i)
        out[i] = f(in[i]);
}

} // namespace

void LogTransformation::forward(const float* in, float* out, int count) const
{
    map(in, out, count, [](float v) { return std::log(v); });
}

void LogTransformation::inverse(const float* in, float* out, int count) const
{
    map(in, out, count, [](float v) { return std::exp(v); });
}

void LogTransformation::forward(const double* in, double* out, int count) const
{
    map(in, out, count, [](double v) { return std::log(v); });
}

void LogTransformation::inverse(const double* in, double* out, int count) const
{
    map(in, out, count, [](double v) { return std::exp(v); });
}
