// Truncation of responses, and their delays, polarities and A-weighted gains.
#include "calib_support.h"
#include "common/calib_peaks_tail.h"
#include "support/alloc_count.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

const double kPi = 3.141592653589793;

// A loudspeaker-like pulse at index at: a decaying 3 kHz ring whose first
// extreme is positive.
void add_pulse(float* x, int n, int at, float gain)
{
    for (int i = 0; i < 400 && at + i < n; ++i)
        x[at + i] += gain * float(std::exp(-i / 20.0) * std::sin(2.0 * kPi * i / 16.0 + 0.3));
}

// A smooth pulse centred at at (Gaussian, 4 samples wide).
void add_bump(float* x, int n, int at, float gain)
{
    for (int i = -30; i <= 30; ++i) {
        const int k = ((at + i) % n + n) % n;
        x[k] += gain * float(std::exp(-0.5 * (i / 4.0) * (i / 4.0)));
    }
}

float db(float g) { return 20.0f * std::log10(g); }

// Level of a steady sine after A-weighting, in dB against the sine.
double weighted_sine_db(double f, float fs)
{
    const int n = int(fs) * 2;
    std::vector<float> x(static_cast<size_t>(n)), y(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) x[size_t(i)] = float(std::sin(2.0 * kPi * f * i / fs));
    EXPECT_EQ(abc_weighting(y.data(), x.data(), n, fs), MEZ_OK);
    double ex = 0.0, ey = 0.0;
    for (int i = n / 2; i < n; ++i) {  // the second second: settled
        ex += double(x[size_t(i)]) * x[size_t(i)];
        ey += double(y[size_t(i)]) * y[size_t(i)];
    }
    return 10.0 * std::log10(ey / ex);
}

TEST(CalibWeighting, AWeightingCurve)
{
    struct row {
        float fs;
        double f, level_db;  // IEC 61672 A-weighting, to 0.1 dB
    };
    const row rows[] = {
        {48000.0f, 1000.0, 0.0},  {48000.0f, 100.0, -19.1}, {48000.0f, 31.5, -39.2},
        {44100.0f, 1000.0, 0.0},  {44100.0f, 100.0, -19.1}, {96000.0f, 1000.0, 0.0},
        {96000.0f, 100.0, -19.1}, {96000.0f, 4000.0, 1.0},
    };
    for (const row& r : rows)
        EXPECT_NEAR(weighted_sine_db(r.f, r.fs), r.level_db, 0.1) << r.fs << " Hz rate, " << r.f << " Hz";
    std::vector<float> x(64, 1.0f);
    EXPECT_EQ(abc_weighting(x.data(), x.data(), 64, 88200.0f), MEZ_ERR_VALUE);
}

TEST(CalibWeighting, LevelIsLimitedToTwelveDecibels)
{
    std::vector<float> ref(4000, 0.0f), x(4000, 0.0f);
    add_pulse(ref.data(), 4000, 500, 1.0f);
    struct row {
        float scale_db, expected_db;
    };
    const row rows[] = {{-6.0f, -6.0f}, {3.0f, 3.0f}, {11.9f, 11.9f}, {12.0f, 12.0f},
                        {20.0f, 12.0f}, {-20.0f, -12.0f}};
    for (const row& r : rows) {
        for (int i = 0; i < 4000; ++i) x[size_t(i)] = ref[size_t(i)] * std::pow(10.0f, r.scale_db / 20.0f);
        float gain = 0.0f;
        ASSERT_EQ(mez_weighted_level(ref.data(), x.data(), 4000, &gain, 48000.0f), MEZ_OK);
        EXPECT_NEAR(db(gain), r.expected_db, 0.01f) << r.scale_db;
    }
    float gain = 0.0f;
    testing::internal::CaptureStderr();
    EXPECT_EQ(mez_weighted_level(ref.data(), x.data(), 4000, &gain, 22050.0f), MEZ_ERR_VALUE);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "abc_weighting() error: -3\n");
}

// Each synthetic response: its pulse's delay against the onset, its level and sign.
struct synthetic {
    int delay;
    float level_db;
    bool inverted;
};

const int kMics = 2, kSpks = 5;  // loudspeaker 4 is an LFE channel
const synthetic kResponses[kMics][kSpks] = {
    {{0, 0.0f, false}, {24, -6.0f, false}, {-10, 3.0f, true}, {3, 20.0f, false}, {40, -3.0f, true}},
    {{5, -20.0f, false}, {12, -8.0f, true}, {0, -2.5f, false}, {-7, -25.0f, false}, {0, 0.0f, false}},
};

struct calibration_fixture : testing::Test {
    calib_pair pair{[] {
        mez_params p = calib_params(48000.0f, kMics, kSpks);
        p.lfe_mask = 1u << 4;
        return p;
    }()};
    void SetUp() override
    {
        ASSERT_EQ(pair.status, MEZ_OK);
        for (int m = 0; m < kMics; ++m)
            for (int s = 0; s < kSpks; ++s) {
                const synthetic& r = kResponses[m][s];
                const float g = std::pow(10.0f, r.level_db / 20.0f) * (r.inverted ? -1.0f : 1.0f);
                add_pulse(pair.meas->resp[m][s], pair.n(), pair.state->onset_pos + r.delay, g);
            }
    }
};

TEST_F(calibration_fixture, ShiftedInvertedAndScaledResponsesComeBack)
{
    for (int mode : {0, 1}) {
        ASSERT_EQ(mez_calibrate_delays_gains(pair.state.get(), pair.meas.get(), mode), MEZ_OK);
        int min_delay = 0;
        float max_gain = 1.0f;
        for (int m = 0; m < kMics; ++m) {
            const int r = mode == 1 ? m : 0;
            const synthetic& ref = kResponses[r][0];
            for (int s = 0; s < kSpks; ++s) {
                const synthetic& x = kResponses[m][s];
                const bool self = (m == r && s == 0) || s == 4;
                const int delay = self ? 0 : x.delay - ref.delay;
                const float gain_db =
                    self ? 0.0f : std::fmin(std::fmax(x.level_db - ref.level_db, -12.0f), 12.0f);
                EXPECT_EQ(pair.meas->delay[m][s], delay) << "mode " << mode << " mic " << m << " spk " << s;
                EXPECT_NEAR(db(pair.meas->gain[m][s]), gain_db, 0.1f) << "mode " << mode << " mic " << m << " spk " << s;
                if (!self)
                    EXPECT_EQ(pair.meas->polarity[m][s], int(x.inverted != ref.inverted))
                        << "mode " << mode << " mic " << m << " spk " << s;
                min_delay = std::min(min_delay, delay);
                max_gain = std::max(max_gain, pair.meas->gain[m][s]);
            }
        }
        EXPECT_EQ(pair.meas->min_delay, min_delay);
        EXPECT_EQ(pair.meas->ref_gain, max_gain);
        EXPECT_EQ(pair.meas->calibrated, 1);
    }
    // The limits themselves: 20 dB up reads +12 dB, 20 dB down -12 dB.
    EXPECT_FLOAT_EQ(pair.meas->gain[0][3], std::pow(10.0f, 0.6f));
}

TEST_F(calibration_fixture, ModeTwoSkipsEveryComparison)
{
    ASSERT_EQ(mez_calibrate_delays_gains(pair.state.get(), pair.meas.get(), 2), MEZ_OK);
    for (int m = 0; m < kMics; ++m)
        for (int s = 0; s < kSpks; ++s) {
            EXPECT_EQ(pair.meas->delay[m][s], 0);
            EXPECT_EQ(pair.meas->gain[m][s], 1.0f);
            EXPECT_EQ(pair.meas->polarity[m][s], 0);
        }
    EXPECT_EQ(pair.meas->ref_gain, 1.0f);
    EXPECT_EQ(pair.meas->calibrated, 1);
}

TEST(CalibDelay, FirstExtremesAndTheirOrder)
{
    struct row {
        std::vector<float> ref, x;
        int delay, polarity;
    };
    const row rows[] = {
        {{0, 1, -0.5f, 0}, {0, 1, -0.5f, 0}, 0, 0},
        {{0, 1, -0.5f, 0, 0}, {0, 0, 0, 1, -0.5f}, 2, 0},
        {{0, 1, -0.5f, 0}, {0, -1, 0.5f, 0}, 0, 1},
        {{0, 0, -1, 0.5f}, {0, 1, -0.5f, 0}, -1, 1},
        {{0, 0, 0, 0}, {0, 0, 0, 0}, 0, 0},  // no extreme: both indices stay 0
    };
    for (const row& r : rows) {
        int delay = 99, polarity = 99;
        EXPECT_EQ(mez_delay_polarity(r.ref.data(), r.x.data(), int(r.x.size()), &delay, &polarity), MEZ_OK);
        EXPECT_EQ(delay, r.delay);
        EXPECT_EQ(polarity, r.polarity);
    }
}

struct truncation_fixture : testing::Test {
    calib_pair pair{calib_params(48000.0f, 4, 3)};
    int onset() const { return pair.state->onset_pos; }
    float* resp(int m, int s) { return pair.meas->resp[m][s]; }
    int peak_at(int m, int s) { return argmax_abs(resp(m, s), pair.n()); }
    int truncate(int mode, uint64_t mask, int group = 0, int start = 0)
    {
        return mez_truncate_rirs(pair.state.get(), mode, mask, group, start, pair.meas.get());
    }
};

TEST_F(truncation_fixture, EachResponseOnItsOwnShift)
{
    ASSERT_EQ(pair.status, MEZ_OK);
    const int n = pair.n();
    const int where[3] = {3000, 70000, n - 2000};
    for (int s = 0; s < 3; ++s) {
        add_bump(resp(0, s), n, where[s], 1.0f);
        add_bump(resp(0, s), n, where[s] + 1000, 0.25f);  // a later reflection
    }
    ASSERT_EQ(truncate(2, 0x7), MEZ_OK);
    for (int s = 0; s < 3; ++s) {
        // The onset (1 ms before the low-passed peak) at onset_pos: the bump
        // lies 48 samples after it, less the low pass's few samples of delay.
        const int at = peak_at(0, s);
        EXPECT_GE(at, onset() + 48 - 4) << s;
        EXPECT_LE(at, onset() + 48) << s;
        EXPECT_NEAR(resp(0, s)[at + 1000], 0.25f, 1e-6f) << s;  // rotated, not cut
        EXPECT_GE(pair.meas->peak[0][s], where[s]) << s;
        EXPECT_LE(pair.meas->peak[0][s], where[s] + 4) << s;
    }
}

TEST_F(truncation_fixture, EarlyPeakGetsOnsetZero)
{
    ASSERT_EQ(pair.status, MEZ_OK);
    add_bump(resp(0, 0), pair.n(), 10, 1.0f);
    ASSERT_EQ(truncate(2, 0x1), MEZ_OK);
    EXPECT_EQ(peak_at(0, 0), onset() + 10);
}

TEST_F(truncation_fixture, CommonShiftKeepsArrivalTimes)
{
    ASSERT_EQ(pair.status, MEZ_OK);
    const int n = pair.n();
    // Position 0: equally strong, 2 ms apart. Position 1: the later one 11
    // times stronger, so it sets the common onset.
    add_bump(resp(0, 0), n, 5000, 1.0f);
    add_bump(resp(0, 1), n, 5096, 1.0f);
    add_bump(resp(1, 0), n, 9000, 0.05f);
    add_bump(resp(1, 1), n, 9096, 0.55f);
    ASSERT_EQ(truncate(1, 0x3), MEZ_OK);
    EXPECT_EQ(peak_at(0, 1) - peak_at(0, 0), 96);
    EXPECT_NEAR(peak_at(0, 0), onset() + 48, 4);
    EXPECT_EQ(peak_at(1, 1) - peak_at(1, 0), 96);
    EXPECT_NEAR(peak_at(1, 1), onset() + 48, 4);
    // Mode 0 over both positions (positions 2 and 3 hold silence, whose
    // onset 0 would win): one shift, set by the earliest onset.
    ASSERT_EQ(truncate(0, 0x3, 2, 0), MEZ_OK);
    const int first = peak_at(0, 0);
    EXPECT_NEAR(first, onset() + 48, 4);
    EXPECT_EQ(peak_at(0, 1) - first, 96);
    EXPECT_EQ(peak_at(1, 1) - peak_at(1, 0), 96);
}

TEST_F(truncation_fixture, OneShiftForEveryPositionInModeZero)
{
    ASSERT_EQ(pair.status, MEZ_OK);
    const int n = pair.n();
    add_bump(resp(0, 0), n, 5000, 1.0f);
    add_bump(resp(0, 1), n, 5096, 1.0f);
    add_bump(resp(1, 0), n, 9000, 1.0f);
    add_bump(resp(1, 1), n, 9200, 1.0f);
    ASSERT_EQ(truncate(0, 0x3, 2, 0), MEZ_OK);
    const int shift = 5000 - peak_at(0, 0);
    EXPECT_NEAR(peak_at(0, 0), onset() + 48, 4);
    EXPECT_EQ(peak_at(0, 1), 5096 - shift);
    EXPECT_EQ(peak_at(1, 0), 9000 - shift);
    EXPECT_EQ(peak_at(1, 1), 9200 - shift);
}

TEST_F(truncation_fixture, SelectionOfLoudspeakersAndPositions)
{
    ASSERT_EQ(pair.status, MEZ_OK);
    const int n = pair.n();
    for (int m = 0; m < 4; ++m)
        for (int s = 0; s < 3; ++s) add_bump(resp(m, s), n, 8000 + 100 * s, 1.0f);
    // Positions 2 and 3 only, loudspeaker 1 only; bits above the count ignored.
    ASSERT_EQ(truncate(2, 0x2 | (uint64_t(1) << 40), 2, 2), MEZ_OK);
    for (int m = 0; m < 4; ++m)
        for (int s = 0; s < 3; ++s) {
            const bool moved = m >= 2 && s == 1;
            if (moved)
                EXPECT_NEAR(peak_at(m, s), onset() + 48, 4) << m << s;
            else
                EXPECT_EQ(peak_at(m, s), 8000 + 100 * s) << m << s;
        }
    EXPECT_EQ(truncate(2, 0x1, 2, -1), MEZ_ERR_VALUE);
    // One mask per loudspeaker, in groups of two positions: each its own shift.
    const uint64_t masks[] = {0x1, 0x4};
    ASSERT_EQ(mez_truncate_rirs_grouped(pair.state.get(), 0, 2, masks, 2, pair.meas.get()), MEZ_OK);
    for (int m = 0; m < 4; ++m) {
        EXPECT_NEAR(peak_at(m, 0), onset() + 48, 4) << m;
        EXPECT_NEAR(peak_at(m, 2), onset() + 48, 4) << m;
    }
}

// The truncation's low pass: 4 kHz Butterworth at 48 kHz.
ov_biquad onset_lowpass()
{
    ov_iir_tf tf;
    ov_iir_lpbutterworthf(&tf, 2, 4000.0f, 48000.0f);
    float c[5];
    ov_iir_tf_flattenf(c, &tf);
    ov_biquad lowpass;
    ov_biquad_set(&lowpass, c[0], c[1], c[2], c[3], c[4]);
    return lowpass;
}

// The plain search: the first sample of largest magnitude of r through the
// low pass from rest.
int plain_peak(const ov_biquad& lowpass, const float* r, int n)
{
    std::vector<float> f(static_cast<size_t>(n));
    ov_biquad_state rest = {};
    ov_biquad_process(&lowpass, &rest, r, f.data(), n);
    return argmax_abs(f.data(), n);
}

// The peak search, four or eight responses at a time, against the plain
// search: the first sample of largest magnitude of the response through the
// 4 kHz Butterworth low pass from rest (ov_biquad_process), for every count of
// selected loudspeakers; then each response rotated by its own shift, which
// is the saved response rotated.
TEST(CalibTruncation, PeaksEqualThePlainSearchForEveryCount)
{
    calib_pair pair(calib_params(48000.0f, 1, 16));
    ASSERT_EQ(pair.status, MEZ_OK);
    const int n = pair.n();
    const ov_biquad lowpass = onset_lowpass();
    const int pre = 48;
    for (int count : {1, 3, 4, 5, 8, 9, 16}) {
        const uint64_t mask = (uint64_t(1) << count) - 1;
        std::vector<std::vector<float>> saved;
        std::vector<int> expected;
        for (int s = 0; s < 16; ++s) {
            float* r = pair.meas->resp[0][s];
            std::fill(r, r + n, 0.0f);
            // Two equal bumps far apart (the first of equal maxima wins), a
            // stronger one for some, and noise after them.
            add_bump(r, n, 1000 + 37 * s, 1.0f);
            add_bump(r, n, 40000 + 11 * s, 1.0f);
            if (s % 3 == 1) add_bump(r, n, 90000 - 101 * s, 1.5f);
            for (int i = 100000; i < n; ++i) r[i] = 0.3f * float(std::sin(0.37 * i * (s + 1)));
            saved.emplace_back(r, r + n);
            expected.push_back(plain_peak(lowpass, r, n));
        }
        const size_t before = alloc_count();
        ASSERT_EQ(mez_truncate_rirs(pair.state.get(), 2, mask, 0, 0, pair.meas.get()), MEZ_OK);
        EXPECT_EQ(alloc_count(), before);
        for (int s = 0; s < 16; ++s) {
            if (s >= count) {
                EXPECT_TRUE(std::equal(saved[size_t(s)].begin(), saved[size_t(s)].end(), pair.meas->resp[0][s]))
                    << "not selected " << s;
                continue;
            }
            EXPECT_EQ(pair.meas->peak[0][s], expected[size_t(s)]) << count << " " << s;
            int shift = (expected[size_t(s)] - pre > 0 ? expected[size_t(s)] - pre : 0) - pair.state->onset_pos;
            shift = ((shift % n) + n) % n;
            std::vector<float> rotated = saved[size_t(s)];
            std::rotate(rotated.begin(), rotated.begin() + shift, rotated.end());
            EXPECT_TRUE(std::equal(rotated.begin(), rotated.end(), pair.meas->resp[0][s])) << count << " " << s;
        }
    }
}

// A search may stop once no later sample can beat its peak: decaying
// responses against the plain search, with late copies of their start a hair
// stronger or weaker and a small echo after them (where it stops); then with
// five selected (lanes that repeat a response), a late value that is not a
// number and a click at the end (where it cannot stop).
TEST(CalibTruncation, PeaksOfDecayingResponsesEqualThePlainSearch)
{
    calib_pair pair(calib_params(48000.0f, 1, 16));
    ASSERT_EQ(pair.status, MEZ_OK);
    const int n = pair.n();
    const ov_biquad lowpass = onset_lowpass();
    for (int count : {16, 5}) {
        std::vector<int> expected;
        uint32_t seed = 7;
        for (int s = 0; s < 16; ++s) {
            float* r = pair.meas->resp[0][s];
            const int onset = 900 + 53 * s;
            for (int i = 0; i < n; ++i) {
                seed = seed * 1664525u + 1013904223u;
                const float noise = float(int(seed >> 9) % 2001 - 1000) * 1e-3f;
                r[i] = i < onset ? 0.0f : float(std::exp(-(i - onset) / 600.0)) * noise;
            }
            const int late = n / 2 + 17 * s;
            if (s % 4 == 1 || s % 4 == 2) {
                const float gain = s % 4 == 1 ? 1.001f : 0.999f;
                for (int i = 0; i < 4000; ++i) r[late + i] = gain * r[onset + i];
            }
            // A small late echo, or (the second time) a value that is not a
            // number, and a click at the very end.
            if (s % 4 == 3) r[late + n / 4] = count == 16 ? 0.05f : std::nanf("");
            if (s == 0 && count == 5) r[n - 10] = 1.0f;
            expected.push_back(plain_peak(lowpass, r, n));
        }
        const size_t before = alloc_count();
        ASSERT_EQ(mez_truncate_rirs(pair.state.get(), 2, (uint64_t(1) << count) - 1, 0, 0, pair.meas.get()), MEZ_OK);
        EXPECT_EQ(alloc_count(), before);
        for (int s = 0; s < count; ++s) {
            EXPECT_EQ(pair.meas->peak[0][s], expected[size_t(s)]) << count << " " << s;
            if (s % 4 == 1) EXPECT_GT(pair.meas->peak[0][s], n / 2) << s;
            if (s % 4 == 2) EXPECT_LT(pair.meas->peak[0][s], n / 2) << s;
        }
    }
}

// The tail bound against the float filter itself, from states and inputs
// within M: random ones never reach it, and the worst input (the impulse
// response's signs, lined up on one output) comes close to it. A section
// that rings too long gets none.
TEST(CalibTruncation, TailBoundHoldsAndIsClose)
{
    const ov_biquad lowpass = onset_lowpass();
    const mez_tail_bound bound = mez_tail_bound_of(&lowpass);
    ASSERT_TRUE(bound.on);
    std::vector<float> h(400), impulse(400, 0.0f);
    impulse[0] = 1.0f;
    ov_biquad_state rest = {};
    ov_biquad_process(&lowpass, &rest, impulse.data(), h.data(), 400);
    uint32_t seed = 3;
    auto uniform = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f;
    };
    float closest = 0.0f;
    for (int trial = 0; trial < 200; ++trial) {
        const float m = trial % 2 ? 1.0f : 3e-3f;
        ov_biquad_state state = {};
        if (trial < 100) state = {m * uniform(), m * uniform(), uniform(), uniform()};
        const double limit = mez_tail_bound_at(&bound, m, state.y1, state.y2);
        std::vector<float> x(400), y(400);
        for (int i = 0; i < 400; ++i)
            x[size_t(i)] = trial < 100 ? m * uniform() : (h[size_t(399 - i)] < 0.0f ? -m : m);
        ov_biquad_process(&lowpass, &state, x.data(), y.data(), 400);
        for (float v : y) {
            ASSERT_LE(std::fabs(v), limit) << trial;
            closest = std::max(closest, float(std::fabs(v) / limit));
        }
    }
    EXPECT_GT(closest, 0.7f);

    const ov_biquad ringing = {1.0f, 0.0f, 0.0f, -1.99998f, 0.99999f};
    EXPECT_FALSE(mez_tail_bound_of(&ringing).on);
    const ov_biquad unstable = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    EXPECT_FALSE(mez_tail_bound_of(&unstable).on);
    EXPECT_EQ(mez_tail_bound_at(&bound, std::nanf(""), 0.0f, 0.0f), INFINITY);
}

// Position by position (as the processing's threads run it) equals the whole
// truncation in mode 1, bit for bit.
TEST_F(truncation_fixture, PositionByPositionEqualsTheWhole)
{
    ASSERT_EQ(pair.status, MEZ_OK);
    const int n = pair.n();
    calib_pair other(calib_params(48000.0f, 4, 3));
    ASSERT_EQ(other.status, MEZ_OK);
    for (int m = 0; m < 4; ++m)
        for (int s = 0; s < 3; ++s) {
            add_bump(resp(m, s), n, 3000 + 500 * m + 96 * s, 1.0f / float(1 + s));
            add_bump(other.meas->resp[m][s], n, 3000 + 500 * m + 96 * s, 1.0f / float(1 + s));
        }
    ASSERT_EQ(truncate(1, 0x5), MEZ_OK);
    for (int m = 0; m < 4; ++m)
        ASSERT_EQ(mez_truncate_position(other.state.get(), 1, 0x5, m, other.meas.get()), MEZ_OK);
    for (int m = 0; m < 4; ++m)
        for (int s = 0; s < 3; ++s) {
            EXPECT_EQ(std::memcmp(resp(m, s), other.meas->resp[m][s], size_t(n) * sizeof(float)), 0) << m << s;
            if (s != 1) EXPECT_EQ(pair.meas->peak[m][s], other.meas->peak[m][s]) << m << s;
        }
    EXPECT_EQ(mez_truncate_position(other.state.get(), 1, 0x5, 4, other.meas.get()), MEZ_ERR_VALUE);
    EXPECT_EQ(mez_truncate_position(other.state.get(), 1, 0x5, -1, other.meas.get()), MEZ_ERR_VALUE);
}

TEST(CalibTruncation, ShiftIsHeldAtTheEndOfTheAnalysedWindow)
{
    // With 1 s responses the shift is at most N - ir_len, so a very late onset
    // lands after onset_pos and the analysed window stays inside the response.
    mez_params p = calib_params();
    p.ir_ms = 1000.0f;
    calib_pair pair(p);
    ASSERT_EQ(pair.status, MEZ_OK);
    const int n = pair.n();
    add_bump(pair.meas->resp[0][0], n, n - 5000, 1.0f);
    ASSERT_EQ(mez_truncate_rirs(pair.state.get(), 2, 0x1, 0, 0, pair.meas.get()), MEZ_OK);
    EXPECT_EQ(argmax_abs(pair.meas->resp[0][0], n), n - 5000 - (n - 48000));
}

}  // namespace

namespace {

TEST(CalibPipeline, MeasuredDelaysPolaritiesAndGains)
{
    // Four loudspeakers whose responses are the ringing pulse shifted, scaled
    // and, for one, inverted; recorded, deconvolved, truncated together and
    // calibrated.
    calib_pair pair(calib_params(48000.0f, 1, 4));
    ASSERT_EQ(pair.status, MEZ_OK);
    struct speaker {
        int delay;
        float gain;
    };
    const speaker speakers[4] = {{300, 1.0f}, {200, 0.5f}, {400, -2.0f}, {900, 0.25f}};
    const float* exc = pair.meas->excitation;
    for (int s = 0; s < 4; ++s) {
        std::vector<float> room(80, 0.0f), rec(96000, 0.0f);
        add_pulse(room.data(), 80, 0, speakers[s].gain);
        for (int i = speakers[s].delay; i < 96000; ++i) {
            double sum = 0.0;
            for (int k = 0; k < 80 && k <= i - speakers[s].delay; ++k)
                sum += double(room[size_t(k)]) * exc[i - speakers[s].delay - k];
            rec[size_t(i)] = float(sum);
        }
        ASSERT_EQ(mez_submit_responses(pair.state.get(), pair.meas.get(), exc, nullptr, rec.data(),
                                       96000, 0, s, 0.0f, 0), MEZ_OK);
    }
    ASSERT_EQ(mez_truncate_rirs(pair.state.get(), 0, 0xF, 0, 0, pair.meas.get()), MEZ_OK);
    ASSERT_EQ(mez_calibrate_delays_gains(pair.state.get(), pair.meas.get(), 0), MEZ_OK);
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(pair.meas->delay[0][s], speakers[s].delay - speakers[0].delay) << s;
        EXPECT_NEAR(20.0f * std::log10(pair.meas->gain[0][s]), 20.0f * std::log10(std::fabs(speakers[s].gain)), 0.1f) << s;
    }
    EXPECT_EQ(pair.meas->polarity[0][1], 0);
    EXPECT_EQ(pair.meas->polarity[0][2], 1);
    EXPECT_EQ(pair.meas->polarity[0][3], 0);
    EXPECT_EQ(pair.meas->min_delay, -100);
    EXPECT_NEAR(pair.meas->ref_gain, 2.0f, 0.03f);
    // The earliest (loudspeaker 1) has its onset, 1 ms before its peak, at onset_pos.
    EXPECT_NEAR(argmax_abs(pair.meas->resp[0][1], pair.n()), pair.state->onset_pos + 48, 4);
}

}  // namespace
