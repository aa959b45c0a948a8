// Transient remover: -4 dB steady state, -12 dB floor on a jump and the
// recovery as the tracked peak catches up, the off switch, a separate
// detector, and finite, allocation-free processing.
#include "render/m2n_trm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "support/alloc_count.h"
#include "stage_signals.h"

namespace {

const int trm_frame = 512;

struct Remover {
    m2n_trm_tuning t;
    m2n_trm c;
    m2n_trm_memory m = {};
    std::vector<float> a = std::vector<float>(trm_frame), b = std::vector<float>(trm_frame);
    float* io[2] = {a.data(), b.data()};
    Remover() { m2n_trm_defaults(&t); }
    void setup() { ASSERT_EQ(m2n_trm_setup(&t, 48000, trm_frame, &c, &m), 0); }
    // One block of a sine of the given amplitude, 8 cycles per block (the same
    // energy in every block); returns the gain at its end in dB.
    float block(float amplitude)
    {
        for (int i = 0; i < trm_frame; ++i) a[i] = b[i] = amplitude * std::sin(6.2831853f * 8 * i / trm_frame);
        m2n_trm_process(&c, &m, io, nullptr, io);
        return 20 * std::log10(m.gain);
    }
};

TEST(M2nTrm, SteadyToneSettlesFourDecibelsDown)
{
    Remover r;
    r.setup();
    EXPECT_EQ(r.c.peak.window, 512);  // 12 ms at 48 kHz, limited to the block
    float g = 0;
    for (int k = 0; k < 400; ++k) g = r.block(1.0f);
    EXPECT_NEAR(g, -4.0, 0.01);
}

TEST(M2nTrm, JumpIsPulledToTheFloorUntilTheTrackedPeakCatchesUp)
{
    Remover r;
    r.setup();
    for (int k = 0; k < 400; ++k) r.block(0.1f);
    EXPECT_NEAR(r.block(1.0f), -12.0, 0.05);  // 20 dB up
    // The tracked peak rises with 30 ms per block step: within half a second
    // the gain is back at the steady -4 dB.
    float g = 0;
    for (int k = 0; k < 50; ++k) g = r.block(1.0f);
    EXPECT_NEAR(g, -4.0, 0.05);
}

TEST(M2nTrm, DecayPassesAtUnity)
{
    Remover r;
    r.setup();
    for (int k = 0; k < 400; ++k) r.block(1.0f);
    r.block(0.3f);  // the held last block peak still counts once
    r.block(0.3f);  // 10 dB below the tracked peak: the gain releases to 0 dB
    EXPECT_NEAR(r.block(0.3f), 0.0, 0.05);  // two blocks of 5 ms release from -4 dB
}

TEST(M2nTrm, OffPassesAndDetectorDrivesTheGain)
{
    Remover off;
    off.t.flags = M2N_TRM_OFF;
    off.setup();
    for (int k = 0; k < 10; ++k) EXPECT_FLOAT_EQ(off.block(1.0f), 0.0f);

    // Bursts 60 dB up are floored when the signal is its own detector and left
    // alone with a silent detector (its peaks only decay).
    std::vector<float> z0(trm_frame, 0.0f), z1(trm_frame, 0.0f);
    float* quiet[2] = {z0.data(), z1.data()};
    for (const bool own : {true, false}) {
        Remover r;
        r.setup();
        for (int k = 0; k <= 200; ++k) {
            for (int i = 0; i < trm_frame; ++i) r.a[i] = r.b[i] = (k == 200) ? 100.0f : 0.1f;
            m2n_trm_process(&r.c, &r.m, r.io, own ? nullptr : quiet, r.io);
        }
        EXPECT_NEAR(20 * std::log10(r.m.gain), own ? -12.0 : 0.0, 0.01) << own;
    }
}

TEST(M2nTrm, ResetKeepsTheCurrentPeak)
{
    m2n_trm_memory m = {5, 7, 0.2f, 3};
    m2n_trm_reset(&m);
    EXPECT_EQ(m.tracked, 1.0f);
    EXPECT_EQ(m.current, 7.0f);
    EXPECT_EQ(m.gain, 1.0f);
    EXPECT_EQ(m.last_peak, 100.0f);
}

TEST(M2nTrm, AbuseStaysFiniteWithoutAllocation)
{
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Remover r;
    r.setup();
    for (int f = 0; f < 500; ++f) {
        fill_abuse(rng, f / 5, 7, r.io[0], trm_frame);
        fill_abuse(rng, f / 11, 2, r.io[1], trm_frame);
        if (f % 9 == 0) {
            r.t.flags = f % 2;
            r.t.peak_rise_ms = 100 * unit(rng);
            r.t.peak_margin_dB = 10 * unit(rng) - 8;
            r.t.peak_ratio = 2 * unit(rng);
            r.t.gain_attack_ms = unit(rng);
            r.t.peak_hold = f % 3 == 0;
        }
        const auto before = alloc_count();
        m2n_trm_update(&r.t, &r.c);
        m2n_trm_process(&r.c, &r.m, r.io, f % 2 ? r.io : nullptr, r.io);
        ASSERT_EQ(alloc_count(), before);
        ASSERT_TRUE(all_finite(r.io[0], trm_frame) && all_finite(r.io[1], trm_frame)) << f;
    }
}

}  // namespace
