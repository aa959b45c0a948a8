// Two-channel level stage: matrix results worked out from the direct/ambience
// split by hand, the transient limiter's floor and steady make-up, peak
// windows, reset, and finite, allocation-free processing.
#include "render/m2n_level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "support/alloc_count.h"
#include "render/m2n_smooth.h"
#include "stage_signals.h"

namespace {

const int n = 512;

struct Pair {
    std::vector<float> a = std::vector<float>(n), b = std::vector<float>(n);
    float* io[2] = {a.data(), b.data()};
};

// Runs blocks of noise x on input 0 and sign * x on input 1 through the stage
// with the given flags; returns the output/input rms ratio of the last block
// on output 0.
float settled_ratio(int flags, float sign, int blocks)
{
    m2n_level_tuning t;
    m2n_level_defaults(&t);
    t.flags = flags;
    m2n_level c;
    m2n_level_memory m;
    m2n_level_setup(&t, 48000, n, &c, &m);
    std::mt19937 rng(3);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    Pair p;
    double in = 0, out = 0;
    for (int k = 0; k < blocks; ++k) {
        in = out = 0;
        for (int i = 0; i < n; ++i) {
            p.a[i] = noise(rng);
            p.b[i] = sign * p.a[i];
            in += p.a[i] * p.a[i];
        }
        m2n_level_process_own(&c, &m, p.io, p.io);
        for (int i = 0; i < n; ++i) out += p.a[i] * p.a[i];
    }
    return (float)std::sqrt(out / in);
}

TEST(M2nLevel, MatrixOnIdenticalAndOppositeInputs)
{
    const float gk = std::pow(10.0f, -12.0f / 20);
    // Fixed centre reduction: identical inputs come out at Gk, opposite ones at 2 - Gk.
    EXPECT_NEAR(settled_ratio(M2N_LEVEL_MATRIX | M2N_LEVEL_FIXED, 1, 200), gk, 1e-3);
    EXPECT_NEAR(settled_ratio(M2N_LEVEL_MATRIX | M2N_LEVEL_FIXED, -1, 200), 2 - gk, 1e-3);
    // Direct/ambience split of identical inputs: Rt = 1, u = 0.98, ambience 0.02,
    // direct shares 0.98, D = 1 - 0.98^2, so a00 + a01 = (0.0392 Gk + 0.0004) / 0.0396.
    EXPECT_NEAR(settled_ratio(M2N_LEVEL_MATRIX, 1, 200), (0.0392 * gk + 0.0004) / 0.0396, 2e-3);
    // Identity over both, and no matrix at all.
    EXPECT_NEAR(settled_ratio(M2N_LEVEL_MATRIX | M2N_LEVEL_FIXED | M2N_LEVEL_IDENTITY, 1, 50), 1.0, 1e-6);
    EXPECT_NEAR(settled_ratio(0, -1, 50), 1.0, 1e-6);
}

TEST(M2nLevel, LimiterHoldsMakeupWhenSteadyAndFloorsAJump)
{
    m2n_level_tuning t;
    m2n_level_defaults(&t);
    t.flags = M2N_LEVEL_LIMITER;
    m2n_level c;
    m2n_level_memory m;
    m2n_level_setup(&t, 48000, n, &c, &m);
    Pair p;
    auto run = [&](float amplitude) {
        for (int i = 0; i < n; ++i) p.a[i] = p.b[i] = (i % 2 ? amplitude : -amplitude);
        m2n_level_process_own(&c, &m, p.io, p.io);
        return std::fabs(p.a[n - 1]) / amplitude;
    };
    float g = 0;
    for (int k = 0; k < 1500; ++k) g = run(1.0f);
    EXPECT_NEAR(20 * std::log10(g), 1.0, 0.01);  // Gm, +1 dB
    // 20 dB up: far beyond the 2 dB margin, so the floor of -12 dB times Gm.
    EXPECT_NEAR(20 * std::log10(run(10.0f)), -11.0, 0.05);
}

TEST(M2nLevel, PeakWindows)
{
    struct Case {
        float fs;
        int n;
        float ms;
        int window;
    };
    const Case cases[] = {{48000, 512, 3, 128}, {96000, 1024, 3, 256}, {48000, 512, 12, 512},
                          {44100, 512, 3, 128}, {48000, 512, 0, 1}};
    for (const Case& k : cases) {
        EXPECT_EQ(m2n_peak_window(k.n, k.fs, k.ms), k.window) << k.fs << " " << k.n << " " << k.ms;
        m2n_level_tuning t;
        m2n_level_defaults(&t);
        t.peak_window_ms = k.ms;
        m2n_level c;
        m2n_level_memory m;
        m2n_level_setup(&t, k.fs, k.n, &c, &m);
        EXPECT_EQ(c.peak.window, k.window);
    }
}

TEST(M2nLevel, ResetGivesIdentityAndFirstBlockMovesTowardsTheTargets)
{
    m2n_level_tuning t;
    m2n_level_defaults(&t);
    m2n_level c;
    m2n_level_memory m;
    m2n_level_setup(&t, 48000, n, &c, &m);
    EXPECT_EQ(m.a00, 1.0f);
    EXPECT_EQ(m.a01, 0.0f);
    EXPECT_EQ(m.a10, 0.0f);
    EXPECT_EQ(m.a11, 1.0f);
    EXPECT_EQ(m.peak.gain, 1.0f);
    EXPECT_FLOAT_EQ(m.level_gain, std::pow(10.0f, 8.0f / 20));
    EXPECT_FLOAT_EQ(m.out_level, 0.1f * std::pow(10.0f, -0.4f));
    Pair p;
    for (int i = 0; i < n; ++i) p.a[i] = p.b[i] = std::sin(0.01f * i);
    m2n_level_process(&c, &m, p.io, p.io, M2N_LEVEL_MATRIX | M2N_LEVEL_FIXED);
    // The fixed matrix's cross terms head for Gk - 1 at the 60 ms floor rate at least.
    const float floor_c = 1 - std::exp(-1.0f / (0.06f * 48000));
    const float gk = std::pow(10.0f, -0.6f);
    EXPECT_LT(m.a01, 0.0f);
    EXPECT_LE(m.a01, (gk - 1) * (1 - std::pow(1 - floor_c, (float)n)) + 1e-6f);
    EXPECT_FLOAT_EQ(m.a01, m.a10);
    EXPECT_EQ(m.a00, 1.0f);
}

TEST(M2nLevel, LevelGainAloneFollowsTheCallersLevels)
{
    m2n_level_tuning t;
    m2n_level_defaults(&t);
    m2n_level c;
    m2n_level_memory m;
    m2n_level_setup(&t, 48000, n, &c, &m);
    Pair p;
    // Output 6 dB below the input: L = 10 log10((0.25 + 1e-4) / (1 + 1e-4)),
    // U = 10^((-4 - L) / 20), target Gl U.
    for (int k = 0; k < 2000; ++k) {
        std::fill(p.a.begin(), p.a.end(), 1.0f);
        std::fill(p.b.begin(), p.b.end(), 1.0f);
        m2n_level_gain(&c, &m, p.io, 0.25f, 1.0f);
    }
    EXPECT_NEAR(20 * std::log10(p.a[n - 1]), 8.0 - 4.0 - 10 * std::log10(0.2501 / 1.0001), 1e-3);
    EXPECT_EQ(p.a[n - 1], p.b[n - 1]);
}

TEST(M2nLevel, AbuseStaysFiniteWithoutAllocation)
{
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> bits(0, 0xFFF);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    m2n_level_tuning t;
    m2n_level_defaults(&t);
    m2n_level c;
    m2n_level_memory m[2];
    m2n_level_setup(&t, 48000, n, &c, &m[0]);
    m2n_level_reset(&c, &m[1]);
    Pair p, q;
    for (int f = 0; f < 600; ++f) {
        fill_abuse(rng, f / 9, 3, p.io[0], n);
        fill_abuse(rng, f / 13, 5, p.io[1], n);
        if (f % 7 == 0) {
            t.flags = bits(rng) & 0x83F;
            t.direct_keep_dB = -30 * unit(rng);
            t.direct_margin_dB = 12 * unit(rng) - 10;
            t.level_target_dB = 20 * unit(rng) - 10;
            t.matrix_mode = f % 3;
            t.estimator.rt60_ms = 1000 * unit(rng);
            t.estimator.er_ms = f % 2 ? 5000.0f : 40.0f;
            t.estimator.flags = bits(rng) & 0xF;
        }
        const auto before = alloc_count();
        m2n_level_update(&t, &c);
        m2n_level_process(&c, &m[0], p.io, q.io, bits(rng) & 0x83F);
        m2n_level_process_own(&c, &m[1], p.io, p.io);
        m2n_level_gain(&c, &m[0], q.io, 1e6f * unit(rng), f % 4 ? 1.0f : 0.0f);
        ASSERT_EQ(alloc_count(), before);
        for (int j = 0; j < 2; ++j) {
            ASSERT_TRUE(all_finite(p.io[j], n)) << f;
            ASSERT_TRUE(all_finite(q.io[j], n)) << f;
        }
    }
}

}  // namespace
