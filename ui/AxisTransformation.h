// Maps the values of one plot axis between data space and the linear drawing
// space. Input and output may be the same array (plots transform in place); a
// count below 1 does nothing.
#pragma once

class AxisTransformation
{
public:
    virtual ~AxisTransformation() = default;

    virtual void forward(const float* in, float* out, int count) const = 0;
    virtual void inverse(const float* in, float* out, int count) const = 0;
    virtual void forward(const double* in, double* out, int count) const = 0;
    virtual void inverse(const double* in, double* out, int count) const = 0;
};
