// The binaural renderer's signal path: pan law, both input layouts, the
// interaural delay measured by cross-correlation, muting, colouration bank
// switching, room convolution, headphone EQ, sub part, meters, and no
// allocation in any per-block call.
#include "render/ov_hrtf.h"

#include "support/alloc_count.h"
#include "hrtf_support.h"
#include "rir_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

const double kPiHrtf = 3.14159265358979323846;

// Lag (samples, parabolic peak) at which b best matches a delayed: b[n] ~ a[n - lag].
double xcorr_lag(const std::vector<float> &a, const std::vector<float> &b, int max_lag)
{
    std::vector<double> c(size_t(2 * max_lag + 1), 0.0);
    const long len = long(a.size());
    for (int lag = -max_lag; lag <= max_lag; ++lag)
        for (long n = std::max(0L, -long(lag)); n < len && n + lag < len; ++n)
            c[size_t(lag + max_lag)] += double(a[size_t(n)]) * double(b[size_t(n + lag)]);
    size_t best = 1;
    for (size_t i = 1; i + 1 < c.size(); ++i)
        if (c[i] > c[best])
            best = i;
    const double y0 = c[best - 1], y1 = c[best], y2 = c[best + 1];
    return double(best) - max_lag + 0.5 * (y0 - y2) / (y0 - 2.0 * y1 + y2);
}

// Bypass pans by azimuth: centre and rear at 0.71 on both ears, else one ear.
TEST(OvHrtfProcess, BypassPanLaw)
{
    struct Case {
        float az, left, right;
    } cases[] = {{10, 0.71f, 0.71f}, {10.5f, 1, 0},    {-10.5f, 0, 1}, {180, 0.71f, 0.71f},
                 {-171, 0.71f, 0.71f}, {170, 1, 0}, {-170, 0, 1},   {0, 0.71f, 0.71f}};
    for (const Case &k : cases) {
        OvHrtfConfig c = hrtf_config(1, OV_HRTF_BYPASS | OV_HRTF_HEADPHONE_EQ | OV_HRTF_SUB1);
        c.azimuth[0] = k.az;
        c.gain_db[0] = -20.0f;  // no source gain in bypass
        owned_hrtf r(c);
        blocks in(1, 2048, 0.5f), out(3, 2048, 1.0f);
        ov_hrtf_process(r.hrtf.get(), r.state.get(), in.get(), out.get());
        EXPECT_FLOAT_EQ(out[0][100], 1.0f + 0.5f * k.left) << k.az;
        EXPECT_FLOAT_EQ(out[1][100], 1.0f + 0.5f * k.right) << k.az;
        EXPECT_FLOAT_EQ(out[2][100], 1.0f) << "nothing else runs";
    }
}

// The test path takes a left-ear and a right-ear input per source.
TEST(OvHrtfProcess, TestPathPairsTheInputs)
{
    OvHrtfConfig c = hrtf_config(1, OV_HRTF_BYPASS);
    owned_hrtf r(c);
    blocks in(2, 2048), out(2, 2048);
    in[0][3] = 1.0f;
    in[1][7] = 2.0f;
    ov_hrtf_process_block(r.hrtf.get(), in.get(), out.get());
    EXPECT_EQ(out[0][3], 1.0f);
    EXPECT_EQ(out[1][7], 2.0f);
    EXPECT_EQ(out[0][7] + out[1][3], 0.0f);

    r.hrtf->flags = OV_HRTF_NO_COLOURATION;
    blocks silent(2, 2048), out2(2, 2048);
    silent[0][0] = 1.0f;
    ov_hrtf_process_block(r.hrtf.get(), silent.get(), out2.get());
    double left = 0.0, right = 0.0;
    for (int n = 0; n < 2048; ++n) {
        left += std::fabs(out2[0][size_t(n)]);
        right += std::fabs(out2[1][size_t(n)]);
    }
    EXPECT_GT(left, 0.5);
    EXPECT_EQ(right, 0.0) << "the right ear reads only the right-ear input";
}

// The measured lag between the ears equals the geometric difference of the
// ear paths, 2 sin(lat) h / 340 s, through either kind of delay line. The
// noise is band-limited so that the correlation peak is smooth and both
// interpolators are exact: the fractional line keeps its 0.1-sample phases.
TEST(OvHrtfProcess, InterauralDelayMatchesTheGeometry)
{
    struct Case {
        int flags;
        float azimuth;
        double tolerance;  // samples
    } cases[] = {
        {OV_HRTF_FRACTIONAL_DELAY, 60.0f, 0.1}, {OV_HRTF_FRACTIONAL_DELAY, -25.0f, 0.1},
        {OV_HRTF_FRACTIONAL_DELAY, 5.0f, 0.1},  {0, 60.0f, 0.02},
        {0, -25.0f, 0.02},                      {0, 5.0f, 0.02},
    };
    std::vector<float> x = uniform_noise(4 * 2048, 12u);
    ov_biquad lowpass;
    ov_biquad_lowpass(&lowpass, 3000.0f, 48000.0f);
    for (int k = 0; k < 4; ++k) {
        ov_biquad_state mem{};
        ov_biquad_process(&lowpass, &mem, x.data(), x.data(), int(x.size()));
    }
    for (const Case &k : cases) {
        OvHrtfConfig c = hrtf_config(1, k.flags | OV_HRTF_NO_STATIC_SHADOW | OV_HRTF_NO_COLOURATION);
        c.azimuth[0] = k.azimuth;
        c.lateral_azimuth_warp = 1.0f;
        c.delay_mode = 1;  // interpolating variable delay; fractional delay with 0.1-sample phases
        owned_hrtf r(c);
        ASSERT_EQ(r.status, 0);
        std::vector<float> left, right;
        for (int b = 0; b < 4; ++b) {
            blocks in(1, 2048), out(2, 2048);
            std::copy(x.begin() + b * 2048, x.begin() + (b + 1) * 2048, in[0].begin());
            ov_hrtf_process(r.hrtf.get(), r.state.get(), in.get(), out.get());
            left.insert(left.end(), out[0].begin(), out[0].end());
            right.insert(right.end(), out[1].begin(), out[1].end());
        }
        const double expected = 2.0 * std::sin(k.azimuth * kPiHrtf / 180.0) * 0.12 / 340.0 * 48000.0;
        EXPECT_NEAR(xcorr_lag(left, right, 60), expected, k.tolerance) << k.flags << " " << k.azimuth;
    }
}

// A muted source leaves zeros in its input; its delay line empties what it
// held and its convolver forgets its past.
TEST(OvHrtfProcess, MutedSourceFallsSilent)
{
    for (int flags : {0, int(OV_HRTF_ROOM)}) {
        OvHrtfConfig c = hrtf_config(1, flags);
        const std::vector<float> h = uniform_noise(4800, 2u);
        c.response_length = 4800;
        c.response_left[0] = h.data();
        c.response_right[0] = h.data();
        owned_hrtf r(c);
        ASSERT_EQ(r.status, 0);
        for (int b = 0; b < 3; ++b) {
            if (b == 1) {
                c.mute[0] = 1;
                ov_hrtf_set_geometry(&c, r.hrtf.get());
            }
            blocks in(1, 2048), out(2, 2048);
            in[0] = uniform_noise(2048, unsigned(b));
            ov_hrtf_process(r.hrtf.get(), r.state.get(), in.get(), out.get());
            if (b == 0)
                continue;
            for (float v : in[0])
                ASSERT_EQ(v, 0.0f);
            double late = 0.0;
            for (size_t n = 300; n < 2048; ++n)
                late = std::max(late, double(std::fabs(out[0][n])) + std::fabs(out[1][n]));
            EXPECT_LT(late, 1e-5) << "flags " << flags << " block " << b;
        }
    }
}

// A set on its negative bank whose target turns positive first fades the
// negative bank out, then fades the positive one in, with no click.
TEST(OvHrtfProcess, ColourationSwitchesBanksWithoutClicks)
{
    OvHrtfConfig c = hrtf_config(1, OV_HRTF_BYPASS);
    c.block_size = 256;
    owned_hrtf r(c);
    ASSERT_EQ(r.status, 0);
    r.hrtf->flags = 0;
    for (int k = 0; k < OV_HRTF_BACK_FILTERS; ++k) {
        r.state->colouration_gain[0][k] = -0.5f;
        r.hrtf->colouration_target[0][k] = 0.3f;
    }
    bool crossed = false;
    float prev_c0 = -0.5f, y1 = 0.0f, y2 = 0.0f;
    double worst = 0.0;
    long t = 0;
    for (int b = 0; b < 200; ++b) {
        blocks in(1, 256), out(2, 256);
        for (int n = 0; n < 256; ++n, ++t)
            in[0][size_t(n)] = float(std::sin(2.0 * kPiHrtf * 250.0 * double(t) / 48000.0));
        ov_hrtf_process(r.hrtf.get(), r.state.get(), in.get(), out.get());
        const float c0 = r.state->colouration_gain[0][0];
        if (!crossed) {
            ASSERT_LE(c0, 0.0f) << "block " << b;
            ASSERT_GE(c0, prev_c0) << "block " << b;
            crossed = std::fabs(c0) < 1e-6f;
        } else {
            ASSERT_GE(c0, prev_c0) << "block " << b;
            ASSERT_LE(c0, 0.3f);
        }
        prev_c0 = c0;
        // The colouration works in place on the input: its second difference
        // stays at the sine's own (2 pi 250 / 48000)^2 scale.
        for (float y : in[0]) {
            if (t > 256 + 2)
                worst = std::max(worst, double(std::fabs(y - 2.0f * y1 + y2)));
            y2 = y1;
            y1 = y;
        }
    }
    EXPECT_TRUE(crossed);
    EXPECT_NEAR(prev_c0, 0.3f, 1e-3);
    EXPECT_LT(worst, 3e-3);
}

// With room responses the ear paths are convolved: a unit impulse at 5 on
// the left ear and at 50 on the right shifts the dry ear signals.
TEST(OvHrtfProcess, RoomResponsesConvolveEachEar)
{
    std::vector<float> hl(200, 0.0f), hr(200, 0.0f);
    hl[5] = 1.0f;
    hr[50] = 1.0f;
    OvHrtfConfig c = hrtf_config(2, OV_HRTF_NO_COLOURATION);
    c.azimuth[1] = 70.0f;
    c.mute[0] = 1;
    OvHrtfConfig room = c;
    room.flags |= OV_HRTF_ROOM;
    room.response_length = 200;
    room.response_left[1] = hl.data();
    room.response_right[1] = hr.data();
    owned_hrtf dry(c), wet(room);
    ASSERT_EQ(wet.status, 0);
    const std::vector<float> x = uniform_noise(2048, 6u);
    blocks in1(2, 2048), in2(2, 2048), out1(2, 2048), out2(2, 2048);
    in1[1] = x;
    in2[1] = x;
    ov_hrtf_process(dry.hrtf.get(), dry.state.get(), in1.get(), out1.get());
    ov_hrtf_process(wet.hrtf.get(), wet.state.get(), in2.get(), out2.get());
    for (size_t n = 50; n < 2048; ++n) {
        ASSERT_NEAR(out2[0][n], out1[0][n - 5], 1e-5) << n;
        ASSERT_NEAR(out2[1][n], out1[1][n - 50], 1e-5) << n;
    }
}

// Energies above 5 kHz: a 10 kHz sine of length L through the second-order
// Butterworth high pass keeps (L/2) |H|^2, |H|^2 = 1 / (1 + (tan(pi 5k/fs) / tan(pi 10k/fs))^4).
TEST(OvHrtfProcess, HighFrequencyEnergiesOfTheResponses)
{
    const int len = 48000;
    std::vector<float> sine(len), silence(len, 0.0f);
    for (int n = 0; n < len; ++n)
        sine[size_t(n)] = float(std::sin(2.0 * kPiHrtf * 10000.0 * n / 48000.0));
    OvHrtfConfig c = hrtf_config(2, OV_HRTF_ROOM);
    c.response_length = len;
    c.response_left[0] = sine.data();
    c.response_right[0] = silence.data();
    c.response_left[1] = silence.data();  // right response of source 1 left null
    owned_hrtf r(c);
    ASSERT_EQ(r.status, 0);
    const double ratio = std::tan(kPiHrtf * 5000.0 / 48000.0) / std::tan(kPiHrtf * 10000.0 / 48000.0);
    const double expect = len / 2.0 / (1.0 + std::pow(ratio, 4.0));
    EXPECT_NEAR(r.hrtf->energy_left[0], expect, expect * 1e-3);
    EXPECT_EQ(r.hrtf->energy_right[0], 0.0f);
    EXPECT_EQ(r.hrtf->energy_right[1], 0.0f);
}

// Without an input list (the controller's call with no sources) the
// headphone EQ and the sub part still run on what the outputs hold: DC
// settles at the low shelving's gain.
TEST(OvHrtfProcess, NullInputsMeanNoSources)
{
    OvHrtfConfig c = hrtf_config(2, OV_HRTF_HEADPHONE_EQ | OV_HRTF_SUB1 | OV_HRTF_SUB2);
    owned_hrtf r(c);
    ASSERT_EQ(r.status, 0);
    blocks out(4, 2048);
    for (int b = 0; b < 20; ++b) {
        for (int ch = 0; ch < 4; ++ch)
            std::fill(out[size_t(ch)].begin(), out[size_t(ch)].end(), 1.0f);
        ov_hrtf_process(r.hrtf.get(), r.state.get(), nullptr, out.get());
    }
    const double low = std::pow(10.0, -4.0 / 20.0);
    EXPECT_NEAR(out[0][2047], low, 1e-3);
    EXPECT_NEAR(out[1][2047], low, 1e-3);
    // Sub: its own 1 plus the ear mix 0.5 (L + R) through a unity-gain low pass.
    EXPECT_NEAR(out[2][2047], 1.0 + low, 1e-2);
    ov_hrtf_process_block(r.hrtf.get(), nullptr, out.get());
}

// With room_mode 2 and offsets -4 and 1 ms the ears come 4 ms and the second
// sub 5 ms after the first sub; without ear rendering the sub part mixes
// what the caller left in the ear outputs.
TEST(OvHrtfProcess, SubOutputsAndTheirDelays)
{
    OvHrtfConfig c = hrtf_config(1, OV_HRTF_SUB1 | OV_HRTF_SUB2 | OV_HRTF_NO_LEFT | OV_HRTF_NO_RIGHT);
    c.sub_offset[0] = -4.0f;
    c.sub_offset[1] = 1.0f;
    owned_hrtf r(c);
    ASSERT_EQ(r.status, 0);
    blocks in(1, 2048, 0.7f), out(4, 2048);
    out[0][0] = 1.0f;
    ov_hrtf_process(r.hrtf.get(), r.state.get(), in.get(), out.get());
    size_t peak = 0;
    for (size_t n = 0; n < 2048; ++n)
        if (std::fabs(out[0][n]) > std::fabs(out[0][peak]))
            peak = n;
    EXPECT_EQ(peak, 192u);
    EXPECT_EQ(out[0][192], 1.0f);
    for (size_t n = 0; n < 2048; ++n)
        ASSERT_EQ(out[1][n], 0.0f) << "the source reaches no ear";
    EXPECT_NEAR(xcorr_lag(out[2], out[3], 300), 240.0, 0.5);
}

// Fresh compressor meters read 0 dB gains and a -200 dB peak.
TEST(OvHrtfProcess, MetersOfBothSubs)
{
    OvHrtfConfig c = hrtf_config(1, OV_HRTF_SUB1 | OV_HRTF_SUB2);
    owned_hrtf r(c);
    float m[10];
    ov_hrtf_read_meters(r.hrtf.get(), m);
    for (int k = 0; k < 2; ++k) {
        EXPECT_NEAR(m[5 * k + 0], -200.0f, 1e-3);
        EXPECT_NEAR(m[5 * k + 1], -100.0f, 1e-3);
        EXPECT_NEAR(m[5 * k + 2], 0.0f, 1e-4);
        EXPECT_NEAR(m[5 * k + 3], 0.0f, 1e-4);
        EXPECT_NEAR(m[5 * k + 4], 0.0f, 1e-4);
    }
    blocks in(1, 2048, 0.5f), out(4, 2048);
    ov_hrtf_process(r.hrtf.get(), r.state.get(), in.get(), out.get());
    ov_hrtf_read_meters(r.hrtf.get(), m);
    EXPECT_GT(m[0], -20.0f) << "the first sub saw the ears' sum";
}

// Nothing of the audio path allocates: both processing paths with every
// stage on, the per-block update and the meters.
TEST(OvHrtfProcess, AudioPathAllocatesNothing)
{
    const int all = OV_HRTF_ROOM | OV_HRTF_HEADPHONE_EQ | OV_HRTF_SUB1 | OV_HRTF_SUB2 | OV_HRTF_SUB_COMPRESSOR |
                    OV_HRTF_SUB_LIMITER;
    const std::vector<float> h = uniform_noise(4800, 1u);
    for (int flags : {all, all | OV_HRTF_FRACTIONAL_DELAY, int(OV_HRTF_BYPASS)}) {
        OvHrtfConfig c = hrtf_config(4, flags);
        c.response_length = 4800;
        for (int i = 0; i < 4; ++i) {
            c.azimuth[i] = float(90 * i);
            c.response_left[i] = h.data();
            c.response_right[i] = h.data();
        }
        owned_hrtf r(c);
        ASSERT_EQ(r.status, 0);
        blocks in(8, 2048, 0.25f), out(4, 2048);
        float **ins = in.get(), **outs = out.get();
        const float az[4] = {10, 100, 190, 280}, el[4] = {0, 20, -20, 45};
        float meters[10];
        const size_t before = alloc_count();
        for (int b = 0; b < 3; ++b) {
            ov_hrtf_update_sources(&c, az, el, r.hrtf.get());
            ov_hrtf_process(r.hrtf.get(), r.state.get(), ins, outs);
            ov_hrtf_process_block(r.hrtf.get(), ins, outs);
            ov_hrtf_render(r.hrtf.get(), r.state.get(), ins, outs, 0);
            ov_hrtf_read_meters(r.hrtf.get(), meters);
        }
        EXPECT_EQ(alloc_count(), before) << flags;
    }
}

} // namespace
