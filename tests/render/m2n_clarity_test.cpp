// Clarity stage: rate and channel limits, bypass identity, the computed level
// curve (numpy), the band split's summed response (scipy), and finite,
// allocation-free processing under abuse.
#include "render/m2n_clarity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "support/alloc_count.h"
#include "render/m2n_status.h"
#include "stage_signals.h"
#include "upmix_fixture.h"

namespace {

// Signals of `channels` x frame samples as pointer tables.
struct Signals {
    std::vector<std::vector<float>> data;
    std::vector<float*> ptr;
    Signals(int channels, int frame) : data(channels, std::vector<float>(frame)), ptr(channels)
    {
        for (int j = 0; j < channels; ++j) ptr[j] = data[j].data();
    }
};

struct ClarityStage {
    m2n_clarity_setup setup;
    m2n_clarity_tuning tuning;
    m2n_clarity* stage = nullptr;
    ClarityStage() { m2n_clarity_defaults(&setup, &tuning); }
    ~ClarityStage() { m2n_free_if_set(stage); }
    int create() { return m2n_clarity_create(&stage, &setup, &tuning); }
};

TEST(M2nClarity, CreateChecksRateAndChannelCount)
{
    struct Case {
        float rate;
        int channels;
        int frame;
        int status;
    };
    const Case cases[] = {
        {48000, 2, 512, M2N_OK},         {44100, 16, 512, M2N_OK},        {96000, 2, 1024, M2N_OK},
        {32000, 2, 512, M2N_ERR_RATE},   {96001, 2, 512, M2N_ERR_RATE},   {48000, 17, 512, M2N_ERR_COUNT},
        {48000, 32, 512, M2N_ERR_COUNT}, {48000, 0, 512, M2N_ERR_COUNT},  {48000, 2, 0, M2N_ERR_COUNT},
    };
    for (const Case& c : cases) {
        ClarityStage s;
        s.setup = {c.rate, c.channels, c.frame};
        const auto before = alloc_count();
        EXPECT_EQ(s.create(), c.status) << c.rate << " " << c.channels << " " << c.frame;
        EXPECT_EQ(s.stage != nullptr, c.status == M2N_OK);
        // The allocation counter of the real-time checks sees the stage's allocation.
        if (s.stage) EXPECT_GT(alloc_count(), before);
    }
}

TEST(M2nClarity, ClarityZeroIsTheIdentity)
{
    ClarityStage s;
    // As the renderer sets it for clarity 0: level 1 with the computed curve, clarity off.
    s.tuning.level = 1;
    s.tuning.flags = (s.tuning.flags | M2N_CLARITY_LEVEL_CURVE) & ~M2N_CLARITY_ON;
    ASSERT_EQ(s.create(), 0);
    EXPECT_TRUE(s.stage->flags & M2N_CLARITY_BYPASS);
    std::mt19937 rng(1);
    Signals in(2, 512), out(2, 512), scratch(2, 512);
    for (int f = 0; f < 20; ++f) {
        for (int j = 0; j < 2; ++j) fill_abuse(rng, f + j, 3, in.ptr[j], 512);
        const Signals copy = in;
        m2n_clarity_process(s.stage, in.ptr.data(), out.ptr.data(), scratch.ptr.data());
        for (int j = 0; j < 2; ++j) ASSERT_EQ(out.data[j], copy.data[j]);
    }
}

TEST(M2nClarity, ComputedLevelCurve)
{
    const std::vector<double> rows = fixture_row("level_curve_rows");
    ASSERT_EQ(rows.size() % 5, 0u);
    for (size_t r = 0; r < rows.size(); r += 5) {
        for (const bool alt : {false, true}) {
            SCOPED_TRACE("level " + std::to_string(rows[r]) + (alt ? " alternative" : ""));
            m2n_clarity_tuning t;
            m2n_clarity_defaults(nullptr, &t);
            t.level = (float)rows[r];
            t.curve_exponent = (float)rows[r + 1];
            t.flags = M2N_CLARITY_LEVEL_CURVE | (alt ? M2N_CLARITY_ALT_CURVE : 0);
            EXPECT_EQ(m2n_clarity_configure(nullptr, &t), 0);
            for (int k = 0; k < 4; ++k) {
                const double in = alt ? (k == 0 ? -48.39 * 0.58333 : -28.2275) : rows[r + 2];
                EXPECT_NEAR(t.band[k].curve_in_dB, in, 1e-3);
                EXPECT_NEAR(t.band[k].curve_out_dB, rows[r + (alt ? 4 : 3)], 1e-3);
                EXPECT_EQ(t.band[k].gain_dB, 0.0f);
                EXPECT_EQ(t.band[k].level_fall_ms, 300.0f);
            }
            EXPECT_TRUE(t.flags & M2N_CLARITY_SHARED_BAND);
            EXPECT_EQ(t.measure_dB, 20.0f);
            EXPECT_EQ(t.active_gain_dB, 0.0f);
        }
    }
    // The renderer's level of 1: -39.745 x 0.58333 = -23.18 dB.
    m2n_clarity_tuning t;
    m2n_clarity_defaults(nullptr, &t);
    t.level = 1;
    t.flags |= M2N_CLARITY_LEVEL_CURVE;
    m2n_clarity_configure(nullptr, &t);
    EXPECT_NEAR(t.band[2].curve_in_dB, -23.18, 0.005);
    EXPECT_NEAR(t.band[2].curve_out_dB, -23.18, 0.005);
}

// Output/input amplitude of a sine of `cycles` per 512-sample frame after 1.5 s
// through the stage with unit band gains.
double band_sum_gain(m2n_clarity_tuning& t, int cycles)
{
    ClarityStage s;
    s.tuning = t;
    EXPECT_EQ(s.create(), 0);
    Signals in(2, 512), out(2, 512), scratch(2, 512);
    for (int f = 0; f < 140; ++f) {
        for (int i = 0; i < 512; ++i)
            in.data[0][i] = in.data[1][i] = std::sin(6.283185307 * cycles * i / 512);
        m2n_clarity_process(s.stage, in.ptr.data(), out.ptr.data(), scratch.ptr.data());
    }
    double e = 0;
    for (float v : out.data[1]) e += v * v;
    return std::sqrt(e / 256);
}

TEST(M2nClarity, BandsAddUpToTheCrossoverSum)
{
    const std::vector<double> cycles = fixture_row("xover_cycles");
    for (const bool lr : {true, false}) {
        const std::vector<double> expected = fixture_row(lr ? "xover_clarity_lr" : "xover_clarity_bw");
        ASSERT_EQ(expected.size(), cycles.size());
        for (size_t i = 0; i < cycles.size(); ++i) {
            m2n_clarity_tuning t;
            m2n_clarity_defaults(nullptr, &t);
            // Unit band gains: no level measure, no estimators, processing forced on.
            t.flags = M2N_CLARITY_ALWAYS | (lr ? M2N_CLARITY_LR_XOVER : 0);
            t.active_gain_dB = 0;
            EXPECT_NEAR(band_sum_gain(t, (int)cycles[i]), expected[i], 1e-3) << lr << " " << cycles[i];
        }
    }
    // A skipped band is left out: a tone deep inside band 3 disappears.
    m2n_clarity_tuning t;
    m2n_clarity_defaults(nullptr, &t);
    t.flags = M2N_CLARITY_ALWAYS | M2N_CLARITY_LR_XOVER;
    t.active_gain_dB = 0;
    t.band_skip[3] = 1;
    EXPECT_LT(band_sum_gain(t, 170), 0.05);
}

TEST(M2nClarity, AbuseStaysFiniteWithoutAllocation)
{
    const int channels = 16;
    ClarityStage s;
    s.setup.channels = channels;
    ASSERT_EQ(s.create(), 0);
    std::mt19937 rng(21);
    std::uniform_int_distribution<int> bits(0, 0x7FFFFFFF);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Signals in(channels, 512), out(channels, 512), scratch(channels, 512);
    for (int f = 0; f < 300; ++f) {
        for (int j = 0; j < channels; ++j) fill_abuse(rng, f / 5 + j, 1 + j % 4, in.ptr[j], 512);
        const auto before = alloc_count();
        if (f % 4 == 0) {  // parameters as the renderer changes them
            m2n_clarity_defaults(nullptr, &s.tuning);
            s.tuning.flags = (s.tuning.flags & ~0x1FFFFFFF) | (bits(rng) & 0x1FFFFFFF);
            s.tuning.level = unit(rng);
            s.tuning.amount = unit(rng);
            s.tuning.band_count = 1 + f % 4;
            for (m2n_estimator_tuning& e : s.tuning.estimator) {
                e.er_ms = 5.0f * (float)(bits(rng) % 256);
                e.r_gain_dB = -0.1f * (float)(bits(rng) % 256);
                e.rt60_ms = 50.0f * (float)(bits(rng) % 256);
                e.upper_exponent = 1.5f * unit(rng);
                e.lower_exponent = 1.5f * unit(rng);
                e.floor_dB = -24 * unit(rng);
            }
            m2n_clarity_configure(s.stage, &s.tuning);
        }
        m2n_clarity_process(s.stage, in.ptr.data(), out.ptr.data(), scratch.ptr.data());
        ASSERT_EQ(alloc_count(), before) << "frame " << f;
        for (int j = 0; j < channels; ++j) ASSERT_TRUE(all_finite(out.ptr[j], 512)) << "frame " << f;
        if (f == 150) m2n_clarity_reset(s.stage);
    }
}

}  // namespace
