// Logarithmic axis (frequency plots): forward is the natural logarithm, inverse
// the exponential. log(0) is -infinity and log of a negative value NaN, which
// the plots draw as a gap.
#pragma once

#include "ui/AxisTransformation.h"

class LogTransformation : public AxisTransformation
{
public:
    void forward(const float* in, float* out, int count) const override;
    void inverse(const float* in, float* out, int count) const override;
    void forward(const double* in, double* out, int count) const override;
    void inverse(const double* in, double* out, int count) const override;
};
