// The excitation sweep, the deconvolution of recordings and the power spectrum.
#include "calib_support.h"
#include "support/alloc_count.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

TEST(CalibSweep, StatedSettings)
{
    // 48 kHz, 2 s block, 0.5 s silence, 20 Hz .. 24 kHz: lead-in 2400, lead-out
    // 480, sweep 69120 samples; harmonics 2..7 by S ln k / ln(24000 / 20).
    const int L = 96000, wait = 24000;
    std::vector<float> out(size_t(L), 1.0f);
    int32_t harm[6];
    mez_sweep(out.data(), L, harm, wait, 48000.0f, 20.0f, 24000.0f);
    const int32_t expected[6] = {6757, 10710, 13515, 15690, 17468, 18970};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(harm[k], expected[k]) << "harmonic " << k + 2;
        EXPECT_EQ(harm[k], std::lround(69120.0 * std::log(k + 2.0) / std::log(1200.0)));
    }
    EXPECT_EQ(out[0], 0.0f);                    // fade-in starts at 0
    EXPECT_EQ(out[2400 + 69120 + 480 - 1], 0.0f);  // lead-out ends at 0
    for (int i = L - wait; i < L; ++i) ASSERT_EQ(out[i], 0.0f) << i;
    float peak = 0.0f;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 0.5f, 1e-3f);
    // Sweep start: phase 0 where the lead-in's sine reaches a full period.
    EXPECT_EQ(out[2400], 0.0f);
    // Harmonic positions alone, without samples.
    int32_t only[6];
    mez_sweep(nullptr, L, only, wait, 48000.0f, 20.0f, 24000.0f);
    EXPECT_EQ(std::vector<int32_t>(only, only + 6), std::vector<int32_t>(harm, harm + 6));
}

TEST(CalibSweep, EndIsHeldAtHalfTheRate)
{
    // At 44.1 kHz a 24 kHz end would fold back; held at 22050 Hz the lead-out
    // is a Nyquist tone (alternating signs) and the harmonics follow ln(22050 / 20).
    const int L = 88200, wait = 22050;
    std::vector<float> out(static_cast<size_t>(L));
    int32_t harm[6];
    mez_sweep(out.data(), L, harm, wait, 44100.0f, 20.0f, 24000.0f);
    const int n_in = 2205, n_out = 441, S = L - n_in - n_out - wait;
    EXPECT_EQ(harm[0], std::lround(S * std::log(2.0) / std::log(22050.0 / 20.0)));
    int alternations = 0, pairs = 0;
    for (int i = n_in + S; i < n_in + S + n_out - 1; ++i) {
        if (out[i] == 0.0f || out[i + 1] == 0.0f) continue;
        ++pairs;
        alternations += (out[i] > 0.0f) != (out[i + 1] > 0.0f);
    }
    EXPECT_GT(pairs, 400);
    EXPECT_EQ(alternations, pairs);
}

TEST(CalibSweep, DegenerateBlocks)
{
    // Lead segments and silence fill the block: no sweep, nothing outside it.
    std::vector<float> out(1000, 7.0f);
    int32_t harm[6];
    mez_sweep(out.data(), 1000, harm, 950, 48000.0f, 20.0f, 24000.0f);
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(std::isfinite(out[i])) << i;
    for (int i = 50; i < 1000; ++i) ASSERT_EQ(out[i], 0.0f) << i;
    EXPECT_LT(harm[0], 0);
    // A start below fs / L is raised to it: 48 Hz for 1000 samples at 48 kHz.
    mez_sweep(nullptr, 1000, harm, 0, 48000.0f, 5.0f, 24000.0f);
    int32_t raised[6];
    mez_sweep(nullptr, 1000, raised, 0, 48000.0f, 48.0f, 24000.0f);
    EXPECT_EQ(std::vector<int32_t>(harm, harm + 6), std::vector<int32_t>(raised, raised + 6));
}

struct submit_fixture : testing::Test {
    calib_pair pair{calib_params()};
    const int b = 960;  // 20 ms of lead in the deconvolution window
    std::vector<float> delayed(int d, float g = 1.0f) const
    {
        std::vector<float> rec(96000, 0.0f);
        for (int i = 0; i + d < 96000; ++i) rec[size_t(i + d)] = g * pair.meas->excitation[i];
        return rec;
    }
    int submit(const std::vector<float>& rec, int spk = 0, float gain_db = 0.0f, int miccal = 0,
               const float* filt = nullptr)
    {
        return mez_submit_responses(pair.state.get(), pair.meas.get(), pair.meas->excitation, filt,
                                    rec.data(), int(rec.size()), 0, spk, gain_db, miccal);
    }
    const float* resp() const { return pair.meas->resp[0][0]; }
};

TEST_F(submit_fixture, DelayedExcitationPeaksAt20msPlusTheDelay)
{
    ASSERT_EQ(pair.status, MEZ_OK);
    for (int d : {0, 1, 37, 4800}) {
        ASSERT_EQ(submit(delayed(d)), MEZ_OK);
        EXPECT_EQ(argmax_abs(resp(), pair.n()), b + d) << d;
        EXPECT_NEAR(resp()[b + d], 1.0f, 0.02f) << d;
    }
}

TEST_F(submit_fixture, GainAndMicrophoneCurveScaleTheResponse)
{
    ASSERT_EQ(pair.status, MEZ_OK);
    // Played 6 dB hotter than recorded: the response is 6 dB down.
    ASSERT_EQ(submit(delayed(10), 0, 6.0f), MEZ_OK);
    EXPECT_NEAR(resp()[b + 10], std::pow(10.0f, -0.3f), 0.01f);
    // No curve: the switch changes nothing.
    ASSERT_EQ(submit(delayed(10), 0, 0.0f, 1), MEZ_OK);
    EXPECT_NEAR(resp()[b + 10], 1.0f, 0.02f);
}

TEST(CalibSubmit, FlatMicrophoneCurveScalesTheResponse)
{
    const float freq[] = {20.0f, 20000.0f};
    const float level[] = {6.0f, 6.0f};  // the microphone reads 6 dB high
    mez_params p = calib_params();
    p.miccal_count = 2;
    p.miccal_freq = freq;
    p.miccal_db = level;
    calib_pair pair(p);
    ASSERT_EQ(pair.status, MEZ_OK);
    const std::vector<float> rec(pair.meas->excitation, pair.meas->excitation + 96000);
    for (int apply : {0, 1}) {
        ASSERT_EQ(mez_submit_responses(pair.state.get(), pair.meas.get(), nullptr, nullptr,
                                       rec.data(), 96000, 0, 0, 0.0f, apply), MEZ_OK);
        EXPECT_NEAR(pair.meas->resp[0][0][960], apply ? std::pow(10.0f, -0.3f) : 1.0f, 0.02f);
    }
}

TEST_F(submit_fixture, FilteredInverseIsUsedForOneCallOnly)
{
    ASSERT_EQ(pair.status, MEZ_OK);
    // A low cut at 40 Hz on the excitation; the recording is the filtered sweep.
    ov_biquad cut;
    ov_biquad_highpass(&cut, 40.0f, 48000.0f);
    ov_biquad_state rest = {};
    std::vector<float> filt(96000);
    ov_biquad_process(&cut, &rest, pair.meas->excitation, filt.data(), 96000);
    const std::vector<float> stored(pair.meas->inverse, pair.meas->inverse + pair.n());
    ASSERT_EQ(submit(filt, 0, 0.0f, 0, filt.data()), MEZ_OK);
    EXPECT_EQ(argmax_abs(resp(), pair.n()), b);
    EXPECT_NEAR(resp()[b], 1.0f, 0.02f);
    EXPECT_EQ(std::memcmp(stored.data(), pair.meas->inverse, stored.size() * sizeof(float)), 0);
}

TEST_F(submit_fixture, ShortRecordingIsZeroPadded)
{
    ASSERT_EQ(pair.status, MEZ_OK);
    std::vector<float> rec = delayed(0);
    rec.resize(60000);  // the sweep's first 60000 samples, then silence
    std::vector<float> whole = delayed(0);
    std::fill(whole.begin() + 60000, whole.end(), 0.0f);
    ASSERT_EQ(submit(rec), MEZ_OK);
    const std::vector<float> a(resp(), resp() + pair.n());
    ASSERT_EQ(submit(whole), MEZ_OK);
    for (int i = 0; i < pair.n(); ++i) ASSERT_EQ(a[size_t(i)], resp()[i]) << i;
}

TEST_F(submit_fixture, BadArgumentsStoreNothing)
{
    ASSERT_EQ(pair.status, MEZ_OK);
    struct bad_case {
        int32_t size, mic, spk;
        int status;
        const char* message;
    };
    const bad_case cases[] = {
        {96001, 0, 0, MEZ_ERR_BUFFER_SIZE, "Error: Invalid buffer size 96001, max 96000\n"},
        {-1, 0, 0, MEZ_ERR_BUFFER_SIZE, "Error: Invalid buffer size -1, max 96000\n"},
        {96000, 1, 0, MEZ_ERR_VALUE, "Error: Invalid mic index 1, max 1\n"},
        {96000, -1, 0, MEZ_ERR_VALUE, "Error: Invalid mic index -1, max 1\n"},
        {96000, 0, 1, MEZ_ERR_VALUE, "Error: Invalid spk index 1, max 1\n"},
    };
    const std::vector<float> rec = delayed(0);
    const std::vector<float> inverse(pair.meas->inverse, pair.meas->inverse + pair.n());
    std::vector<float> work(2 * static_cast<size_t>(pair.n()));
    for (const bad_case& c : cases) {
        testing::internal::CaptureStderr();
        const int status = mez_submit_responses(pair.state.get(), pair.meas.get(),
                                                pair.meas->excitation, nullptr, rec.data(), c.size,
                                                c.mic, c.spk, 3.0f, 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(status, c.status) << c.message;
        // The deconvolution step checks the same, with the same message.
        testing::internal::CaptureStderr();
        EXPECT_EQ(mez_deconvolve(pair.state.get(), pair.meas.get(), pair.meas->inverse, rec.data(), c.size,
                                 c.mic, c.spk, 3.0f, 0, work.data()),
                  c.status);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        testing::internal::CaptureStderr();
        EXPECT_EQ(mez_deconvolve_staged(pair.state.get(), pair.meas.get(), pair.meas->inverse, rec.data(), c.size,
                                        c.mic, c.spk, 3.0f, 0, work.data()),
                  c.status);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    }
    for (int i = 0; i < pair.n(); ++i) ASSERT_EQ(resp()[i], 0.0f) << i;
    EXPECT_EQ(std::memcmp(inverse.data(), pair.meas->inverse, inverse.size() * sizeof(float)), 0);
}

// The deconvolution in steps (spectra once, then one call per response with
// scratch) gives what mez_submit_responses gives for the same arguments,
// within 1e-5 of the response's peak: plain and filtered references, several
// gains, with and without the microphone curve. Made in scratch and copied
// (mez_deconvolve_staged), a response is the same bit for bit.
TEST(CalibSubmitSteps, EqualTheWholeSubmission)
{
    const float freq[] = {20.0f, 1000.0f, 20000.0f};
    const float level[] = {3.0f, -1.0f, 2.0f};
    mez_params p = calib_params(48000.0f, 1, 2);
    p.miccal_count = 3;
    p.miccal_freq = freq;
    p.miccal_db = level;
    calib_pair whole(p), steps(p);
    ASSERT_EQ(whole.status, MEZ_OK);
    ASSERT_EQ(steps.status, MEZ_OK);
    const int n = whole.n(), len = p.buf_len;
    const float* exc = whole.meas->excitation;
    ov_biquad cut;
    ov_biquad_highpass(&cut, 80.0f, 48000.0f);
    ov_biquad_state rest = {};
    std::vector<float> filt(static_cast<size_t>(len));
    ov_biquad_process(&cut, &rest, exc, filt.data(), len);
    std::vector<float> rec(static_cast<size_t>(len), 0.0f);
    for (int i = 300; i < len; ++i) rec[size_t(i)] = 0.7f * filt[size_t(i - 300)] - 0.2f * exc[i - 300];

    std::vector<float> work(2 * static_cast<size_t>(n)), exc_spectrum(static_cast<size_t>(n)),
        filt_spectrum(static_cast<size_t>(n)), inverse(static_cast<size_t>(n)), filtered_inverse(static_cast<size_t>(n));
    ASSERT_EQ(mez_block_spectrum(steps.state.get(), exc, len, exc_spectrum.data()), MEZ_OK);
    ASSERT_EQ(mez_block_spectrum(steps.state.get(), filt.data(), len, filt_spectrum.data()), MEZ_OK);
    mez_inverse_of_spectrum(steps.state.get(), exc_spectrum.data(), nullptr, 0.0f, inverse.data());

    struct row {
        bool filtered;
        float gain_db;
        int miccal;
    };
    const row rows[] = {{false, 0.0f, 0}, {false, -7.5f, 0}, {false, 4.25f, 1},
                        {true, 0.0f, 0},  {true, -7.5f, 1},  {true, 12.0f, 0}};
    for (const row& r : rows) {
        ASSERT_EQ(mez_submit_responses(whole.state.get(), whole.meas.get(), exc, r.filtered ? filt.data() : nullptr,
                                       rec.data(), len, 0, 1, r.gain_db, r.miccal),
                  MEZ_OK);
        if (r.filtered)
            mez_inverse_of_spectrum(steps.state.get(), filt_spectrum.data(), exc_spectrum.data(), r.gain_db,
                                    filtered_inverse.data());
        const float* used = r.filtered ? filtered_inverse.data() : inverse.data();
        const float gain = r.filtered ? 0.0f : r.gain_db;
        ASSERT_EQ(mez_deconvolve(steps.state.get(), steps.meas.get(), used, rec.data(), len, 0, 1, gain, r.miccal,
                                 work.data()),
                  MEZ_OK);
        ASSERT_EQ(mez_deconvolve_staged(steps.state.get(), steps.meas.get(), used, rec.data(), len, 0, 0, gain,
                                        r.miccal, work.data()),
                  MEZ_OK);
        EXPECT_EQ(std::memcmp(steps.meas->resp[0][0], steps.meas->resp[0][1], size_t(n) * sizeof(float)), 0);
        const float* a = whole.meas->resp[0][1];
        const float* b = steps.meas->resp[0][1];
        float peak = 0.0f, diff = 0.0f;
        for (int i = 0; i < n; ++i) {
            peak = std::max(peak, std::fabs(a[i]));
            diff = std::max(diff, std::fabs(a[i] - b[i]));
        }
        EXPECT_GT(peak, 0.1f);
        EXPECT_LE(diff, 1e-5f * peak) << "filtered " << r.filtered << " gain " << r.gain_db << " curve " << r.miccal;
    }
}

// The steps allocate nothing; a block longer than buf_len is refused.
TEST(CalibSubmitSteps, AllocateNothing)
{
    calib_pair pair(calib_params());
    ASSERT_EQ(pair.status, MEZ_OK);
    const int n = pair.n();
    std::vector<float> work(static_cast<size_t>(n)), rec(96000, 0.5f);
    EXPECT_EQ(mez_block_spectrum(pair.state.get(), rec.data(), 96001, work.data()),
              MEZ_ERR_BUFFER_SIZE);
    std::vector<float> spectrum(static_cast<size_t>(n));
    const size_t before = alloc_count();
    ASSERT_EQ(mez_block_spectrum(pair.state.get(), rec.data(), 96000, spectrum.data()), MEZ_OK);
    mez_inverse_of_spectrum(pair.state.get(), spectrum.data(), nullptr, 0.0f, spectrum.data());
    ASSERT_EQ(mez_deconvolve(pair.state.get(), pair.meas.get(), spectrum.data(), rec.data(), 96000, 0, 0, 3.0f, 0,
                             work.data()),
              MEZ_OK);
    EXPECT_EQ(alloc_count(), before);
}

TEST(CalibPowerSpectrum, CosineAndConstant)
{
    // A cosine of amplitude a at bin k of M points has |X_k| = a M / 2; a
    // constant c has DC = c M. Everything else sits on the 1e-20 floor.
    calib_pair pair(calib_params());
    ASSERT_EQ(pair.status, MEZ_OK);
    const ov_fft* fft = &pair.state->fft_ir;
    const int m = fft->fft_size;
    std::vector<float> x(static_cast<size_t>(m)), out(static_cast<size_t>(m / 2 + 1));
    const double pi = 3.141592653589793;
    for (int i = 0; i < m; ++i) x[size_t(i)] = float(0.25 * std::cos(2.0 * pi * 1000.0 * i / m) + 0.5);
    ASSERT_EQ(mez_power_spectrum(out.data(), x.data(), fft, m), MEZ_OK);
    EXPECT_NEAR(out[1000], std::pow(0.25 * m / 2, 2), 1e-3 * std::pow(0.25 * m / 2, 2));
    EXPECT_NEAR(out[0], std::pow(0.5 * m, 2), 1e-3 * std::pow(0.5 * m, 2));
    EXPECT_LT(out[m / 2], 1e-3f);
    EXPECT_GE(out[m / 2], 1e-20f);
    // Only count samples are taken: 4 ones give DC 4 and |X_k|^2 <= 16.
    std::fill(x.begin(), x.end(), 1.0f);
    ASSERT_EQ(mez_power_spectrum(out.data(), x.data(), fft, 4), MEZ_OK);
    EXPECT_NEAR(out[0], 16.0f, 1e-4f);
    EXPECT_NEAR(out[m / 2], 0.0f, 1e-4f);
    EXPECT_GE(out[m / 2], 1e-20f);
}

}  // namespace
