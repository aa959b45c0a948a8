// Reverberation estimator: kernel, knees and gains against the numpy model of
// upmix_stages_oracle.py; steady and stopped signals; the switched-off estimator.
#include "render/m2n_estimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "upmix_fixture.h"

namespace {

// The clarity stage's estimator records at 48 kHz with 512-sample blocks.
m2n_estimator_tuning clarity_record(int band)
{
    static const float r_gain[4] = {-3, -4, -5, -6};
    static const float rt60[4] = {800, 600, 400, 300};
    static const float attack[4] = {10, 0, 0, 0};
    static const float release[4] = {40, 20, 20, 20};
    return {0, 0, 40, r_gain[band], rt60[band], 0, -0.0f, 2, 1, 1.2f, -10, attack[band], release[band]};
}

TEST(M2nEstimator, KernelSumAndKneesMatchTheRoomModel)
{
    for (int band = 0; band < 4; ++band) {
        SCOPED_TRACE("estimator " + std::to_string(band));
        const m2n_estimator_tuning t = clarity_record(band);
        m2n_estimator e;
        m2n_estimator_history h;
        ASSERT_EQ(m2n_estimator_init(&e, &h, &t, 48000, 512), 0);
        const std::vector<double> kernel = fixture_row("estimator" + std::to_string(band) + "_kernel");
        ASSERT_EQ(kernel.size(), (size_t)M2N_ESTIMATOR_TAPS);
        double sum = 0;
        for (int i = 0; i < M2N_ESTIMATOR_TAPS; ++i) {
            EXPECT_NEAR(e.kernel[i], kernel[i], 1e-6) << "tap " << i;
            sum += e.kernel[i];
        }
        const std::vector<double> s = fixture_row("estimator" + std::to_string(band) + "_sum_knees");
        EXPECT_NEAR(sum, s[0], 1e-5);
        EXPECT_NEAR(e.knee_high, s[2], 1e-5);
        EXPECT_NEAR(e.knee_low, s[3], 1e-5);
    }
    // The worked example: kernel 1, 0, 0, 0, -0.2399, -0.0995 and S = 0.590.
    const m2n_estimator_tuning t = clarity_record(0);
    m2n_estimator e;
    m2n_estimator_history h;
    m2n_estimator_init(&e, &h, &t, 48000, 512);
    EXPECT_NEAR(e.kernel[4], -0.2399, 1e-4);
    EXPECT_NEAR(e.kernel[5], -0.0995, 1e-4);
}

TEST(M2nEstimator, GainSequencesMatchTheModel)
{
    struct Case {
        const char* row;
        int flags;
        float upper, lower, knee_low, floor_dB;
    };
    const Case cases[] = {
        {"estimator_gains_flags0", 0, 0, 2, 1.0f, -10},
        {"estimator_gains_flags4", 4, 0, 2, 0.75f, -10},
        {"estimator_gains_flags2_up", 2, 1.5f, 1.5f, 1.0f, -12},
    };
    const std::vector<double> energies = fixture_row("estimator_energies");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        m2n_estimator_tuning t = clarity_record(0);
        t.flags = c.flags;
        t.upper_exponent = c.upper;
        t.lower_exponent = c.lower;
        t.knee_low = c.knee_low;
        t.floor_dB = c.floor_dB;
        m2n_estimator e;
        m2n_estimator_history h;
        m2n_estimator_init(&e, &h, &t, 48000, 512);
        const std::vector<double> expected = fixture_row(c.row);
        ASSERT_EQ(expected.size(), energies.size());
        for (size_t i = 0; i < energies.size(); ++i)
            ASSERT_NEAR(m2n_estimator_gain(&e, &h, (float)energies[i]), expected[i], 2e-4) << "block " << i;
    }
}

TEST(M2nEstimator, SteadySignalGivesUnityAndAStopFallsToTheFloor)
{
    for (int band = 0; band < 4; ++band) {
        SCOPED_TRACE(band);
        const m2n_estimator_tuning t = clarity_record(band);
        m2n_estimator e;
        m2n_estimator_history h;
        m2n_estimator_init(&e, &h, &t, 48000, 512);
        for (int i = 0; i < 300; ++i) EXPECT_NEAR(m2n_estimator_gain(&e, &h, 2.5f), 1.0f, 1e-6) << i;
        // Silence: the gain only falls, at the release rate, down to -10 dB.
        const float release = 1.0f - std::exp(-512.0f / (t.release_ms * 0.001f * 48000));
        float last = 1.0f;
        for (int i = 0; i < 200; ++i) {
            const float g = m2n_estimator_gain(&e, &h, 0.0f);
            EXPECT_LE(g, last + 1e-6f);
            EXPECT_GE(g, std::pow(1.0f - release, (float)(i + 1)) - 1e-4f);
            last = g;
        }
        EXPECT_NEAR(last, std::pow(10.0f, -0.5f), 1e-5);
    }
}

TEST(M2nEstimator, SwitchedOffGivesTheOutputGainAndLeavesTheHistory)
{
    m2n_estimator_tuning t = clarity_record(1);
    m2n_estimator e;
    m2n_estimator_history h;
    m2n_estimator_init(&e, &h, &t, 48000, 512);
    for (int i = 0; i < 10; ++i) m2n_estimator_gain(&e, &h, 1.0f + i);
    t.flags = M2N_ESTIMATOR_OFF;
    t.out_gain_dB = 6;  // ignored when off
    m2n_estimator_update(&e, &t);
    const m2n_estimator_history before = h;
    EXPECT_FLOAT_EQ(m2n_estimator_gain(&e, &h, 123.0f), 1.0f);
    EXPECT_EQ(h.position, before.position);
    for (int i = 0; i < M2N_ESTIMATOR_RING; ++i) EXPECT_EQ(h.ring[i], before.ring[i]);
    EXPECT_EQ(h.gain, 1.0f);
}

TEST(M2nEstimator, ResetKeepsRingPositionAndKneeState)
{
    const m2n_estimator_tuning t = clarity_record(0);
    m2n_estimator e;
    m2n_estimator_history h;
    m2n_estimator_init(&e, &h, &t, 48000, 512);
    for (int i = 0; i < 150; ++i) m2n_estimator_gain(&e, &h, i % 7 ? 1.0f : 0.0f);
    const int position = h.position, knee = h.knee_state;
    EXPECT_EQ(position, 150 % M2N_ESTIMATOR_RING);
    m2n_estimator_reset(&e, &h);
    EXPECT_EQ(h.position, position);
    EXPECT_EQ(h.knee_state, knee);
    EXPECT_EQ(h.gain, 1.0f);
    EXPECT_EQ(h.previous_ratio, 1.0f);
    EXPECT_EQ(h.hold, 0);
    for (float v : h.ring) EXPECT_EQ(v, 0.0f);
}

// A kernel sum of exactly 1 (no late part) used to turn the late-weight
// normalisation into 0 * inf.
TEST(M2nEstimator, NoLatePartWithNormalisationStaysFinite)
{
    struct Case {
        float er_ms, rt60_ms;
    };
    const Case cases[] = {{40, 1}, {40, 0}, {5000, 800}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.er_ms + 1000 * c.rt60_ms);
        m2n_estimator_tuning t = {M2N_ESTIMATOR_NORMALISE, 0, c.er_ms, 0, c.rt60_ms, 0, 0, 2, 0.5f, 1.2f, -12, 0, 20};
        m2n_estimator e;
        m2n_estimator_history h;
        m2n_estimator_init(&e, &h, &t, 48000, 512);
        EXPECT_TRUE(std::isfinite(e.knee_high) && std::isfinite(e.knee_low) && std::isfinite(e.hold_threshold));
        EXPECT_FLOAT_EQ(e.knee_high, 1.0f);
        for (int i = 0; i < 50; ++i) ASSERT_FLOAT_EQ(m2n_estimator_gain(&e, &h, 3.0f), 1.0f);
    }
}

}  // namespace
