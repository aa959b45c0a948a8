// Fractional delay: the Lagrange table against its formula, the delay from
// the phase slope, exact whole delays, the slew limit and the cross-fade.
#include "common/ov_fractdel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/alloc_count.h"
#include "common/ov_status.h"
#include "delay_measure.h"

namespace {

const float kFsFractdel = kDelayFs;
const double kPiFractdel = 3.14159265358979323846;

float msFractdel(double samples) { return msOf(samples); }

struct Fd {
    ov_fractdel fd;
    ov_fractdel_state st;
    Fd(double delay, int block, int flags, double ramp = 64, double slew = 1e9, double max_ms = 10)
    {
        EXPECT_EQ(ov_fractdel_init(&fd, &st, msFractdel(ramp), msFractdel(delay), (float)slew, (float)slew, (float)max_ms, kFsFractdel, block),
                  OV_OK);
        set(delay, flags, ramp, slew);
        ov_fractdel_reset(&fd, &st);
    }
    ~Fd() { ov_fractdel_free(&fd, &st); }
    void set(double delay, int flags, double ramp = 64, double slew = 1e9)
    {
        ov_fractdel_set(&fd, msFractdel(ramp), msFractdel(delay), (float)slew, (float)slew, flags);
    }
    std::vector<float> run(const std::vector<float>& x)
    {
        return runBlocks(x, fd.block, [&](const float* in, float* out) { ov_fractdel_process(&fd, &st, in, out); });
    }
};

}  // namespace

TEST(OvFractdel, LagrangeTableMatchesItsFormula)
{
    for (int r = 0; r <= 10; ++r) {
        const double d = 2 + r / 10.0;
        const float* row = ov_fractdel_lagrange_row(r);
        for (int k = 0; k < 6; ++k) {
            double h = 1;
            for (int j = 0; j < 6; ++j)
                if (j != k)
                    h *= (d - j) / (k - j);
            EXPECT_NEAR(row[k], h, 5.0e-7 + 1e-7) << "row " << r << " tap " << k;
        }
    }
    // The rows whose exact values end in a 5 in the seventh decimal. Rows 1
    // and 9 keep their established roundings; row 3 (exactly 0.8005725 and
    // 0.3431025 in the middle) rounds its halves away from zero.
    const float row1[6] = {0.004546f, -0.043391f, 0.954607f, 0.106068f, -0.025121f, 0.003292f};
    const float row3[6] = {0.010442f, -0.092374f, 0.800573f, 0.343103f, -0.070639f, 0.008895f};
    const float row5[6] = {0.011719f, -0.097656f, 0.585938f, 0.585938f, -0.097656f, 0.011719f};
    const float row9[6] = {0.003292f, -0.025121f, 0.106068f, 0.954608f, -0.043391f, 0.004546f};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(ov_fractdel_lagrange_row(1)[k], row1[k]);
        EXPECT_EQ(ov_fractdel_lagrange_row(3)[k], row3[k]);
        EXPECT_EQ(ov_fractdel_lagrange_row(5)[k], row5[k]);
        EXPECT_EQ(ov_fractdel_lagrange_row(9)[k], row9[k]);
    }
    for (int r : {0, 2, 3, 4})
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(ov_fractdel_lagrange_row(10 - r)[k], ov_fractdel_lagrange_row(r)[5 - k]);
}

TEST(OvFractdel, InitAndSettings)
{
    ov_fractdel fd;
    ov_fractdel_state st;
    EXPECT_EQ(ov_fractdel_init(&fd, &st, 1, 1, 1, 1, 10, 0, 64), OV_ERR_RATE);
    EXPECT_EQ(st.buffer, nullptr);
    EXPECT_EQ(st.fade, nullptr);
    ASSERT_EQ(ov_fractdel_init(&fd, &st, 0, 0.5f, 20, 5, 10, kFsFractdel, 64), OV_OK);
    EXPECT_EQ(fd.max_delay, 481);
    EXPECT_EQ(fd.flags, OV_FRACTDEL_FRACTIONAL);
    EXPECT_EQ(fd.ramp, 1);  // no cross-fade still takes one sample
    EXPECT_FLOAT_EQ(fd.target, 24.0f);
    EXPECT_FLOAT_EQ(fd.step_limit_1, 20 * 0.001f * 64);
    EXPECT_FLOAT_EQ(fd.step_limit_2, 5 * 0.001f * 64);
    EXPECT_FLOAT_EQ(st.delay, 24.0f);
    ov_fractdel_free(&fd, &st);
    EXPECT_EQ(st.buffer, nullptr);
    EXPECT_EQ(st.fade, nullptr);
}

TEST(OvFractdel, FractionalDelayFromThePhaseSlope)
{
    // Integer part and tenth of a sample, plus the interpolator's 2 samples.
    const struct { double delay; int whole, phase; double total; } cases[] = {
        {10.25, 10, 3, 12.3}, {10.0, 10, 0, 12.0}, {10.5, 10, 5, 12.5}, {10.96, 10, 10, 13.0},
        {0.04, 0, 0, 2.0}, {33.71, 33, 7, 35.7}, {600, 481, 0, 483.0},
    };
    const double w = 2 * kPiFractdel * 300 / kFsFractdel;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.delay);
        Fd f(k.delay, 64, OV_FRACTDEL_FRACTIONAL);
        const std::vector<float> h = f.run(impulse(2048));
        EXPECT_EQ(f.st.main_delay, k.whole);
        EXPECT_EQ(f.st.main_phase, k.phase);
        EXPECT_NEAR(groupDelay(h, w), k.total, 1e-3);
    }
}

TEST(OvFractdel, WholeSamplesWithoutInterpolation)
{
    for (double d : {10.4, 10.5, 0.0, 481.0, 2000.0}) {
        Fd f(d, 32, 0);
        const std::vector<float> y = f.run(impulse(640));
        const size_t at = (size_t)std::min(481.0, std::round(d));
        for (size_t n = 0; n < y.size(); ++n)
            ASSERT_EQ(y[n], n == at ? 1.0f : 0.0f) << d << " at " << n;
    }
}

TEST(OvFractdel, SlewLimitsTheMovePerStep)
{
    // One piece per block: the ramp is longer than a block. 10 ms of delay
    // per second is 0.01 sample per sample, 0.64 per 64-sample step; the
    // second limit, 5 ms per second, cuts that to 0.32.
    ov_fractdel fd;
    ov_fractdel_state st;
    ASSERT_EQ(ov_fractdel_init(&fd, &st, 10, msFractdel(5), 10, 5, 10, kFsFractdel, 64), OV_OK);
    ov_fractdel_set(&fd, 10, msFractdel(8), 10, 5, OV_FRACTDEL_FRACTIONAL);
    std::vector<float> x(64, 0.0f), y(64);
    for (int b = 1; b <= 12; ++b) {
        ov_fractdel_process(&fd, &st, x.data(), y.data());
        EXPECT_NEAR(st.delay, std::min(8.0, 5 + 0.32 * b), 1e-4) << b;
    }
    ov_fractdel_free(&fd, &st);
}

// A linear ramp through the delay shows the delay of every output sample:
// the interpolator reproduces straight lines exactly.
TEST(OvFractdel, CrossFadeRunsItsRampAndDefersTheNextChange)
{
    const int flags = OV_FRACTDEL_FRACTIONAL | OV_FRACTDEL_CROSSFADE;
    Fd f(10, 48, flags);
    std::vector<float> x(48 * 12);
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = 0.01f * (float)n;
    std::vector<float> y(x.size());
    for (int b = 0; b < 12; ++b) {
        if (b == 3)
            f.set(20, flags);  // a fade from 12 to 22 over samples 144..207
        if (b == 4)
            f.set(30, flags);  // mid-fade: waits for it, then 22 to 32 over 208..271
        ov_fractdel_process(&f.fd, &f.st, &x[(size_t)b * 48], &y[(size_t)b * 48]);
    }
    for (size_t n = 40; n < y.size(); ++n) {
        double delay = 12;
        if (n >= 144 && n < 208)
            delay = 12 + 10 * (double)(n - 143) / 64;
        else if (n >= 208 && n < 272)
            delay = 22 + 10 * (double)(n - 207) / 64;
        else if (n >= 272)
            delay = 32;
        ASSERT_NEAR(y[n], 0.01 * ((double)n - delay), 2e-5) << n;
    }
}

TEST(OvFractdel, CrossFadeHasNoClicksWhereASwitchHas)
{
    std::vector<float> x(64 * 40);
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = (float)(0.5 * std::sin(2 * kPiFractdel * 100 * (double)n / kFsFractdel));
    const double own = maxStep(x);
    for (int flags : {3, 1}) {
        Fd f(10, 64, flags);
        std::vector<float> y(x.size());
        for (size_t b = 0; b < 40; ++b) {
            if (b == 10)
                f.set(250, flags);
            ov_fractdel_process(&f.fd, &f.st, &x[b * 64], &y[b * 64]);
        }
        // A fade adds at most the difference of the two reads per ramp step.
        const double step = maxStep(y, 64);
        if (flags & OV_FRACTDEL_CROSSFADE)
            EXPECT_LT(step, own + 1.0 / 64 + 1e-4);
        else
            EXPECT_GT(step, 10 * own);
    }
}

TEST(OvFractdel, InPlaceAndWithoutAllocation)
{
    const int flags = OV_FRACTDEL_FRACTIONAL | OV_FRACTDEL_CROSSFADE;
    Fd a(7.3, 64, flags, 40), b(7.3, 64, flags, 40);
    std::vector<float> x(64);
    for (int blk = 0; blk < 10; ++blk) {
        if (blk == 3) {
            a.set(30.6, flags, 40);
            b.set(30.6, flags, 40);
        }
        for (size_t n = 0; n < x.size(); ++n)
            x[n] = (float)std::cos(0.05 * (double)(n + 64 * (size_t)blk));
        std::vector<float> y(64), io = x;
        const std::size_t before = alloc_count();
        ov_fractdel_process(&a.fd, &a.st, x.data(), y.data());
        ov_fractdel_process(&b.fd, &b.st, io.data(), io.data());
        EXPECT_EQ(alloc_count(), before);
        ASSERT_EQ(io, y);
    }
}
