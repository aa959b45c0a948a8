// Band stage: rate limits, defaults, the band split's summed response (scipy),
// pass-through cases, the removers inside the stage, the shared level memory
// of the gain operation, and finite, allocation-free processing under abuse.
#include "render/m2n_band.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "support/alloc_count.h"
#include "render/m2n_status.h"
#include "stage_signals.h"
#include "upmix_fixture.h"

namespace {

const int band_frame = 512;

struct BandStage {
    m2n_band_setup setup;
    m2n_band_tuning tuning;
    m2n_band* stage = nullptr;
    std::vector<float> a = std::vector<float>(band_frame), b = std::vector<float>(band_frame);
    std::vector<float> y0 = std::vector<float>(band_frame), y1 = std::vector<float>(band_frame);
    float* in[2] = {a.data(), b.data()};
    float* out[2] = {y0.data(), y1.data()};
    BandStage()
    {
        m2n_band_defaults(&setup, &tuning);
        setup.frame_length = band_frame;
    }
    ~BandStage() { m2n_band_free(stage); }
    int create() { return m2n_band_create(&stage, &setup, &tuning); }
    // Frames of a sine of `cycles` per frame and amplitude amp on both inputs;
    // returns the output amplitude of the last frame on output 1.
    double sine(int cycles, int frames, float amp = 1.0f)
    {
        for (int f = 0; f < frames; ++f) {
            for (int i = 0; i < band_frame; ++i) a[i] = b[i] = amp * std::sin(6.283185307f * cycles * i / band_frame);
            m2n_band_process(stage, in, out);
        }
        double e = 0;
        for (float v : y1) e += v * v;
        return std::sqrt(e / (band_frame / 2));
    }
};

TEST(M2nBand, CreateChecksTheRateAndSetsTwoChannels)
{
    struct Case {
        float rate;
        int frame;
        int status;
    };
    const Case cases[] = {{48000, 480, M2N_OK}, {44100, 512, M2N_OK}, {96000, 1024, M2N_OK},
                          {32000, 512, M2N_ERR_RATE}, {100000, 512, M2N_ERR_RATE}, {48000, 0, M2N_ERR_COUNT}};
    for (const Case& c : cases) {
        BandStage s;
        s.setup = {c.rate, c.frame, 7};
        EXPECT_EQ(s.create(), c.status) << c.rate;
        EXPECT_EQ(s.stage != nullptr, c.status == M2N_OK);
        if (s.stage) EXPECT_EQ(s.setup.channels, 2);
    }
}

TEST(M2nBand, DefaultsDriveEveryBandsLevelStage)
{
    BandStage s;
    EXPECT_EQ(s.setup.frame_length, band_frame);
    ASSERT_EQ(s.create(), 0);
    // 0x1E072: Linkwitz-Riley crossovers, both removers; matrix, estimator and
    // level gain in every band; the limiter in none (band flag 0x4 is clear).
    EXPECT_TRUE(s.stage->xover.linkwitz_riley);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s.stage->band_flags[i], M2N_LEVEL_MATRIX | M2N_LEVEL_GAIN | M2N_LEVEL_ESTIMATOR) << i;
    EXPECT_EQ(s.tuning.level_tuning.flags, M2N_LEVEL_MATRIX | M2N_LEVEL_GAIN | M2N_LEVEL_ESTIMATOR);
    EXPECT_EQ(s.tuning.level_tuning.estimator.flags, M2N_ESTIMATOR_NORMALISE);
    EXPECT_TRUE(s.stage->trm1_filter && s.stage->trm2_filter);
    // With band flag 0x4 the limiter stays in band 2 only.
    s.tuning.flags |= M2N_BAND_LIMITER;
    m2n_band_update(s.stage, &s.tuning);
    for (int i = 0; i < 4; ++i) EXPECT_EQ((s.stage->band_flags[i] & M2N_LEVEL_LIMITER) != 0, i == 2) << i;
    m2n_band_update(nullptr, &s.tuning);  // no effect, no crash
}

TEST(M2nBand, BandsAddUpToTheCrossoverSum)
{
    const std::vector<double> cycles = fixture_row("xover_cycles");
    for (const bool lr : {true, false}) {
        const std::vector<double> expected = fixture_row(lr ? "xover_band_lr" : "xover_band_bw");
        ASSERT_EQ(expected.size(), cycles.size());
        for (size_t i = 0; i < cycles.size(); ++i) {
            BandStage s;
            s.tuning.flags = M2N_BAND_BYPASS | M2N_BAND_SUM | (lr ? M2N_BAND_LR_XOVER : 0);
            ASSERT_EQ(s.create(), 0);
            EXPECT_NEAR(s.sine((int)cycles[i], 30), expected[i], 1e-3) << lr << " " << cycles[i];
        }
    }
}

TEST(M2nBand, PassThroughCases)
{
    // No sum flag: the input times the output gain, whatever the level stage does.
    BandStage plain;
    plain.tuning.flags = 0;
    plain.tuning.out_gain_dB = 6;
    ASSERT_EQ(plain.create(), 0);
    EXPECT_NEAR(plain.sine(3, 3, 0.5f), 0.5 * std::pow(10.0, 0.3), 1e-5);
    // Bypass: output gain 1 even with a gain set.
    BandStage bypass;
    bypass.tuning.flags = M2N_BAND_BYPASS;
    bypass.tuning.out_gain_dB = 6;
    ASSERT_EQ(bypass.create(), 0);
    EXPECT_NEAR(bypass.sine(3, 3), 1.0, 1e-5);
    // One band: the pair itself through the level stage (fixed matrix: Gk on identical inputs).
    BandStage one;
    one.tuning.flags = M2N_BAND_MATRIX | M2N_BAND_FIXED_MATRIX;
    one.tuning.band_count = 1;
    ASSERT_EQ(one.create(), 0);
    EXPECT_NEAR(one.sine(3, 100), std::pow(10.0, -13.2 / 20), 1e-3);
    // The input pair stays untouched.
    for (int i = 0; i < band_frame; ++i) EXPECT_EQ(one.a[i], std::sin(6.283185307f * 3 * i / band_frame));
}

TEST(M2nBand, InPlaceEqualsSeparateBuffers)
{
    BandStage sep, inplace;
    ASSERT_EQ(sep.create(), 0);
    ASSERT_EQ(inplace.create(), 0);
    std::mt19937 rng(4);
    for (int f = 0; f < 20; ++f) {
        fill_abuse(rng, 0, 1, sep.in[0], band_frame);
        fill_abuse(rng, 3, 1, sep.in[1], band_frame);
        inplace.a = sep.a;
        inplace.b = sep.b;
        m2n_band_process(sep.stage, sep.in, sep.out);
        m2n_band_process(inplace.stage, inplace.in, inplace.in);
        ASSERT_EQ(sep.y0, inplace.a);
        ASSERT_EQ(sep.y1, inplace.b);
    }
}

TEST(M2nBand, RemoversInsideTheStage)
{
    // Remover 1 alone without its prefilter: a steady tone settles 4 dB down.
    BandStage s;
    s.tuning.flags = M2N_BAND_TRM1;
    s.tuning.trm1_hp_Hz = 20;
    ASSERT_EQ(s.create(), 0);
    EXPECT_FALSE(s.stage->trm1_filter);
    EXPECT_NEAR(20 * std::log10(s.sine(8, 300)), -4.0, 0.02);
    // A steady low tone (94 Hz) with a high tone (3 kHz) that starts suddenly:
    // remover 2, listening below 400 Hz, stays at its steady -4 dB; remover 1,
    // listening above 2 kHz (whose tracked peak is still falling from its reset
    // value over the faint low-tone residue, so it stands at 0 dB), pulls the
    // onset down to its floor.
    for (const int flag : {M2N_BAND_TRM1, M2N_BAND_TRM2}) {
        BandStage r;
        r.tuning.flags = flag;
        r.tuning.trm1_hp_Hz = 2000;
        ASSERT_EQ(r.create(), 0);
        for (int f = 0; f < 301; ++f) {
            const float high = f == 300 ? 1.0f : 0.0f;
            for (int i = 0; i < band_frame; ++i)
                r.a[i] = r.b[i] = std::sin(6.283185307f * i / band_frame) + high * std::sin(6.283185307f * 32 * i / band_frame);
            m2n_band_process(r.stage, r.in, r.out);
            if (f == 299) {
                const m2n_trm_memory& m = flag == M2N_BAND_TRM1 ? r.stage->trm1_memory : r.stage->trm2_memory;
                ASSERT_NEAR(20 * std::log10(m.gain), flag == M2N_BAND_TRM1 ? 0.0 : -4.0, 0.05);
            }
        }
        const m2n_trm_memory& m = flag == M2N_BAND_TRM1 ? r.stage->trm1_memory : r.stage->trm2_memory;
        EXPECT_NEAR(20 * std::log10(m.gain), flag == M2N_BAND_TRM1 ? -12.0 : -4.0, 0.1) << flag;
    }
}

TEST(M2nBand, GainSharesBandZerosLevelMemory)
{
    BandStage s;
    ASSERT_EQ(s.create(), 0);
    const float start = s.stage->level_memory[0].level_gain;
    for (int k = 0; k < 50; ++k) m2n_band_gain(s.stage, s.in, 0.01f, 1.0f);
    EXPECT_NE(s.stage->level_memory[0].level_gain, start);
    EXPECT_EQ(s.stage->level_memory[1].level_gain, start);
}

TEST(M2nBand, AbuseStaysFiniteWithoutAllocation)
{
    BandStage s;
    ASSERT_EQ(s.create(), 0);
    std::mt19937 rng(8);
    std::uniform_int_distribution<int> bits(0, 0xFFFFFF);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int f = 0; f < 400; ++f) {
        fill_abuse(rng, f / 6, 2, s.in[0], band_frame);
        fill_abuse(rng, f / 10 + 1, 9, s.in[1], band_frame);
        const auto before = alloc_count();
        if (f % 5 == 0) {
            s.tuning.flags = bits(rng);
            s.tuning.band_count = 1 + bits(rng) % 4;
            s.tuning.band_mute[bits(rng) % 4] = f % 2;
            s.tuning.out_gain_dB = 12 * unit(rng) - 6;
            s.tuning.level_tuning.direct_margin_dB = f % 3 ? -10.0f : 0.0f;
            s.tuning.level_tuning.estimator.rt60_ms = 50.0f * (float)(bits(rng) % 40);
            s.tuning.trm1_hp_Hz = 16000 * unit(rng);
            s.tuning.trm2_lp_Hz = 2000 * unit(rng);
            m2n_band_update(s.stage, &s.tuning);
        }
        m2n_band_process(s.stage, s.in, f % 2 ? s.in : s.out);
        m2n_band_gain(s.stage, s.out, 1e4f * unit(rng), 1e4f * unit(rng));
        ASSERT_EQ(alloc_count(), before) << f;
        for (int j = 0; j < 2; ++j) {
            ASSERT_TRUE(all_finite(s.in[j], band_frame)) << f;
            ASSERT_TRUE(all_finite(s.out[j], band_frame)) << f;
        }
        if (f == 200) m2n_band_reset(s.stage);
    }
}

}  // namespace
