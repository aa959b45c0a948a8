/*
 * Checks that the logarithmic axis mapping takes natural logarithms and undoes them, over double
 * and float arrays, in place or into a separate buffer. Zero and negative input give minus
 * infinity and NaN.
 */
#include "ui/LogTransformation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(LogTransformation, ForwardThenInverseInPlace)
{
    const LogTransformation t;
    const AxisTransformation& axis = t;

    const std::vector<double> input = { 0.02, 0.1, 1.0, 8.0, 24.0 };
    auto d = input;
    axis.forward(d.data(), d.data(), static_cast<int>(d.size()));
    for (size_t i = 0; i < d.size(); ++i)
        EXPECT_DOUBLE_EQ(d[i], std::log(input[i]));
    // The logarithm rounds, so the way back is held to a relative tolerance: 2.4e-11 at 24.0.
    axis.inverse(d.data(), d.data(), static_cast<int>(d.size()));
    for (size_t i = 0; i < d.size(); ++i)
        EXPECT_NEAR(d[i], input[i], 1e-12 * input[i]);

    std::vector<float> f(input.begin(), input.end());
    // 0.02 and 0.1 already change when narrowed to float, so the round trip is compared with the
    // narrowed values.
    const auto fin = f;
    axis.forward(f.data(), f.data(), static_cast<int>(f.size()));
    axis.inverse(f.data(), f.data(), static_cast<int>(f.size()));
    for (size_t i = 0; i < f.size(); ++i)
        EXPECT_NEAR(f[i], fin[i], 1e-6f * fin[i]);
}

TEST(LogTransformation, ZeroAndNegativeGiveWhatTheLogarithmGives)
{
    const LogTransformation t;
    const float in[] = { 0.0f, -1.0f };
    float out[2] = {};
    t.forward(in, out, 2);
    EXPECT_TRUE(std::isinf(out[0]) && out[0] < 0.0f);
    EXPECT_TRUE(std::isnan(out[1]));

    const double din[] = { 0.0, -1.0 };
    double dout[2] = {};
    t.forward(din, dout, 2);
    EXPECT_TRUE(std::isinf(dout[0]) && dout[0] < 0.0);
    EXPECT_TRUE(std::isnan(dout[1]));
}

TEST(LogTransformation, CountBelowOneLeavesTheOutput)
{
    const LogTransformation t;
    const double in[] = { 2.0 };
    for (int count : { 0, -3 })
    {
        // 7.0 is neither log(2), about 0.693, nor exp(2), about 7.389, so a write by either call
        // would show.
        double out[] = { 7.0 };
        t.forward(in, out, count);
        t.inverse(in, out, count);
        EXPECT_EQ(out[0], 7.0);
    }
}

} // namespace
