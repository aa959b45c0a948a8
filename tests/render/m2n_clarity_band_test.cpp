// Clarity band gain: the level curve's known gains (numpy), unity for a steady
// signal, the fall after a stop, and finite, allocation-free processing.
#include "render/m2n_clarity_band.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "support/alloc_count.h"
#include "render/m2n_status.h"
#include "stage_signals.h"
#include "upmix_fixture.h"

namespace {

const int frame = 512;

// Band record 0 of the clarity defaults.
m2n_clarity_band_tuning band0()
{
    // Values are matched to fields by position, so a field added or moved in the struct shifts
    // every later number. Each call returns a fresh copy that a test may change.
    return {2, -0.73f, -73.51f, 0, -48.39f, -31.1f, 2.18f, 67.16f, 146.15f, 17.98f, 20, 0, 6, 0, 80, 100,
            331.75f, 350, 20, {5, 0, 0}};
}

// Runs frames of a constant signal of the given mean-square band level (dB,
// after the band's 1 / (12 * 1e6) scaling) on two channels; returns out / in
// of the last sample.
float settled_gain(const m2n_clarity_band_tuning& t, float level_db, int frames,
                   const m2n_estimator* est = nullptr, m2n_estimator_history* hist = nullptr)
{
    m2n_clarity_band band;
    m2n_clarity_band_state state = {};
    EXPECT_EQ(m2n_clarity_band_init(&t, 48000, 2, frame, frame, 0, &band, &state), 0);
    // Inverts the band's scaling. The mean square of a constant signal is its amplitude squared,
    // so -30 dB needs sqrt(12e6 x 0.001), about 109.5.
    const float amplitude = std::sqrt(12e6f * std::pow(10.0f, level_db / 10));
    std::vector<float> a(frame), b(frame);
    float* io[2] = {a.data(), b.data()};
    for (int f = 0; f < frames; ++f) {
        // Processing is in place, so the buffers hold the previous output. Without this refill the
        // gain would be applied again in every frame and the level would drift.
        std::fill(a.begin(), a.end(), amplitude);
        std::fill(b.begin(), b.end(), amplitude);
        m2n_clarity_band_process(&band, &state, io, -1, est, hist, io);
    }
    // The last sample is the one furthest into the settling, so a gain still moving within the
    // frame disturbs it least.
    return a[frame - 1] / amplitude;
}

TEST(M2nClarityBand, LevelCurveGainsMatchTheModel)
{
    const std::vector<double> levels = fixture_row("curve_levels");
    struct Case {
        const char* row;
        float spread;
    };
    for (const Case c : {Case{"curve_gain_spread0", 0.0f}, Case{"curve_gain_spread218", 2.18f}}) {
        const std::vector<double> gains = fixture_row(c.row);
        ASSERT_EQ(gains.size(), levels.size());
        m2n_clarity_band_tuning t = band0();
        // Zeroed so that no fixed gain adds to the curve's own, which is what the fixture rows
        // hold.
        t.gain_dB = 0;
        t.curve_spread_dB = c.spread;
        for (size_t i = 0; i < levels.size(); ++i) {
            SCOPED_TRACE(levels[i]);
            // 600 frames of 512 samples are 6.4 seconds at 48 kHz, enough for the smoothing to
            // come within the 0.02 dB tolerance. Each call starts from a new state, so the levels
            // do not influence one another.
            const float g = settled_gain(t, (float)levels[i], 600);
            EXPECT_NEAR(20 * std::log10(g), gains[i], 0.02);
        }
    }
    // The middle point: +17.29 dB at -48.39 dB.
    m2n_clarity_band_tuning t = band0();
    t.gain_dB = 0;
    t.curve_spread_dB = 0;
    EXPECT_NEAR(20 * std::log10(settled_gain(t, -48.39f, 600)), 17.29, 0.02);
    // ...limited by max_gain_dB.
    t.max_gain_dB = 10;
    EXPECT_NEAR(20 * std::log10(settled_gain(t, -48.39f, 600)), 10.0, 0.02);
}

TEST(M2nClarityBand, SteadyInputGivesUnityAndAStopFallsToTheFloor)
{
    m2n_clarity_band_tuning t = band0();
    t.flags = M2N_BAND_GAIN_OFF;  // as with the renderer's full level: estimator alone
    const m2n_estimator_tuning et = {0, 0, 40, -3, 800, 0, -0.0f, 2, 1, 1.2f, -10, 10, 40};
    m2n_estimator est;
    m2n_estimator_history hist[2];
    m2n_estimator_init(&est, &hist[0], &et, 48000, frame);
    // The set-up call takes a single history, the one of channel 0; every further channel needs
    // its own reset before processing.
    m2n_estimator_reset(&est, &hist[1]);
    EXPECT_NEAR(settled_gain(t, -30, 200, &est, hist), 1.0f, 1e-3);

    // After the stop the common gain falls to the estimator's floor of -10 dB.
    m2n_clarity_band band;
    m2n_clarity_band_state state = {};
    m2n_clarity_band_init(&t, 48000, 2, frame, frame, 0, &band, &state);
    m2n_estimator_reset(&est, &hist[0]);
    std::vector<float> a(frame), b(frame);
    float* io[2] = {a.data(), b.data()};
    for (int f = 0; f < 400; ++f) {
        // 200 loud frames, then 200 silent ones. A value of 30 is 900 / 12e6, about -41 dB in band
        // level.
        const float v = f < 200 ? 30.0f : 0.0f;
        std::fill(a.begin(), a.end(), v);
        std::fill(b.begin(), b.end(), v);
        m2n_clarity_band_process(&band, &state, io, -1, &est, hist, io);
        // Taken in the last loud frame: the gain must have reached unity by then, so the fall
        // measured at the end comes from the stop alone.
        if (f == 199) EXPECT_NEAR(state.common_gain, 1.0f, 1e-3);
    }
    // -10 dB as an amplitude factor is 10^(-10/20), about 0.316. It is read from the state because
    // the signal is zero by now and out / in cannot be formed.
    EXPECT_NEAR(state.common_gain, std::pow(10.0f, -0.5f), 1e-3);
}

TEST(M2nClarityBand, ResetStartsTheCommonGainAtFour)
{
    m2n_clarity_band_tuning t = band0();
    m2n_clarity_band band;
    m2n_clarity_band_state state = {};
    m2n_clarity_band_init(&t, 48000, 2, frame, frame, 2, &band, &state);
    // Set to a value that a reset would visibly change, so the last check proves the field is left
    // alone.
    state.band_level = 0.5f;
    m2n_clarity_band_reset(&band, &state);
    EXPECT_EQ(state.common_gain, 4.0f);
    EXPECT_EQ(state.level, 4.0f);
    EXPECT_EQ(state.outside, 0.01f);
    // Two channels are in use, yet the last of the 16 entries is checked: the reset covers the
    // whole array.
    EXPECT_EQ(state.channel_gain[15], 1.0f);
    EXPECT_EQ(state.band_level, 0.5f);  // kept
}

TEST(M2nClarityBand, RejectsCountsOutsideItsArrays)
{
    const m2n_clarity_band_tuning t = band0();
    m2n_clarity_band band;
    m2n_clarity_band_state state;
    // Each refused call has one argument just outside its range: channels must be 1 to 16 and the
    // last count at most 3. The accepted call sits on both upper limits at once.
    EXPECT_EQ(m2n_clarity_band_init(&t, 48000, 17, frame, frame, 0, &band, &state), M2N_ERR_COUNT);
    EXPECT_EQ(m2n_clarity_band_init(&t, 48000, 0, frame, frame, 0, &band, &state), M2N_ERR_COUNT);
    EXPECT_EQ(m2n_clarity_band_init(&t, 48000, 2, frame, frame, 4, &band, &state), M2N_ERR_COUNT);
    EXPECT_EQ(m2n_clarity_band_init(&t, 48000, 16, frame, frame, 3, &band, &state), M2N_OK);
}

TEST(M2nClarityBand, AbuseStaysFiniteWithoutAllocation)
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> bits(0, 0x3FFF);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int channels = 16;
    m2n_clarity_band_tuning t = band0();
    m2n_clarity_band band;
    m2n_clarity_band_state state = {};
    // Uses the largest counts allowed, with 128 as the second length against frames of 512. The
    // estimator below is set up with the same 128.
    ASSERT_EQ(m2n_clarity_band_init(&t, 48000, channels, frame, 128, 3, &band, &state), 0);
    m2n_estimator_tuning et = {0, 0, 40, -6, 300, 0, 0, 2, 1, 1.2f, -10, 0, 20};
    m2n_estimator est;
    m2n_estimator_history hist[channels];
    m2n_estimator_init(&est, &hist[0], &et, 48000, 128);
    for (int j = 1; j < channels; ++j) m2n_estimator_reset(&est, &hist[j]);
    std::vector<std::vector<float>> buf(channels, std::vector<float>(frame));
    std::vector<float*> io(channels);
    for (int j = 0; j < channels; ++j) io[j] = buf[j].data();

    for (int f = 0; f < 400; ++f) {
        for (int j = 0; j < channels; ++j) fill_abuse(rng, f / 7 + j, 1 + j, io[j], frame);
        // Changes the tuning records alone; they reach the stage through the two update calls
        // below. Those run in every frame inside the counted section, so updating may not allocate
        // either.
        if (f % 5 == 0) {  // random parameters between blocks
            t.flags = bits(rng) & (M2N_BAND_GAIN_OFF | M2N_BAND_GAIN_CURVE | M2N_BAND_GAIN_LIMITER |
                                   0x400 | 0x800 | 0x1000 | 0x2000);
            t.gain_dB = 20 * unit(rng) - 10;
            t.curve_spread_dB = 10 * unit(rng);
            t.limit_dB = -20 * unit(rng);
            et.rt60_ms = 2000 * unit(rng);
            et.er_ms = 200 * unit(rng);
            et.r_gain_dB = -20 * unit(rng);
            et.flags = bits(rng) & 0xF;
            et.floor_dB = -24 * unit(rng);
        }
        const auto before = alloc_count();
        m2n_clarity_band_update(&t, &band);
        m2n_estimator_update(&est, &et);
        // Every third frame passes a random level instead of -1, and odd frames use the estimator.
        // All four combinations thus occur within six frames, including the switch to and from a
        // null estimator while the histories keep their contents.
        m2n_clarity_band_process(&band, &state, io.data(), f % 3 ? -1.0f : 1000 * unit(rng),
                                 f % 2 ? &est : nullptr, hist, io.data());
        ASSERT_EQ(alloc_count(), before) << "frame " << f;
        for (int j = 0; j < channels; ++j) ASSERT_TRUE(all_finite(io[j], frame)) << "frame " << f;
    }
}

}  // namespace
