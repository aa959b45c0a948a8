// Compressor/limiter: settled gains against the textbook static curve, the
// one-pole glides of mute and release, the hold, the meters.
#include "common/ov_complim3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "common/ov_status.h"
#include "support/alloc_count.h"

namespace {

const float kFs = 48000.0f;
const int kBlock = 512;
const double kPiComplim = 3.14159265358979323846;

double db20(double a) { return 20.0 * std::log10(a); }

// A two-channel processor with its buffers; channel 1 carries half of channel 0.
struct Rig {
    ov_complim3_setup setup;
    ov_complim3_params params;
    ov_complim3 c;
    ov_complim3_state s;
    std::vector<float> in[2], out[2];

    Rig()
    {
        ov_complim3_defaults(&setup, &params);
        for (auto* v : {&in[0], &in[1], &out[0], &out[1]})
            v->assign(kBlock, 0.0f);
    }
    void init() { ASSERT_EQ(ov_complim3_init(&c, &s, &setup, &params), 0); }
    // Runs one block whose channel 0 sample n is f(n, block index).
    template <class F> void run(int blockIndex, F f)
    {
        for (int n = 0; n < kBlock; ++n) {
            in[0][n] = f(n + blockIndex * kBlock);
            in[1][n] = 0.5f * in[0][n];
        }
        const float* ip[2] = {in[0].data(), in[1].data()};
        float* op[2] = {out[0].data(), out[1].data()};
        ov_complim3_process(&c, &s, ip, op);
    }
    double gainAt(int n) const { return out[0][n] / in[0][n]; }
    ov_complim3_meter_values meters() const
    {
        ov_complim3_meter_values v;
        ov_complim3_meters(&s, &v);
        return v;
    }
};

// 1500 Hz: four whole periods per 128-sample hop, so every hop sees the same
// mean square a^2/2.
float sine(double amp, int n) { return (float)(amp * std::sin(2.0 * kPiComplim * 1500.0 * n / kFs)); }

}  // namespace

TEST(OvComplim3, DefaultsPassTheSignalUnchanged)
{
    Rig r;
    r.init();
    for (int b = 0; b < 20; ++b) {
        r.run(b, [](int n) { return sine(0.9, n); });
        for (int n = 0; n < kBlock; n += 37) {
            ASSERT_NEAR(r.out[0][n], r.in[0][n], 1e-6);
            ASSERT_NEAR(r.out[1][n], r.in[1][n], 1e-6);
        }
    }
    ov_complim3_meter_values v = r.meters();
    EXPECT_NEAR(v.comp_gain_db, 0.0, 1e-4);
    EXPECT_NEAR(v.limit_gain_db, 0.0, 1e-4);
    EXPECT_NEAR(v.total_gain_db, 0.0, 1e-4);
    EXPECT_NEAR(v.peak_db, db20(0.9), 1e-3);
}

TEST(OvComplim3, FreshStateMeters)
{
    Rig r;
    r.init();
    ov_complim3_meter_values v = r.meters();
    EXPECT_NEAR(v.comp_gain_db, 0.0, 1e-4);
    EXPECT_NEAR(v.limit_gain_db, 0.0, 1e-4);
    EXPECT_NEAR(v.total_gain_db, 0.0, 1e-4);
    EXPECT_NEAR(v.peak_db, -200.0, 1e-3);
    EXPECT_NEAR(v.level_db, -100.0, 1e-3);
    EXPECT_NEAR(v.long_level_db, -200.0, 1e-3);
}

// A steady sine settles at the static curve of a feed-forward compressor and
// a hard limiter: above threshold the compressor gives (1/ratio - 1) dB per dB,
// the limiter brings the compressed level down to its threshold.
struct SteadyCase {
    const char* name;
    int flags;
    double level_db;  // sine level: mean square (peak with OV_COMPLIM3_PEAK), dB
    float in_gain, out_gain, comp_gain, ratio, limit_threshold;
    double expect_gain_db;  // settled output / input
    double expect_comp_db;  // compressor meter
};

const SteadyCase kSteady[] = {
    // 12 dB above -24 dB at ratio 4: 0.75 x 12 = 9 dB of reduction.
    {"ratio4", OV_COMPLIM3_COMPRESS, -12, 0, 0, 0, 4, -12, -9, -9},
    {"ratio2", OV_COMPLIM3_COMPRESS, -12, 0, 0, 0, 2, -12, -6, -6},
    {"makeup", OV_COMPLIM3_COMPRESS, -12, 0, 0, 3, 4, -12, -6, -6},
    {"below", OV_COMPLIM3_COMPRESS, -30, 0, 0, 0, 4, -12, 0, 0},
    // The detector's input gain lifts the level it sees, not the signal.
    {"in_gain", OV_COMPLIM3_COMPRESS, -18, 6, 0, 0, 4, -12, -9, -9},
    {"peak", OV_COMPLIM3_COMPRESS | OV_COMPLIM3_PEAK, -12, 0, 0, 0, 4, -12, -9, -9},
    // The limiter alone: 6 dB over its threshold.
    {"limit", OV_COMPLIM3_LIMIT, -6, 0, 0, 0, 4, -12, -6, 0},
    // Compressed to -12 - 9 = -21 dB... then limited from there to -24 dB.
    {"both", OV_COMPLIM3_COMPRESS | OV_COMPLIM3_LIMIT, -12, 0, 0, 0, 4, -24, -12, -9},
    // Output gain in dB scales the amplitude by 10^(dB/20).
    {"out_gain", 0, -12, 0, 6, 0, 4, -12, 6, 0},
    {"out_cut", 0, -12, 0, -10, 0, 4, -12, -10, 0},
    {"bypass", OV_COMPLIM3_BYPASS | OV_COMPLIM3_COMPRESS | OV_COMPLIM3_LIMIT, -6, 0, 6, 0, 4, -24, 0, 0},
};

TEST(OvComplim3, SteadySineSettlesOnTheStaticCurve)
{
    for (const SteadyCase& k : kSteady) {
        SCOPED_TRACE(k.name);
        Rig r;
        r.params.flags = k.flags;
        r.params.in_gain = k.in_gain;
        r.params.out_gain = k.out_gain;
        r.params.comp_gain = k.comp_gain;
        r.params.ratio = k.ratio;
        r.params.limit_threshold = k.limit_threshold;
        r.init();
        // Mean square a^2/2, or peak a with peak detection.
        const double p = std::pow(10.0, k.level_db / 20.0);
        const double amp = (k.flags & OV_COMPLIM3_PEAK) ? p : p * std::sqrt(2.0);
        for (int b = 0; b < 200; ++b)
            r.run(b, [&](int n) { return sine(amp, n); });
        double ein = 0, eout = 0;
        for (int n = 0; n < kBlock; ++n) {
            ein += (double)r.in[0][n] * r.in[0][n];
            eout += (double)r.out[0][n] * r.out[0][n];
        }
        EXPECT_NEAR(10.0 * std::log10(eout / ein), k.expect_gain_db, 0.05);
        EXPECT_NEAR(r.meters().comp_gain_db, k.expect_comp_db, 0.05);
    }
}

TEST(OvComplim3, MuteGlidesToZeroWithTheFastTimeConstant)
{
    Rig r;
    r.params.flags = OV_COMPLIM3_MUTE;
    r.init();
    r.run(0, [](int) { return 0.5f; });
    // A one-pole glide of 10 ms: e^-1 after 480 samples.
    EXPECT_NEAR(r.gainAt(479), std::exp(-1.0), 1e-4);
    EXPECT_NEAR(r.gainAt(0), std::exp(-1.0 / 480.0), 1e-6);
    for (int b = 1; b < 20; ++b)
        r.run(b, [](int) { return 0.5f; });
    EXPECT_LT(std::fabs(r.out[0][kBlock - 1]), 1e-8);
}

TEST(OvComplim3, HoldLengthIsRoundedAndLimited)
{
    const struct { float hold_ms; int returned, hold; } cases[] = {
        {0, 0, 0}, {10, 4, 4},  // 10 ms = 3.75 hops
        {50, 19, 10},           // 18.75 hops, limited to the ring
    };
    for (const auto& k : cases) {
        Rig r;
        r.params.hold_ms = k.hold_ms;
        r.init();
        EXPECT_EQ(ov_complim3_setparams(&r.c, &r.params), k.returned);
        EXPECT_EQ(r.c.hold, k.hold);
    }
}

// Instant detectors and gain: the gain of each hop shows the detector level.
static void makeInstant(Rig& r, float hold_ms)
{
    r.params.flags = OV_COMPLIM3_COMPRESS;
    r.params.comp_attack_ms = r.params.comp_release_ms = 1e-4f;
    r.params.gain_fast_ms = r.params.gain_slow_ms = 1e-4f;
    r.params.comp_max_rise = 200.0f;
    r.params.hold_ms = hold_ms;
    r.init();
}

TEST(OvComplim3, HoldKeepsTheLoudestHopForHoldHops)
{
    // Hold 4 hops; one loud hop after a quiet start, then quiet again.
    Rig r;
    makeInstant(r, 128.0f * 4 / 48.0f);
    ASSERT_EQ(r.c.hold, 4);
    const int loudHop = 8;
    auto signal = [&](int n) { return (n / 128 == loudHop) ? 0.5f : 0.001f; };
    std::vector<double> hopGain;
    for (int b = 0; b < 5; ++b) {
        r.run(b, signal);
        for (int h = 0; h < 4; ++h)
            hopGain.push_back(db20(r.gainAt(h * 128 + 127)));
    }
    // Quiet hops after the ring has been filled once pass at 0 dB.
    EXPECT_NEAR(hopGain[loudHop - 1], 0.0, 1e-3);
    // Mean square 0.25, about 18 dB over: three quarters of that is taken
    // off, for the loud hop and the three after it.
    const double reduction = 0.75 * (-24.0 - 10.0 * std::log10(0.25));
    for (int h = loudHop; h < loudHop + 4; ++h)
        EXPECT_NEAR(hopGain[h], reduction, 1e-3) << h;
    EXPECT_NEAR(hopGain[loudHop + 4], 0.0, 1e-3);
}

TEST(OvComplim3, ReleaseFollowsItsTimeConstant)
{
    // The detector decays as exp(-t / release) once the signal drops away.
    Rig r;
    makeInstant(r, 0);
    r.params.comp_release_ms = 10 * 128 / 48.0f;  // ten hops
    r.params.comp_threshold = -60.0f;
    r.params.ratio = 1e6f;  // slope 1: the gain in dB mirrors the level
    ov_complim3_setparams(&r.c, &r.params);
    for (int b = 0; b < 4; ++b)
        r.run(b, [](int n) { return sine(std::sqrt(2.0) * 0.1, n); });  // -20 dB
    r.run(4, [](int) { return 0.0f; });
    // Block 4 has hops 1..4 of the release; a probe of tiny amplitude shows the gain.
    r.run(5, [](int) { return 1e-6f; });
    for (int h = 0; h < 4; ++h) {
        const double hops = 5 + h;
        const double level_db = -20.0 + 10.0 * std::log10(std::exp(-hops / 10.0));
        EXPECT_NEAR(db20(r.gainAt(h * 128 + 127)), -60.0 - level_db, 0.02) << h;
    }
}

TEST(OvComplim3, LongTermLevelFollowsTheBlockLevel)
{
    Rig r;
    r.params.flags = OV_COMPLIM3_LONG;
    r.params.long_max_rise = 200.0f;
    r.init();
    for (int b = 0; b < 400; ++b)
        r.run(b, [](int n) { return sine(std::sqrt(2.0) * 0.1, n); });
    EXPECT_NEAR(r.meters().long_level_db, -20.0, 0.05);
}

TEST(OvComplim3, InPlaceEqualsOutOfPlace)
{
    Rig a, b;
    for (Rig* r : {&a, &b}) {
        r->params.flags = OV_COMPLIM3_COMPRESS | OV_COMPLIM3_LIMIT;
        r->init();
    }
    for (int blk = 0; blk < 10; ++blk) {
        a.run(blk, [](int n) { return sine(0.7, n); });
        std::vector<float> x0(kBlock), x1(kBlock);
        for (int n = 0; n < kBlock; ++n) {
            x0[n] = sine(0.7, n + blk * kBlock);
            x1[n] = 0.5f * x0[n];
        }
        float* io[2] = {x0.data(), x1.data()};
        ov_complim3_process(&b.c, &b.s, io, io);
        for (int n = 0; n < kBlock; ++n)
            ASSERT_EQ(x0[n], a.out[0][n]);
    }
}

TEST(OvComplim3, ProcessAllocatesNothing)
{
    Rig r;
    r.params.flags = 0x7e;
    r.params.hold_ms = 20;
    r.init();
    const std::size_t before = alloc_count();
    for (int b = 0; b < 20; ++b) {
        const float* ip[2] = {r.in[0].data(), r.in[1].data()};
        float* op[2] = {r.out[0].data(), r.out[1].data()};
        ov_complim3_process(&r.c, &r.s, ip, op);
    }
    EXPECT_EQ(alloc_count(), before);
}

TEST(OvComplim3, ShortLastHop)
{
    // A block that is not a whole number of hops still processes every sample.
    Rig r;
    r.setup.block = 300;
    r.params.out_gain = -6.0f;
    r.params.gain_fast_ms = r.params.gain_slow_ms = 1e-4f;
    r.init();
    std::vector<float> x(300, 0.25f), y(300, 0.0f);
    const float* ip[1] = {x.data()};
    float* op[1] = {y.data()};
    r.c.channels = 1;
    ov_complim3_process(&r.c, &r.s, ip, op);
    EXPECT_NEAR(y[299], 0.25 * std::pow(10.0, -6.0 / 20.0), 1e-6);
}

// Set-ups that could not process are refused, and leave the coefficients
// as they were.
TEST(OvComplim3, InitRefusesSizesThatCannotProcess)
{
    struct Case {
        const char* what;
        int block;
        float hop, fs;
        int result;
    };
    const Case cases[] = {
        {"hop 0", 512, 0.0f, 48000.0f, OV_ERR_SIZE},
        {"hop 0.5 truncates to 0", 512, 0.5f, 48000.0f, OV_ERR_SIZE},
        {"negative hop", 512, -128.0f, 48000.0f, OV_ERR_SIZE},
        {"hop NaN", 512, NAN, 48000.0f, OV_ERR_SIZE},
        {"hop beyond an int", 512, 3e9f, 48000.0f, OV_ERR_SIZE},
        {"block 0", 0, 128.0f, 48000.0f, OV_ERR_SIZE},
        {"rate 0", 512, 128.0f, 0.0f, OV_ERR_RATE},
        {"hop 1", 512, 1.0f, 48000.0f, OV_OK},
        {"hop above the block", 64, 128.0f, 48000.0f, OV_OK},
    };
    for (const Case& k : cases) {
        Rig r;
        r.setup.block = k.block;
        r.setup.hop = k.hop;
        r.setup.fs = k.fs;
        std::memset(&r.c, 0x5A, sizeof r.c);
        ov_complim3 before = r.c;
        EXPECT_EQ(ov_complim3_init(&r.c, &r.s, &r.setup, &r.params), k.result) << k.what;
        if (k.result != OV_OK)
            EXPECT_EQ(std::memcmp(&before, &r.c, sizeof r.c), 0) << k.what;
    }
}
