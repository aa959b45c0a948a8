// Variable delay: glides by one sample per step, the fractional delay from the
// phase slope, click-free moves both ways, mode 0 without interpolator or shelf.
#include "common/ov_vdelay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "support/alloc_count.h"
#include "common/ov_status.h"
#include "delay_measure.h"

namespace {

const float kFsVdelay = kDelayFs;
const double kPiVdelay = 3.14159265358979323846;

float ms(double samples) { return msOf(samples); }

struct Vd {
    ov_vdelay vd;
    ov_vdelay_state st;
    Vd(double delay, int block, int chunk, double max_ms = 10)
    {
        EXPECT_EQ(ov_vdelay_init(&vd, &st, ms(delay), (float)max_ms, kFsVdelay, block, chunk), OV_OK);
    }
    ~Vd() { ov_vdelay_free(&vd, &st); }
    // Runs x through in blocks; x.size() is a multiple of the block.
    std::vector<float> run(const std::vector<float>& x)
    {
        return runBlocks(x, vd.block, [&](const float* in, float* out) { ov_vdelay_process(&vd, &st, in, out); });
    }
};

// The shelf's own group delay, from its transfer function.
double shelfDelay(const ov_biquad& s, double w)
{
    auto h = [&](double x) {
        const std::complex<double> z1 = std::polar(1.0, -x), z2 = z1 * z1;
        return ((double)s.b0 + (double)s.b1 * z1 + (double)s.b2 * z2) / (1.0 + (double)s.a1 * z1 + (double)s.a2 * z2);
    };
    return phaseSlopeDelay(h, w);
}

}  // namespace

TEST(OvVdelay, InitRejectsNoRate)
{
    ov_vdelay vd;
    ov_vdelay_state st;
    EXPECT_EQ(ov_vdelay_init(&vd, &st, 1, 10, 0, 64, 16), OV_ERR_RATE);
    EXPECT_EQ(st.gd.buffer, nullptr);
}

TEST(OvVdelay, ResetSplitsTheTarget)
{
    const struct { double delay; int whole; float frac; } cases[] = {
        {10.3, 10, 0.3f}, {10.7, 11, -0.3f}, {10.5, 11, -0.5f}, {0, 0, 0}, {-4, 0, 0}, {1000, 481, 0},
    };
    for (const auto& k : cases) {
        Vd v(k.delay, 64, 16);
        EXPECT_EQ(v.vd.gd.delay, k.whole) << k.delay;
        EXPECT_NEAR(v.st.frac, k.frac, 1e-3) << k.delay;
    }
}

TEST(OvVdelay, MovesOneSamplePerStep)
{
    // One step per call: from 10 to 13.5 samples takes three whole steps,
    // then the fraction.
    Vd v(10, 16, 16);
    ov_vdelay_set(&v.vd, ms(13.5), 1);
    std::vector<float> x(16, 0.1f), y(16);
    const struct { int whole; float frac; } after[] = {{11, 0}, {12, 0}, {13, 0}, {13, 0.5f}, {13, 0.5f}};
    for (const auto& k : after) {
        ov_vdelay_process(&v.vd, &v.st, x.data(), y.data());
        EXPECT_EQ(v.vd.gd.delay, k.whole);
        EXPECT_NEAR(v.st.frac, k.frac, 1e-5);
    }
}

TEST(OvVdelay, FractionalDelayFromThePhaseSlope)
{
    // The interpolator adds 2 samples; the shelf adds its own small delay.
    const double w = 2 * kPiVdelay * 200 / kFsVdelay;
    for (double d : {10.0, 10.3, 10.5, 24.8, 0.25}) {
        Vd v(d, 64, 16);
        const std::vector<float> h = v.run(impulse(4096));
        EXPECT_NEAR(groupDelay(h, w) - shelfDelay(v.vd.shelf, w), d + 2, 2e-3) << d;
    }
}

TEST(OvVdelay, ModeZeroIsAWholeDelayWithoutInterpolatorOrShelf)
{
    Vd v(0, 64, 16);
    ov_vdelay_set(&v.vd, ms(7.9), 0);
    const std::vector<float> y = v.run(impulse(128));
    for (size_t n = 0; n < y.size(); ++n)
        EXPECT_EQ(y[n], n == 7 ? 1.0f : 0.0f) << n;
}

// A 200 Hz sine through a delay that glides up by 50 samples and back down:
// no step of the output is larger than the sine's own (with the Doppler
// shift of one sample per 16), where whole-sample jumps double it.
TEST(OvVdelay, GlidesWithoutClicks)
{
    std::vector<float> x(48 * 512);
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = (float)(0.5 * std::sin(2 * kPiVdelay * 200 * (double)n / kFsVdelay));
    const double own = maxStep(x);
    for (int mode : {1, 0}) {
        Vd v(10, 512, 16);
        std::vector<float> y(x.size());
        for (size_t b = 0; b * 512 < x.size(); ++b) {
            if (b == 4)
                ov_vdelay_set(&v.vd, ms(60), mode);
            if (b == 20)
                ov_vdelay_set(&v.vd, ms(5.5), mode);
            ov_vdelay_process(&v.vd, &v.st, &x[b * 512], &y[b * 512]);
        }
        EXPECT_NEAR(v.vd.gd.delay + v.st.frac, mode ? 5.5 : 5.0, 1e-5);
        const double step = maxStep(y, 64);
        if (mode)
            EXPECT_LT(step, own * 1.1) << "interpolating";
        else
            EXPECT_GT(step, own * 1.5) << "whole-sample jumps show up as steps";
    }
}

// A straight line stays straight through a glide up and down: its slope
// changes only by the rate of the glide, one sample per 16-sample step. (The
// shelf is set aside: its step response would overshoot at each change.)
TEST(OvVdelay, GlideOfALineStaysStraight)
{
    std::vector<float> x(64 * 512);
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = 1e-3f * (float)n;
    Vd v(10, 512, 16, 20);
    ov_biquad_unity(&v.vd.shelf);
    std::vector<float> y(x.size());
    for (size_t b = 0; b * 512 < x.size(); ++b) {
        if (b == 4)
            ov_vdelay_set(&v.vd, ms(300), 1);
        if (b == 30)
            ov_vdelay_set(&v.vd, ms(3), 1);
        ov_vdelay_process(&v.vd, &v.st, &x[b * 512], &y[b * 512]);
    }
    ASSERT_NEAR(v.vd.gd.delay + v.st.frac, 3, 1e-5);
    double lo = 1, hi = 0;
    for (size_t n = 64; n < y.size(); ++n) {
        lo = std::fmin(lo, (double)y[n] - y[n - 1]);
        hi = std::fmax(hi, (double)y[n] - y[n - 1]);
    }
    EXPECT_NEAR(lo, 1e-3 * (1 - 1.0 / 16), 2e-5);
    EXPECT_NEAR(hi, 1e-3 * (1 + 1.0 / 16), 2e-5);
}

TEST(OvVdelay, InPlaceAndWithoutAllocation)
{
    Vd a(12.4, 64, 16), b(12.4, 64, 16);
    ov_vdelay_set(&a.vd, ms(30), 1);
    ov_vdelay_set(&b.vd, ms(30), 1);
    std::vector<float> x(64);
    for (int blk = 0; blk < 10; ++blk) {
        for (size_t n = 0; n < x.size(); ++n)
            x[n] = (float)std::cos(0.05 * (double)(n + 64 * (size_t)blk));
        std::vector<float> y(64), io = x;
        const std::size_t before = alloc_count();
        ov_vdelay_process(&a.vd, &a.st, x.data(), y.data());
        ov_vdelay_process(&b.vd, &b.st, io.data(), io.data());
        EXPECT_EQ(alloc_count(), before);
        ASSERT_EQ(io, y);
    }
}
