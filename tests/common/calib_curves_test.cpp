#include "common/calib_curves.h"

#include "common/calib_model.h"

#include "calib_support.h"
#include "filter_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A context of two positions and four loudspeakers whose responses are
// silent except where a test puts impulses.
struct curves_fixture {
    calib_pair pair{calib_params(48000.0f, 2, 4)};
    mez_state& st = *pair.state;
    mez_measurement& meas = *pair.meas;
    float ir_ms() const { return 1000.0f * (float)st.ir_len / st.fs; }
    void impulse(int mic, int spk, int at, float v = 1.0f) { meas.resp[mic][spk][at] = v; }
    std::vector<float> freq(int32_t flags, uint64_t spk_mask, uint64_t mic_mask, int32_t mode = 1,
                            uint64_t lfe_set = 0, int32_t ref_spk = -1, int* status = nullptr)
    {
        std::vector<float> out(st.num_bands, -1.0f);
        const int s = mez_plot(&st, &meas, flags, spk_mask, mic_mask, lfe_set, ref_spk, ir_ms(), 0.0f, 0.0f, mode,
                               out.data(), 0, 0, 0);
        if (status) *status = s;
        else EXPECT_EQ(s, 0);
        return out;
    }
    std::vector<float> time(int32_t flags, uint64_t spk_mask, int mic, float len_ms, float start_ms,
                            float gain_db = 0.0f, int32_t ref_spk = -1)
    {
        std::vector<float> out(st.ir_len, -1.0f);
        int32_t len = -1;
        EXPECT_EQ(mez_time_plot(&st, &meas, flags, spk_mask, mic, ref_spk, len_ms, start_ms, gain_db, 0, 0, 0,
                                out.data(), &len),
                  0);
        return out;
    }
};

}  // namespace

// An impulse at the onset has a flat spectrum: 0 dB in every band of every
// frequency mode (where the band is inside the spectrum), and the impulse
// itself in the time mode.
TEST(CalibCurves, ImpulseIsFlatInEveryMode)
{
    curves_fixture f;
    ASSERT_EQ(f.pair.status, 0);
    f.impulse(0, 0, f.st.onset_pos);
    f.impulse(1, 0, f.st.onset_pos);
    for (int32_t mode = 1; mode <= 4; ++mode) {
        const std::vector<float> c = f.freq(MEZ_PLOT_CHANNEL, 1, 3, mode);
        int inside = 0;
        for (int i = 0; i < f.st.num_bands; ++i) {
            if (std::isnan(c[i])) {
                EXPECT_GT(f.st.band_freq[i] * mode, 0.45f * f.st.fs) << "mode " << mode << " band " << i;
                continue;
            }
            ++inside;
            EXPECT_NEAR(c[i], 1.0f, 1e-5) << "mode " << mode << " band " << i;
        }
        EXPECT_GT(inside, f.st.num_bands / (mode + 1)) << mode;
    }
    const std::vector<float> t = f.time(MEZ_PLOT_CHANNEL, 1, 0, f.ir_ms(), 0.0f);
    EXPECT_EQ(t[0], 1.0f);
    for (int i = 1; i < f.st.ir_len; ++i) ASSERT_EQ(t[i], 0.0f) << i;
}

// Filtering the response through the model gives the same curve as the
// model's evaluated power response, smoothed the same way.
TEST(CalibCurves, ModelCellsShowAsTheirPowerResponse)
{
    curves_fixture f;
    ASSERT_EQ(f.pair.status, 0);
    const int last = f.st.num_eqs - 1;
    f.impulse(0, 2, f.st.onset_pos);
    f.st.eq[2][0] = {5, 1000.0f, 6.0f, 2.0f};                // bell, a device cell
    f.st.eq[2][1] = {35, 200.0f, 4.0f, 0.8f};                // low shelf with Q
    f.st.eq[2][last] = {4, 6000.0f, -4.0f, 2.0f};            // treble shelf
    f.st.hp_freq = 25.0f;                                    // subsonic, always applied
    const std::vector<float> curve = f.freq(MEZ_PLOT_EQ | MEZ_PLOT_TONE, 4, 1);
    std::vector<float> model(f.st.num_bands);
    ASSERT_EQ(mez_freqplotspkeq(&f.st, 2, 1, 0, model.data()), 0);
    // The evaluated curve is single precision: near 20 Hz its cosines lose a few hundredths of a dB.
    for (int i = 0; i < f.st.num_bands; ++i)
        EXPECT_NEAR(10 * std::log10(curve[i]), 10 * std::log10(model[i]), 0.05) << f.st.band_freq[i] << " Hz";

    // The global gain follows the device cells.
    f.st.global_gain = 0.5f;
    const std::vector<float> half = f.freq(MEZ_PLOT_EQ | MEZ_PLOT_TONE, 4, 1);
    for (int i = 0; i < f.st.num_bands; i += 17) EXPECT_NEAR(half[i], 0.25f * curve[i], 1e-3f * curve[i]);
}

TEST(CalibCurves, PassOnlyIsIgnoredWithTheDeviceCells)
{
    curves_fixture f;
    ASSERT_EQ(f.pair.status, 0);
    f.impulse(0, 0, f.st.onset_pos);
    f.st.eq[0][f.st.num_eqs - 1] = {1, 500.0f, 0.0f, 1.0f};  // a low pass in a tone slot
    const std::vector<float> pass = f.freq(MEZ_PLOT_PASS_ONLY, 1, 1);
    const std::vector<float> both = f.freq(MEZ_PLOT_PASS_ONLY | MEZ_PLOT_EQ, 1, 1);
    const int top = f.st.num_bands - 1;  // 24 kHz: far above the low pass
    EXPECT_LT(10 * std::log10(pass[top]), -60.0f);
    EXPECT_NEAR(both[top], 1.0f, 1e-5);
}

TEST(CalibCurves, ChannelDelayGainAndPolarity)
{
    curves_fixture f;
    ASSERT_EQ(f.pair.status, 0);
    f.impulse(0, 1, f.st.onset_pos + 10);
    f.st.spk_delay_ms[1] = 1.0f;
    f.st.spk_gain_db[1] = 6.0f;
    f.st.spk_polarity[1] = 1;
    f.st.spk_atten_db[1] = 3.0f;  // applied with or without the channel flag
    const std::vector<float> plain = f.time(0, 2, 0, f.ir_ms(), 0.0f);
    EXPECT_NEAR(plain[10], std::pow(10.0f, -3.0f / 20), 1e-6);
    const std::vector<float> moved = f.time(MEZ_PLOT_CHANNEL, 2, 0, f.ir_ms(), 0.0f);
    EXPECT_EQ(moved[10], 0.0f);
    EXPECT_NEAR(moved[58], -std::pow(10.0f, 3.0f / 20), 1e-5);  // 48 samples later, +6 - 3 dB, inverted

    // A window starting before sample 1 starts at sample 0.
    f.impulse(0, 3, 5);
    const std::vector<float> early = f.time(0, 8, 0, f.ir_ms(), -10000.0f, 20.0f);
    EXPECT_NEAR(early[5], 10.0f, 1e-5);
}

TEST(CalibCurves, GateZeroesTheTail)
{
    curves_fixture f;
    ASSERT_EQ(f.pair.status, 0);
    for (int i = 0; i < 1000; ++i) f.impulse(0, 0, f.st.onset_pos + i, 1.0f);
    std::vector<float> t = f.time(0, 1, 0, 10.0f, 0.0f);  // 480 samples
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(t[i], i < 480 ? 1.0f : 0.0f) << i;
    t = f.time(0, 1, 0, 0.0f, 0.0f);
    for (float v : t) ASSERT_EQ(v, 0.0f);
    int32_t len = -1;
    std::vector<float> out(f.st.ir_len);
    EXPECT_EQ(mez_time_plot(&f.st, &f.meas, 0, 1, 0, -1, 10.0f, 0.0f, 0.0f, 0, 0, 0, out.data(), &len), 0);
    EXPECT_EQ(len, 480);
}

TEST(CalibCurves, RejectsAndSilence)
{
    curves_fixture f;
    ASSERT_EQ(f.pair.status, 0);
    std::vector<float> out(f.st.ir_len, -1.0f);
    EXPECT_EQ(mez_plot(&f.st, &f.meas, 0, 1, 3, 0, -1, 100, 0, 0, 0, out.data(), 0, 0, 0), -3);
    EXPECT_EQ(out[0], -1.0f);  // untouched on failure
    EXPECT_EQ(mez_plot(&f.st, &f.meas, 0, 1, 1, 0, -1, 100, 0, 0, -1, out.data(), 0, 0, 0), -3);
    // No loudspeaker: the smoothed spectrum of silence.
    const std::vector<float> silent = f.freq(0, 0, 3);
    for (int i = 0; i < f.st.num_bands; ++i) EXPECT_FLOAT_EQ(silent[i], 1e-20f);
    // No position (bits at or above num_mics are ignored): all zeros.
    const std::vector<float> none = f.freq(0, 1, 4);
    for (int i = 0; i < f.st.num_bands; ++i) EXPECT_EQ(none[i], 0.0f);
    // A crossover the model cannot build is an error, not the end of the process.
    f.st.xover[0] = {2, 3, 100.0f, 0, 0, 0, 0};
    int status = 0;
    f.freq(MEZ_PLOT_XOVER, 1, 1, 1, 0, -1, &status);
    EXPECT_EQ(status, -3);
}

// Bass management: a loudspeaker's high-passed response plus its low-passed
// bass signal, with a fourth-order Linkwitz-Riley pair, sums to an all pass.
TEST(CalibCurves, BassManagementSumsToAllPass)
{
    curves_fixture f;
    ASSERT_EQ(f.pair.status, 0);
    f.impulse(0, 1, f.st.onset_pos);
    f.meas.bass_a[0][0] = 1.0f;
    f.st.xover[1] = {2, 4, 100.0f, 0, 0, 0, 0};
    f.st.hp_freq = 30.0f;  // skipped for the bass-managed loudspeaker
    const std::vector<float> c = f.freq(MEZ_PLOT_BASS, 2, 1);
    for (int i = 0; i < f.st.num_bands; ++i) EXPECT_NEAR(10 * std::log10(c[i]), 0.0, 0.01) << f.st.band_freq[i];

    // ref_spk takes bass_b; with BASS_ONCE only the first listed loudspeaker gets a bass signal.
    f.meas.bass_b[0][0] = 2.0f;
    f.st.xover[2] = f.st.xover[1];
    const std::vector<float> ref = f.time(MEZ_PLOT_BASS, 2, 0, f.ir_ms(), 0.0f, 0.0f, 1);
    const std::vector<float> one = f.time(MEZ_PLOT_BASS, 2, 0, f.ir_ms(), 0.0f, 0.0f, -1);
    double ra = 0, ob = 0;
    for (int i = 0; i < 4800; ++i) {
        ra += ref[i];
        ob += one[i];
    }
    EXPECT_NEAR(ra, 2.0 * ob, 1e-2 * std::fabs(ob));  // DC gain: the low-passed bass signal only
    const std::vector<float> twice = f.time(MEZ_PLOT_BASS, 6, 0, f.ir_ms(), 0.0f);
    const std::vector<float> once = f.time(MEZ_PLOT_BASS | MEZ_PLOT_BASS_ONCE, 6, 0, f.ir_ms(), 0.0f);
    double st = 0, so = 0;
    for (int i = 0; i < 4800; ++i) {
        st += twice[i];
        so += once[i];
    }
    EXPECT_NEAR(st, 2.0 * so, 1e-2 * std::fabs(so));
}

TEST(CalibCurves, BassSignalsOfSeveralSubwoofersAreLowered)
{
    curves_fixture f;
    ASSERT_EQ(f.pair.status, 0);
    for (int s = 1; s < 4; ++s) f.impulse(1, s, f.st.onset_pos);
    f.impulse(1, 0, f.st.onset_pos + 3);
    ASSERT_EQ(mez_update_bass_signals(&f.st, &f.meas, MEZ_PLOT_BASS, 2, 1, 0xE, 0.0f, f.ir_ms(), 0.0f), 0);
    EXPECT_NEAR(f.meas.bass_b[1][0], 3.0 * std::pow(10.0, -15.0 * std::log10(3.0) / 20.0), 1e-5);  // -7.16 dB
    EXPECT_EQ(f.meas.bass_a[1][3], 1.0f);
    EXPECT_EQ(f.meas.bass_a[0][0], 0.0f);  // position 0 not asked for
}

TEST(CalibCurves, TimeWindowIsRawAndBounded)
{
    calib_pair p(calib_params(96000.0f, 1, 1));
    ASSERT_EQ(p.status, 0);
    mez_state& st = *p.state;
    float* r = p.meas->resp[0][0];
    const int n = p.n();
    ASSERT_GT(n, MEZ_TIME_WINDOW_MAX);
    for (int i = 0; i < n; ++i) r[i] = (float)i;
    std::vector<float> out(MEZ_TIME_WINDOW_MAX + 10);
    int32_t len = -1;
    ASSERT_EQ(mez_time_window(&st, p.meas.get(), 0, 0, 10000.0f, -10000.0f, 0.0f, out.data(), &len), 0);
    EXPECT_EQ(len, MEZ_TIME_WINDOW_MAX);
    EXPECT_EQ(out[0], 0.0f);  // held at the start
    ASSERT_EQ(mez_time_window(&st, p.meas.get(), 0, 0, 1.0f, 0.0f, 20.0f, out.data(), &len), 0);
    EXPECT_EQ(len, 96);
    EXPECT_NEAR(out[1], 10.0f * (float)(st.onset_pos + 1), 1e-2);
    ASSERT_EQ(mez_time_window(&st, p.meas.get(), 0, 0, 1000.0f, 1e6f, 0.0f, out.data(), &len), 0);
    EXPECT_EQ(len, 1);  // held at the last sample
    EXPECT_EQ(mez_time_window(&st, p.meas.get(), 1, 0, 1.0f, 0.0f, 0.0f, out.data(), &len), -3);
    EXPECT_EQ(mez_time_window(&st, p.meas.get(), 0, 1, 1.0f, 0.0f, 0.0f, out.data(), &len), -3);
}

TEST(CalibCurves, AverageKinds)
{
    const float a[2] = {1.0f, 9.0f}, b[2] = {4.0f, 1.0f};
    const float* curves[2] = {a, b};
    struct Case {
        int kind;
        float want0;
    };
    const Case cases[] = {{0, 2.5f}, {1, 5.0f}, {2, 2.25f}, {3, 9.0f}, {4, 4.0f}, {5, 1.0f}, {9, 0.0f}};
    for (const Case& c : cases) {
        float out[2];
        ASSERT_EQ(mez_freq_plot_average(out, curves, 2, 2, c.kind), 0);
        EXPECT_FLOAT_EQ(out[0], c.want0) << c.kind;
    }
    float out[2];
    mez_freq_plot_average(out, curves, 0, 2, 5);
    EXPECT_EQ(out[0], 1e20f);
}

// A band of quiet bins beside very loud ones keeps its level: the band sums
// come from running sums, whose difference must not lose the quiet band.
TEST(CalibCurves, QuietBandBesideALoudOneKeepsItsLevel)
{
    const int bins = 4097;
    std::vector<float> power(bins, 1e-20f);
    for (int b = 0; b < 100; ++b) power[b] = 1e12f;
    const float fs = 48000.0f;
    const float bands[] = {100.0f, 1000.0f, 10000.0f, 20000.0f};  // bins 17, 171, 1707, 3413
    float out[4];
    ASSERT_EQ(mez_band_average(out, bands, 4, 3.0f, power.data(), bins, fs), 0);
    EXPECT_FLOAT_EQ(out[0], 1e12f);
    for (int i = 1; i < 4; ++i) EXPECT_FLOAT_EQ(out[i], 1e-20f) << bands[i];
}

// Positions (and, at one position, loudspeakers) run on the worker threads
// but add up in the order one thread would: the same bits.
TEST(CalibCurves, WorkersSumAsOneThreadWould)
{
    curves_fixture f;
    ASSERT_EQ(f.pair.status, 0);
    for (int m = 0; m < 2; ++m)
        for (int s = 0; s < 4; ++s)
            for (int k = 0; k < 50; ++k) f.impulse(m, s, f.st.onset_pos + 7 * k + 3 * s + m, 1.0f / (1 + k + s));
    f.st.eq[1][0] = {5, 700.0f, 5.0f, 1.5f};
    const int32_t flags = MEZ_PLOT_EQ | MEZ_PLOT_CHANNEL;
    const std::vector<float> both = f.freq(flags, 0xF, 3);
    const std::vector<float> first = f.freq(flags, 0xF, 1), second = f.freq(flags, 0xF, 2);
    const float* each[2] = {first.data(), second.data()};
    std::vector<float> mean(f.st.num_bands);
    mez_freq_plot_average(mean.data(), each, 2, f.st.num_bands, MEZ_AVG_MEAN);
    for (int i = 0; i < f.st.num_bands; ++i) ASSERT_EQ(both[i], mean[i]) << i;

    const std::vector<float> all = f.time(flags, 0xF, 1, f.ir_ms(), 0.0f);
    std::vector<float> sum(f.st.ir_len, 0.0f);
    for (int s = 0; s < 4; ++s) {
        const std::vector<float> one = f.time(flags, 1u << s, 1, f.ir_ms(), 0.0f);
        for (int i = 0; i < f.st.ir_len; ++i) sum[i] += one[i];
    }
    for (int i = 0; i < f.st.ir_len; ++i) ASSERT_EQ(all[i], sum[i]) << i;
}

namespace {

// The fixture's responses and a cache of kept curves.
struct kept_fixture : curves_fixture {
    mez_curve_cache cache;
    kept_fixture()
    {
        mez_curve_cache_init(&cache);
        for (int m = 0; m < 2; ++m)
            for (int k = 0; k < 40; ++k) impulse(m, 1, st.onset_pos + 11 * k + 5 * m, (k % 3 ? 1.0f : -0.5f) / (1 + k));
        st.eq[1][0] = {5, 1500.0f, -6.0f, 3.0f};
    }
    ~kept_fixture() { mez_curve_cache_free(&cache); }
    std::vector<float> kept(int32_t flags, uint64_t spk_mask = 2, uint64_t mic_mask = 3)
    {
        std::vector<float> out(st.num_bands, -1.0f);
        EXPECT_EQ(mez_plot_cached(&cache, &st, &meas, flags, spk_mask, mic_mask, 0, -1, ir_ms(), 0.0f, 2.0f, 1,
                                  out.data(), 0, 0, 0),
                  0);
        return out;
    }
    std::vector<float> plain(int32_t flags, uint64_t spk_mask = 2, uint64_t mic_mask = 3)
    {
        std::vector<float> out(st.num_bands, -1.0f);
        EXPECT_EQ(mez_plot(&st, &meas, flags, spk_mask, mic_mask, 0, -1, ir_ms(), 0.0f, 2.0f, 1, out.data(), 0, 0, 0),
                  0);
        return out;
    }
};

// Equal up to single-precision rounding: where a filter has taken a band
// far down, the rounding of the loud bands is what is left.
void expect_close(const std::vector<float>& a, const std::vector<float>& b, const char* what)
{
    ASSERT_EQ(a.size(), b.size());
    float loudest = 0.0f;
    for (float v : b) loudest = std::max(loudest, v);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(a[i], b[i], 2e-6f * std::fabs(b[i]) + 1e-9f * loudest) << what << " " << i;
}

}  // namespace

// Whatever changes, a kept curve is the curve mez_plot computes: gain,
// attenuation and polarity scale it, anything else recomputes it.
TEST(CalibCurves, KeptCurvesFollowEveryChange)
{
    kept_fixture f;
    ASSERT_EQ(f.pair.status, 0);
    const int32_t flags = MEZ_PLOT_EQ | MEZ_PLOT_CHANNEL | MEZ_PLOT_XOVER;
    expect_close(f.kept(flags), f.plain(flags), "first");
    struct Change {
        const char* what;
        void (*apply)(mez_state&);
    };
    const Change changes[] = {
        {"gain", [](mez_state& s) { s.spk_gain_db[1] = -4.5f; }},
        {"attenuation", [](mez_state& s) { s.spk_atten_db[1] = 2.0f; }},
        {"polarity", [](mez_state& s) { s.spk_polarity[1] = 1; }},
        {"equaliser", [](mez_state& s) { s.eq[1][0].gain = 3.0f; }},
        {"delay", [](mez_state& s) { s.spk_delay_ms[1] = 0.5f; }},
        {"crossover", [](mez_state& s) { s.xover[1] = {1, 2, 300.0f, 0, 0, 0, 0}; }},
        {"subsonic", [](mez_state& s) { s.hp_freq = 40.0f; }},
        {"global gain", [](mez_state& s) { s.global_gain = 0.7f; }},
        {"another loudspeaker's gain", [](mez_state& s) { s.spk_gain_db[2] = 9.0f; }},
    };
    for (const Change& c : changes) {
        c.apply(f.st);
        expect_close(f.kept(flags), f.plain(flags), c.what);
    }
    // Other flags, one position, and a sum of loudspeakers (never kept).
    expect_close(f.kept(MEZ_PLOT_CHANNEL), f.plain(MEZ_PLOT_CHANNEL), "flags");
    expect_close(f.kept(flags, 2, 2), f.plain(flags, 2, 2), "one position");
    expect_close(f.kept(flags, 6), f.plain(flags, 6), "sum");
    // Another band table.
    ASSERT_EQ(mez_updateoctavesmoothing(&f.st, 6.0f, 12.0f, 20.0f, 20000.0f), 0);
    expect_close(f.kept(flags), f.plain(flags), "bands");
}

// The cache cannot see the responses change: it keeps its curves, scaled by
// a new gain, until it is cleared.
TEST(CalibCurves, KeptCurvesLastUntilCleared)
{
    kept_fixture f;
    ASSERT_EQ(f.pair.status, 0);
    const std::vector<float> before = f.kept(MEZ_PLOT_CHANNEL);
    for (int m = 0; m < 2; ++m) f.impulse(m, 1, f.st.onset_pos + 1, 4.0f);
    f.st.spk_gain_db[1] = 10.0f;
    const std::vector<float> kept = f.kept(MEZ_PLOT_CHANNEL);
    for (size_t i = 0; i < kept.size(); i += 7) ASSERT_NEAR(kept[i], 10.0f * before[i], 1e-5f * kept[i]) << i;
    mez_curve_cache_clear(&f.cache);
    expect_close(f.kept(MEZ_PLOT_CHANNEL), f.plain(MEZ_PLOT_CHANNEL), "cleared");
}

// Spectra asked for together are the spectra asked for one by one, kept
// curves or not: single loudspeakers (one twice, with other flags), sums at
// one and at two positions.
TEST(CalibCurves, ManySpectraAtOnceAreEachSpectrum)
{
    kept_fixture f;
    ASSERT_EQ(f.pair.status, 0);
    for (int m = 0; m < 2; ++m)
        for (int k = 0; k < 30; ++k) f.impulse(m, 2, f.st.onset_pos + 17 * k + 3 * m, 0.8f / (1 + k));
    const int32_t flags = MEZ_PLOT_EQ | MEZ_PLOT_CHANNEL;
    struct Asked {
        int32_t flags;
        uint64_t spk, mic;
    };
    const Asked asked[] = {{flags, 2, 3}, {flags, 4, 3}, {MEZ_PLOT_CHANNEL, 2, 3}, {flags, 6, 3}, {flags, 6, 1}, {flags, 4, 2}};
    const int n = (int)(sizeof asked / sizeof asked[0]);
    std::vector<std::vector<float>> together(n, std::vector<float>(f.st.num_bands, -1.0f));
    std::vector<mez_spectrum_request> requests;
    for (int i = 0; i < n; ++i)
        requests.push_back({asked[i].flags, asked[i].spk, asked[i].mic, 0, -1, f.ir_ms(), 0.0f, 2.0f, 1,
                            together[i].data()});
    for (int round = 0; round < 2; ++round) {  // the second from the kept curves
        ASSERT_EQ(mez_plot_many(&f.cache, &f.st, &f.meas, requests.data(), n), 0);
        for (int i = 0; i < n; ++i) expect_close(together[i], f.plain(asked[i].flags, asked[i].spk, asked[i].mic), "many");
        f.st.spk_gain_db[1] = 3.0f;
    }
    requests[0].mode = 0;
    EXPECT_EQ(mez_plot_many(&f.cache, &f.st, &f.meas, requests.data(), n), -3);
    EXPECT_EQ(mez_plot_many(&f.cache, &f.st, &f.meas, requests.data(), MEZ_PLOT_MANY_MAX + 1), -3);
}
