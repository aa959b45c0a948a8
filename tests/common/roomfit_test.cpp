/*
 * Checks the reverberation fit stage by stage, largely against closed forms recomputed in double
 * precision. Those forms rest on two numbers: a, the power ratio of the level, and r, the factor
 * by which the tail falls over one block. Trimming, smoothing and block energies are compared with
 * small arrays worked out by hand. The search is then given curves of known level and decay time
 * and has to return them. The tests share only the constants and synthetic_decay, so they can run
 * in any order.
 */
#include "common/roomfit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

const float kRoomfitFs = 48000.0f;
const int kB = ROOMFIT_BLOCK;

// The block energies of a reverberant tail at power ratio a falling 60 dB in
// rt60 ms, after a direct block of energy 1 (textbook exponential decay).
std::vector<float> synthetic_decay(double level_db, double rt60_ms, int count)
{
    const double a = std::pow(10.0, level_db / 10.0);
    // 60 dB is a power ratio of 10^-6, spread over rt60. A block of 512 samples lasts 10.67 ms at
    // 48 kHz, so 700 ms gives r = 10^(-0.0914) = 0.81.
    const double r = std::pow(10.0, -6.0 * kB / (kRoomfitFs * rt60_ms * 1e-3));
    std::vector<float> e(count);
    // The direct block does not depend on the level; the tail begins at block 1 with a r. The
    // count must be at least 1.
    e[0] = 1.0f;
    for (int k = 1; k < count; ++k) e[k] = (float)(a * std::pow(r, k));
    return e;
}

}  // namespace

TEST(Roomfit, DecayPerBlockIsSixtyDbOverRt60)
{
    float d[3];
    roomfit_decay_response(kRoomfitFs, kB, 0.0f, 1000.0f, 3, d);  // 0 dB: A = 1
    // The exponent is -6 x 512 / (48000 x 1 s) = -0.064, so r is about 0.863.
    const double r = std::pow(10.0, -0.064);
    EXPECT_FLOAT_EQ(d[0], 1.0f);
    EXPECT_NEAR(d[1], r, 1e-6);
    EXPECT_NEAR(d[2], r * r, 1e-6);
}

// The model curve against its closed form: 1, zeros up to h, then
// -A r^h ((1 - A) r)^(k - h).
TEST(Roomfit, ModelCurveMatchesClosedForm)
{
    struct Case {
        float er_ms;
        float level_db;
        float rt60_ms;
        int h;  // early blocks: round(er fs / 1000 / 512) held to 1..14
    };
    const Case cases[] = {
        {20.0f, -8.0f, 700.0f, 2},    // round(1.875)
        {0.0f, -14.0f, 300.0f, 1},    // at least one block
        {45.0f, -3.0f, 1500.0f, 4},   // round(4.22)
        {200.0f, -8.0f, 700.0f, 14},  // all 14 blocks early
        {-5.0f, -8.0f, 700.0f, 1},
    };
    for (const Case& c : cases) {
        float m[ROOMFIT_MODEL_LEN];
        roomfit_model_curve(kRoomfitFs, kB, c.er_ms, c.level_db, c.rt60_ms, m);
        const double a = std::pow(10.0, c.level_db / 10.0);
        const double r = std::pow(10.0, -6.0 * kB / (kRoomfitFs * c.rt60_ms * 1e-3));
        for (int k = 0; k < ROOMFIT_MODEL_LEN; ++k) {
            // Block 0 is the direct sound, and the blocks before h are cancelled to zero. From h
            // on the curve is negative. With h = 1 there are no zeros, and block 1 already starts
            // the tail at -a r.
            const double want = k == 0 ? 1.0 : k < c.h ? 0.0 : -a * std::pow(r, c.h) * std::pow((1 - a) * r, k - c.h);
            EXPECT_NEAR(m[k], want, 2e-6) << "er " << c.er_ms << " k " << k;
        }
    }
    // All blocks early: the model adds nothing.
    EXPECT_NEAR(roomfit_model_level(kRoomfitFs, kB, 200.0f, -8.0f, 700.0f), 0.0f, 1e-4);
}

TEST(Roomfit, ModelLevelIsTheSumOfTheCurveInDb)
{
    // Here a = 0.158 and r = 0.810. The tail starts at a r^2 = 0.104 and shrinks by (1 - a) r =
    // 0.682 per block, which leaves a sum near 0.676, or -1.7 dB.
    const double a = std::pow(10.0, -0.8), r = std::pow(10.0, -6.0 * kB / (kRoomfitFs * 0.7));
    double sum = 1.0;  // h = 2: M[0] = 1, M[1] = 0, then the geometric tail
    for (int k = 2; k < ROOMFIT_MODEL_LEN; ++k) sum -= a * r * r * std::pow((1 - a) * r, k - 2);
    EXPECT_NEAR(roomfit_model_level(kRoomfitFs, kB, 20.0f, -8.0f, 700.0f), 10.0 * std::log10(sum), 1e-4);
}

// Convolving the decay with its inverse has to give a unit impulse: 1 in block 0 and zeros after
// it.
TEST(Roomfit, InverseUndoesTheDecay)
{
    for (float level : {-12.0f, -3.0f, 0.0f, 6.0f}) {
        float d[20], f[20], y[20];
        roomfit_decay_response(kRoomfitFs, kB, level, 800.0f, 20, d);
        roomfit_inverse_response(kRoomfitFs, kB, level, 800.0f, 20, f);
        roomfit_convolve(20, d, 20, f, y);
        EXPECT_NEAR(y[0], 1.0f, 1e-6);
        for (int k = 1; k < 20; ++k) EXPECT_NEAR(y[k], 0.0f, 1e-6) << "level " << level << " k " << k;
        // The inverse's tail shrinks by (1 - A) r per block, which is zero at A = 1, so nothing
        // remains after f[1]. At 6 dB, A would be 3.98 and the factor about -2.98 r, a tail that
        // grows with alternating sign; holding A at 1 prevents that.
        if (level >= 0.0f)  // A is held at 1
            for (int k = 2; k < 20; ++k) EXPECT_EQ(f[k], 0.0f);
    }
}

TEST(Roomfit, EarlyResponseZeroFillsAfterTheEarlyBlocks)
{
    float e[20], d[20];
    roomfit_early_response(kRoomfitFs, kB, 30.0f, -6.0f, 500.0f, 20, e);  // h = round(2.81) = 3
    roomfit_decay_response(kRoomfitFs, kB, -6.0f, 500.0f, 20, d);
    // Compared exactly: the early blocks are the same values as the full decay, not a second
    // approximation.
    for (int k = 0; k < 20; ++k) EXPECT_EQ(e[k], k < 3 ? d[k] : 0.0f) << k;
}

TEST(Roomfit, TrimDropsQuietLeadingBlocks)
{
    struct Case {
        std::vector<float> in;
        float drop_db;
        std::vector<float> out;
    };
    const Case cases[] = {
        {{0.1f, 0.2f, 1.0f, 0.5f}, 6.0f, {1.0f, 0.5f, 0.5f, 0.5f}},
        {{0.3f, 0.2f, 1.0f, 0.5f}, 6.0f, {0.3f, 0.2f, 1.0f, 0.5f}},  // 0.3 >= 0.251: unchanged
        {{0.01f, 0.01f, 0.01f, 1.0f}, 6.0f, {1.0f, 1.0f, 1.0f, 1.0f}},
        {{0.1f, 0.2f, 1.0f, 0.5f}, 0.0f, {1.0f, 0.5f, 0.5f, 0.5f}},
        {{0.5f}, 6.0f, {0.5f}},
    };
    for (const Case& c : cases) {
        // Trimming works in place, so the row's input is copied first.
        std::vector<float> e = c.in;
        roomfit_trim(e.data(), (int)e.size(), c.drop_db);
        EXPECT_EQ(e, c.out);
    }
    roomfit_trim(nullptr, 0, 6.0f);  // nothing to do
}

// Smoothing taps against the first-order bilinear low pass in double precision.
TEST(Roomfit, SmoothRunsTheFirstOrderLowPassTaps)
{
    for (int mode = 1; mode <= 4; ++mode) {
        // Mode 1 gives k = tan(45 degrees) = 1, hence h0 = 0.5 and q = 0: two taps of 0.5. Higher
        // modes lower the corner and lengthen the tail.
        const double k = std::tan(M_PI / (2.0 * (mode + 1)));
        const double h0 = k / (1 + k), q = (1 - k) / (1 + k);
        std::vector<float> e(16, 0.0f);
        e[0] = 1.0f;  // the impulse response is the taps
        roomfit_smooth(e.data(), 16, mode);
        for (int i = 0; i < 16; ++i) {
            // The filter is cut after 12 taps, so the last four outputs are exactly zero in
            // theory. For mode 1, pow(0, 0) is 1, which gives tap 1 its 0.5.
            const double want = i == 0 ? h0 : i < 12 ? h0 * (1 + q) * std::pow(q, i - 1) : 0.0;
            EXPECT_NEAR(e[i], want, 1e-7) << "mode " << mode << " tap " << i;
        }
    }
    std::vector<float> e = {1.0f, 0.0f, 0.0f};
    roomfit_smooth(e.data(), 3, 1);
    EXPECT_EQ(e, (std::vector<float>{0.5f, 0.5f, 0.0f}));
    // Mode 5 is past the last smoothing mode and leaves the values as they are.
    roomfit_smooth(e.data(), 3, 5);
    EXPECT_EQ(e, (std::vector<float>{0.5f, 0.5f, 0.0f}));
    std::vector<float> s = {0.2f, 3.0f, 1.0f, 0.5f};
    // Mode 0 does not filter but sorts, largest first.
    roomfit_smooth(s.data(), 4, 0);
    EXPECT_EQ(s, (std::vector<float>{3.0f, 1.0f, 0.5f, 0.2f}));
    // A causal FIR over a step: a two-tap mean of 2, 4, 6 is 1, 3, 5.
    std::vector<float> ramp = {2.0f, 4.0f, 6.0f};
    // Each output needs the unsmoothed neighbour: (4 + 2) / 2 = 3. Reading the value already
    // overwritten would give (4 + 1) / 2 = 2.5. Before the first block the input counts as zero.
    roomfit_smooth(ramp.data(), 3, 1);
    EXPECT_EQ(ramp, (std::vector<float>{1.0f, 3.0f, 5.0f}));
}

TEST(Roomfit, BlockEnergiesUseWholeAndPartialBlocks)
{
    std::vector<float> x(1100, 0.5f);  // blocks of 512, 512 and 76 samples
    float e[5];
    roomfit_block_energy(x.data(), (int)x.size(), e, 5);
    EXPECT_FLOAT_EQ(e[0], 128.0f);
    EXPECT_FLOAT_EQ(e[1], 128.0f);
    // Energy is a sum, not a mean: 76 x 0.25 = 19, against 512 x 0.25 = 128 for a whole block.
    EXPECT_FLOAT_EQ(e[2], 19.0f);
    // Blocks beyond the samples get the floor value instead of zero.
    EXPECT_EQ(e[3], ROOMFIT_FLOOR);
    EXPECT_EQ(e[4], ROOMFIT_FLOOR);
    roomfit_block_energy(x.data(), 0, e, 2);
    EXPECT_EQ(e[0], ROOMFIT_FLOOR);
}

TEST(Roomfit, BandOutsideTheTableLeavesTheResponseAlone)
{
    std::vector<float> x(1024, 1.0f);
    float e[2];
    // Band 4 does not exist. The energies are still written, as the floor, although each block of
    // ones would sum to 512.
    roomfit_band_energy(kRoomfitFs, x.data(), 1024, 4, e, 2);
    EXPECT_EQ(x, std::vector<float>(1024, 1.0f));
    EXPECT_EQ(e[0], ROOMFIT_FLOOR);
    EXPECT_EQ(e[1], ROOMFIT_FLOOR);
}

// Known decays come back within one step of the grid (0.1 dB, 50 ms).
TEST(Roomfit, SearchFindsSyntheticDecays)
{
    struct Case {
        double level_db, rt60_ms;
        float er_ms;
    };
    const Case cases[] = {
        {-8.0, 700.0, 20.0f}, {-14.0, 300.0, 20.0f}, {-3.0, 1500.0, 20.0f},
        {-10.0, 1000.0, 5.0f}, {-19.5, 2000.0, 60.0f}, {-5.0, 150.0, 20.0f},
    };
    for (const Case& c : cases) {
        const std::vector<float> curve = synthetic_decay(c.level_db, c.rt60_ms, 160);
        // Both start values lie outside the tolerance of every case, so an output left unwritten
        // fails. The closest is 150 ms, which accepts nothing under 100.
        float level = 99.0f, rt60 = 99.0f;
        roomfit_search(kRoomfitFs, kB, (int)curve.size(), curve.data(), c.er_ms, &level, &rt60);
        EXPECT_NEAR(level, c.level_db, 0.1) << c.level_db << " dB " << c.rt60_ms << " ms";
        EXPECT_NEAR(rt60, c.rt60_ms, 50.0) << c.level_db << " dB " << c.rt60_ms << " ms";
    }
}

TEST(Roomfit, SearchComparesOnlyTheFirstHundredBlocks)
{
    std::vector<float> curve = synthetic_decay(-8.0, 700.0, 300);
    float level_a = 0, rt_a = 0, level_b = 0, rt_b = 0;
    // The reference run sees just 100 blocks of the same curve.
    roomfit_search(kRoomfitFs, kB, 100, curve.data(), 20.0f, &level_a, &rt_a);
    for (int k = 100; k < 300; ++k) curve[k] = 1000.0f;  // ignored
    roomfit_search(kRoomfitFs, kB, 300, curve.data(), 20.0f, &level_b, &rt_b);
    // Exact equality, since both runs must compare the same numbers.
    EXPECT_EQ(level_a, level_b);
    EXPECT_EQ(rt_a, rt_b);
}

TEST(Roomfit, SearchOverSilenceTakesTheFirstPair)
{
    std::vector<float> zeros(50, 0.0f);
    float level = 1.0f, rt60 = 1.0f;
    roomfit_search(kRoomfitFs, kB, 50, zeros.data(), 20.0f, &level, &rt60);
    // The grid starts at -20 dB and 100 ms; the start values of 1 show that both were written.
    EXPECT_EQ(level, -20.0f);
    EXPECT_EQ(rt60, 100.0f);
    // A curve that no pair explains (NaN errors) leaves the outputs alone.
    std::vector<float> nan(50, NAN);
    roomfit_search(kRoomfitFs, kB, 50, nan.data(), 20.0f, &level, &rt60);
    // Still the result of the silent curve, because comparisons with NaN are false and no pair is
    // taken.
    EXPECT_EQ(level, -20.0f);
}
