// Test signals analysed by numpy/scipy: levels through the fixed filters,
// the pink slope (Welch), and the frequencies of the warble and the bursts (Hilbert).
#include "calib_signals_support.h"

#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Analyses asked of the oracle, answered in one interpreter run.
struct analyses {
    scratch_dir scratch;
    std::string args;
    int count = 0;
    // Adds an analysis of x; returns its index.
    int add(const std::vector<float>& x, const std::string& what, float fs, const std::vector<float>& freqs = {})
    {
        const std::string i = std::to_string(count);
        EXPECT_TRUE(zeqtest::writeFloats(scratch.path + "/signal_" + i + ".f32", x.data(), x.size()));
        EXPECT_TRUE(zeqtest::writeFloats(scratch.path + "/freqs_" + i + ".f32", freqs.data(), freqs.size()));
        args += " " + what + " " + std::to_string(fs);
        return count++;
    }
    bool run() const
    {
        return zeqtest::runPython(zeqtest::sourcePath("tests/common/calib_signals_oracle.py"), scratch.path + args);
    }
    std::vector<float> result(int i) const
    {
        return zeqtest::readFloats(scratch.path + "/result_" + std::to_string(i) + ".f32");
    }
};

// An instantaneous frequency smoothed over a few periods, for readable ranges.
std::vector<float> smoothed(const std::vector<float>& f)
{
    const int w = 64;
    std::vector<float> s(f.size(), 0.0f);
    double acc = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        acc += f[i];
        if (i >= (size_t)w) acc -= f[i - w];
        s[i] = (float)(acc / std::min<size_t>(i + 1, w));
    }
    return s;
}

}  // namespace

// RMS of noise types 0..6 against L x the fixed filters' noise gain (from the published sections).
TEST(CalibSignalsOracle, NoiseLevels)
{
    analyses oracle;
    oracle.add({}, "noisegain", 0.0f);
    ASSERT_TRUE(oracle.run());
    const std::vector<float> gains = oracle.result(0);
    ASSERT_EQ(gains.size(), 9u);
    const float rates[3] = {44100.0f, 48000.0f, 96000.0f};
    for (int r = 0; r < 3; ++r) {
        const float fs = rates[r];
        const float* gain = gains.data() + 3 * r;
        struct Case {
            int type;
            double level;
            double filter_gain;
        };
        const Case cases[] = {
            {0, 0.1, 1.0},
            {1, std::pow(10.0, -0.27), gain[0]},
            {2, std::pow(10.0, 0.1125), gain[1]},
            {3, std::pow(10.0, 0.115), gain[2]},
        };
        for (const Case& c : cases) {
            reset_generators(fs);
            const std::vector<float> x = generate(mez_noise_generator, 1000.0f, 100.0f, 1.0f, c.type, (int)fs * 2);
            EXPECT_NEAR(20 * std::log10(rms(x, (size_t)fs / 4)), 20 * std::log10(c.level * c.filter_gain), 0.2)
                << "type " << c.type << " fs " << fs;
        }
    }
}

// Pink noise falls 3 dB per octave from 100 Hz to 10 kHz (least-squares slope
// of the Welch estimate, and every half octave near the ideal line) and sits
// at the unfiltered noise's level at 100 Hz.
TEST(CalibSignalsOracle, PinkSlope)
{
    const float rates[2] = {44100.0f, 48000.0f};
    std::vector<float> freqs;
    for (float f = 100.0f; f <= 10001.0f; f *= std::sqrt(2.0f)) freqs.push_back(f);
    analyses oracle;
    for (float fs : rates) {
        reset_generators(fs);
        const std::vector<float> x = generate(mez_noise_generator, 1000.0f, 100.0f, 1.0f, 1, (int)fs * 10);
        oracle.add(std::vector<float>(x.begin() + (int)fs, x.end()), "psd", fs, freqs);
    }
    ASSERT_TRUE(oracle.run());
    for (int r = 0; r < 2; ++r) {
        const float fs = rates[r];
        const std::vector<float> psd = oracle.result(r);
        ASSERT_EQ(psd.size(), freqs.size());
        const double white = std::pow(10.0, -0.27 * 2) / (fs / 2);  // one-sided density of the unfiltered noise
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        const double n = (double)freqs.size();
        for (size_t i = 0; i < freqs.size(); ++i) {
            const double o = std::log2(freqs[i] / 100.0), level = 10 * std::log10(psd[i] / white);
            EXPECT_NEAR(level, -3.0 * o, 1.0) << freqs[i] << " Hz, fs " << fs;
            sx += o;
            sy += level;
            sxx += o * o;
            sxy += o * level;
        }
        EXPECT_NEAR((n * sxy - sx * sy) / (n * sxx - sx * sx), -3.0, 0.5) << fs;
        EXPECT_NEAR(10 * std::log10(psd[0] / white), 0.0, 0.5) << fs;
    }
}

TEST(CalibSignalsOracle, WarbleGlidesBetweenItsLimits)
{
    const float fs = 48000.0f;
    reset_generators(fs);
    analyses oracle;
    // One octave around 1 kHz, 1 s each way: 707 .. 1414 Hz (long enough for
    // the 20 ms frequency follower to keep up within 2 %).
    const std::vector<float> x = generate(mez_noise_generator, 1000.0f, 1000.0f, 1.0f, 7, (int)fs * 7 / 2);
    EXPECT_NEAR(*std::max_element(x.begin(), x.end()), std::pow(10.0, -0.4), 1e-3);
    oracle.add(x, "instfreq", fs);
    // Width 0 is a steady tone; above 0.45 fs the upper limit clips it.
    const float tones[2] = {1000.0f, 23000.0f};
    for (float tone : tones) oracle.add(generate(mez_noise_generator, tone, 200.0f, 0.0f, 7, (int)fs), "instfreq", fs);
    ASSERT_TRUE(oracle.run());

    const std::vector<float> f = smoothed(oracle.result(0));
    ASSERT_EQ(f.size() + 1, x.size());
    const auto lo = *std::min_element(f.begin() + 4800, f.end() - 200);
    const auto hi = *std::max_element(f.begin() + 4800, f.end() - 200);
    EXPECT_GT(lo, 707.1f * 0.98f);  // turns at block boundaries, so a little past the lower limit
    EXPECT_LT(lo, 707.1f * 1.02f);
    EXPECT_GT(hi, 1414.2f * 0.98f);
    EXPECT_LT(hi, 1414.2f * 1.002f);
    for (int t = 0; t < 2; ++t) {
        const std::vector<float> g = smoothed(oracle.result(1 + t));
        ASSERT_EQ(g.size() + 1, (size_t)fs);
        const float want = std::min(tones[t], 0.45f * fs);
        // The follower carries on from the last tone: skip ten of its time constants.
        for (size_t i = 9600; i < g.size() - 200; i += 97) ASSERT_NEAR(g[i], want, 0.005f * want) << want << " " << i;
    }
}

TEST(CalibSignalsOracle, SineBurstsGlideUpwardThenPause)
{
    const float fs = 48000.0f;
    struct Case {
        float f, width;
        float lower, upper;  // Hz
    };
    const Case cases[] = {
        {1000.0f, 2.0f, 500.0f, 2000.0f},
        {16000.0f, 2.0f, 8000.0f, 0.45f * 48000.0f},  // held at 0.45 fs
    };
    analyses oracle;
    std::vector<std::vector<std::pair<size_t, size_t>>> all_bursts;
    for (const Case& c : cases) {
        reset_generators(fs);
        const std::vector<float> x = generate(mez_pulse_generator, c.f, 100.0f, c.width, 5, (int)fs * 2);
        // Bursts: runs of sound separated by about 0.3 s of exact silence.
        std::vector<std::pair<size_t, size_t>> bursts;
        size_t i = 0;
        while (i < x.size()) {
            while (i < x.size() && x[i] == 0.0f && (i + 1 >= x.size() || x[i + 1] == 0.0f)) ++i;
            const size_t start = i;
            size_t zeros = 0;
            while (i < x.size() && zeros < 100) zeros = x[i++] == 0.0f ? zeros + 1 : 0;
            if (i - start > 200) bursts.push_back({start, i - zeros});
        }
        ASSERT_GE(bursts.size(), 3u) << c.f;
        for (size_t b = 0; b + 1 < bursts.size(); ++b) {
            const double gap = (double)(bursts[b + 1].first - bursts[b].second) / fs;
            EXPECT_GE(gap, 0.3) << c.f;
            EXPECT_LT(gap, 0.3 + 0.02) << c.f;  // the next burst waits for the next block at most
        }
        all_bursts.push_back(bursts);
        oracle.add(x, "instfreq", fs);
    }
    ASSERT_TRUE(oracle.run());
    for (size_t k = 0; k < all_bursts.size(); ++k) {
        const Case& c = cases[k];
        const std::vector<float> f = smoothed(oracle.result((int)k));
        const std::vector<std::pair<size_t, size_t>>& bursts = all_bursts[k];
        for (size_t b = 0; b + 1 < bursts.size(); ++b) {
            const size_t s = bursts[b].first + 150, e = bursts[b].second - 100;
            const float lo = *std::min_element(f.begin() + s, f.begin() + e);
            const float hi = *std::max_element(f.begin() + s, f.begin() + e);
            EXPECT_GT(lo, c.lower * 0.97f) << c.f;
            EXPECT_LT(lo, c.lower * 1.15f) << c.f;
            EXPECT_LT(hi, c.upper * 1.01f) << c.f;
            EXPECT_GT(hi, c.upper * 0.9f) << c.f;
            EXPECT_LT(f[s + 200], f[e - 200]) << c.f;  // upward
        }
    }
}
