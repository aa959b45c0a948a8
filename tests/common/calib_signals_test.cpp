/*
 * Checks the signal generators and the block filter against values worked out in the tests
 * themselves. The generators write their output to the global noiseBlock and the filter works in
 * place on the caller's buffer, while both keep their memories in mezMeasurement. Tests that use
 * them therefore call reset_generators first, which also sets the sample rate. Within a test the
 * order of calls matters, since each block carries on from the last.
 */
#include "calib_signals_support.h"

#include "common/calib_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <set>
#include <vector>

TEST(CalibSignals, WhiteNoiseHasTheIntendedLevelAndFifteenBitSteps)
{
    reset_generators(48000.0f);
    const std::vector<float> x = generate(mez_noise_generator, 1000.0f, 100.0f, 1.0f, 0, 48000 * 4);
    EXPECT_NEAR(rms(x), 0.1, 0.001);
    // Uniform noise of width w has an RMS of w / sqrt(12), so a width of 0.1 * sqrt(12), about
    // 0.346, gives 0.1.
    const double step = 0.1 * std::sqrt(12.0) / 32768.0;  // one step of u in [-0.5, 0.5)
    std::set<long> values;
    for (float v : x) {
        ASSERT_GE(v, -0.1f * std::sqrt(12.0f) * 0.5f - 1e-6f);
        ASSERT_LT(v, 0.1f * std::sqrt(12.0f) * 0.5f);
        // Maps the lowest value to 0 and silence to 16384, so each sample must land on a whole
        // number.
        const double k = v / step + 16384.0;
        ASSERT_NEAR(k, std::round(k), 1e-2);
        values.insert(std::lround(k));
    }
    // 192000 draws over 32768 steps leave some unseen by chance, about 0.3 %, hence the margin.
    EXPECT_GT(values.size(), 30000u);  // the whole 15-bit range is used
}

TEST(CalibSignals, BadTypesRatesAndSizes)
{
    reset_generators(48000.0f);
    EXPECT_EQ(mez_noise_generator(1000, 100, 1, 8, 64), -3);
    EXPECT_EQ(mez_noise_generator(1000, 100, 1, -1, 64), -3);
    EXPECT_EQ(mez_pulse_generator(1000, 100, 1, 6, 64), -3);
    EXPECT_EQ(mez_pulse_generator(1000, 100, 1, -1, 64), -3);
    EXPECT_EQ(mez_noise_generator(1000, 100, 1, 0, MEZ_SIGNAL_BLOCK_MAX + 1), -4);
    EXPECT_EQ(mez_pulse_generator(1000, 100, 1, 0, -1), -4);
    reset_generators(32000.0f);
    EXPECT_EQ(mez_noise_generator(1000, 100, 1, 0, 64), 0);  // white needs no table
    // Cleared so that the samples counted below can only come from the failing call.
    for (int i = 0; i < 64; ++i) noiseBlock[i] = 0.0f;
    EXPECT_EQ(mez_noise_generator(1000, 100, 1, 1, 64), -3);
    int nonzero = 0;
    for (int i = 0; i < 64; ++i) nonzero += noiseBlock[i] != 0.0f;
    EXPECT_GT(nonzero, 60);  // the unfiltered noise stays
    EXPECT_EQ(mez_pulse_generator(1000, 100, 1, 2, 64), -3);
}

// Pulse type 1 at 48 kHz with 100 ms: 4800 noise samples, then 14401 silent ones, then noise again.
TEST(CalibSignals, PulseGateCounts)
{
    reset_generators(48000.0f);
    EXPECT_EQ(mezMeasurement.audio.gate_counter, 0);
    EXPECT_EQ(mezMeasurement.audio.burst_restart, 1);
    const std::vector<float> x = generate(mez_pulse_generator, 1000.0f, 100.0f, 1.0f, 1, 4800);
    EXPECT_EQ(mezMeasurement.audio.gate_counter, 4800);
    // One sample past the 4800 flips the counter to -14400, three times the pulse length. This is
    // the first silent sample, so 14400 remain.
    ASSERT_EQ(mez_pulse_generator(1000.0f, 100.0f, 1.0f, 1, 1), 0);
    EXPECT_EQ(mezMeasurement.audio.gate_counter, -14400);
    // Blocks of 500 put the return of the noise inside a block, at sample 400 of the 29th.
    const std::vector<float> rest = generate(mez_pulse_generator, 1000.0f, 100.0f, 1.0f, 1, 14400 + 4800, 500);
    // The pink filter's tail dies out within the silence; noise resumes at 4800 + 14401.
    for (size_t i = 8000; i < 14400; ++i) ASSERT_LT(std::fabs(rest[i]), 1e-6f) << i;
    EXPECT_GT(std::fabs(rest[14400]), 1e-6f);
    EXPECT_GT(rms(rest, 14400, 14400 + 4800), 0.3 * rms(x));
    EXPECT_EQ(mezMeasurement.audio.gate_counter, 4800);
}

// Second-order Butterworth sections through the bilinear transform have
// |H|^2 = 1 / (1 + (t / tc)^4) (low pass) with t = tan(pi f / fs), tc at the corner.
TEST(CalibSignals, BlockFilterBandPass)
{
    reset_generators(48000.0f);
    const int n = 1 << 15;
    std::vector<float> x(n, 0.0f);
    x[0] = 1.0f;
    // The input is a unit impulse, so the output is the impulse response and its Fourier sum gives
    // the filter's gain.
    ASSERT_EQ(mez_filter_block(1000.0f, 1.0f, x.data(), 3, n / 2, 5), 0);
    ASSERT_EQ(mez_filter_block(1000.0f, 1.0f, x.data() + n / 2, 3, n / 2, 5), 0);  // memories carry over
    auto t = [](double f) { return std::tan(M_PI * f / 48000.0); };
    for (double f : {200.0, 707.1, 1000.0, 1414.2, 5000.0}) {
        std::complex<double> h = 0;
        // Summed directly, because frequencies such as 707.1 Hz fall between the bins of an FFT.
        for (int i = 0; i < n; ++i) h += (double)x[i] * std::polar(1.0, -2 * M_PI * f * i / 48000.0);
        // A width of one octave puts the corners at 707 and 1414 Hz; at 1414.2 Hz this factor is
        // 0.5, or -3 dB.
        const double lp = 1.0 / (1.0 + std::pow(t(f) / t(1000.0 * M_SQRT2), 4));
        const double hp = 1.0 / (1.0 + std::pow(t(1000.0 / M_SQRT2) / t(f), 4));
        EXPECT_NEAR(10 * std::log10(std::norm(h)), 10 * std::log10(lp * hp), 0.01) << f;
    }
    // Other channels' memories are untouched; bad arguments.
    ov_biquad_state zero = {};
    EXPECT_EQ(0, std::memcmp(&mezMeasurement.audio.block_lp[4], &zero, sizeof zero));
    std::vector<float> y(8, 1.0f);
    EXPECT_EQ(mez_filter_block(1000.0f, 1.0f, y.data(), 0, 8, 0), 0);
    EXPECT_EQ(y, std::vector<float>(8, 1.0f));
    EXPECT_EQ(mez_filter_block(1000.0f, 1.0f, y.data(), 4, 8, 0), -3);
    EXPECT_EQ(mez_filter_block(1000.0f, 1.0f, y.data(), 1, 8, 16), -3);
    EXPECT_EQ(mez_filter_block(1000.0f, 1.0f, y.data(), 1, 8, -1), -3);
}

TEST(CalibSignals, AudiocalibrateResetChecksTheContext)
{
    mez_state st{};
    st.num_spks = 2;
    st.fs = 48000.0f;
    EXPECT_EQ(mez_audiocalibrate_reset(&st), 0);
    st.fs = 96000.0f;
    EXPECT_EQ(mez_audiocalibrate_reset(&st), -3);
    // Back from 96 kHz, so that rate cannot explain the next failure.
    st.fs = 44100.0f;
    st.num_spks = -1;
    EXPECT_EQ(mez_audiocalibrate_reset(&st), -3);
}
