// Initialisation and release of the calibration library: validation, sizes,
// the band table, the microphone curve and the state after initialisation.
#include "calib_support.h"
#include "support/sanitizers.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#ifdef ZEQ_ASAN
// Lets a too-large request fail as it would on a machine short of memory.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:max_allocation_size_mb=64"; }
#else
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// The order breaks at index 2, where 500 follows 1000, so the rejection message names point 2.
// Both arrays have static storage because the table's lambdas put their addresses into a parameter
// set that is still read after the lambda has returned.
const float kDescending[] = {100.0f, 1000.0f, 500.0f};
const float kLevels[] = {0.0f, 1.0f, 2.0f};

// One row of the validation table: an edit applied to a fresh default set, the status it must lead
// to and the exact text expected. A row that ends in MEZ_OK must print nothing, so a stray warning
// fails it as well.
struct validation_case {
    const char* what;
    std::function<void(mez_params&)> change;
    int status;
    const char* message;  // first line on standard error; "" = silent
};

TEST(CalibInit, ValidationTable)
{
    // The defaults show through in the messages: a block of 96000 samples, of which 24000 are
    // silence. A response of 2001 ms at 48 kHz is 96048 samples, just past that block. Masks 1 and
    // 3 both contain bit 0 and are refused with index 0, while mask 2 passes. The accepted rows at
    // the end sit on the permitted side of limits that earlier rows cross, such as 22 against 23
    // EQs.
    const validation_case cases[] = {
        {"fs 44100.5", [](mez_params& p) { p.fs = 44100.5f; }, MEZ_ERR_VALUE,
         "Error: Invalid sampling frequency 44100.5\n"},
        {"fs 88200", [](mez_params& p) { p.fs = 88200.0f; }, MEZ_ERR_VALUE,
         "Error: Invalid sampling frequency 88200.0\n"},
        {"no mic", [](mez_params& p) { p.num_mics = 0; }, MEZ_ERR_MIC_COUNT,
         "Error: Invalid number of mic 0\n"},
        {"33 mics", [](mez_params& p) { p.num_mics = 33; }, MEZ_ERR_MIC_COUNT,
         "Error: Invalid number of mic 33\n"},
        {"17 spks", [](mez_params& p) { p.num_spks = 17; }, MEZ_ERR_SPK_COUNT,
         "Error: Invalid number of spk 17\n"},
        {"no spk", [](mez_params& p) { p.num_spks = 0; }, MEZ_ERR_SPK_COUNT,
         "Error: Invalid number of spk 0\n"},
        {"lfe 1", [](mez_params& p) { p.lfe_mask = 1; }, MEZ_ERR_VALUE,
         "Error: Invalid lfe channel index 0\n"},
        {"lfe 3", [](mez_params& p) { p.lfe_mask = 3; }, MEZ_ERR_VALUE,
         "Error: Invalid lfe channel index 0\n"},
        {"23 eqs", [](mez_params& p) { p.num_eqs = 23; }, MEZ_ERR_EQ_COUNT,
         "Error: Invalid number of EQ 23\n"},
        {"no eq", [](mez_params& p) { p.num_eqs = 0; }, MEZ_ERR_EQ_COUNT,
         "Error: Invalid number of EQ 0\n"},
        {"empty block", [](mez_params& p) { p.buf_len = 0; }, MEZ_ERR_BUFFER_SIZE,
         "Error: Invalid buffer size 0, silence 24000\n"},
        {"negative silence", [](mez_params& p) { p.wait_len = -1; }, MEZ_ERR_BUFFER_SIZE,
         "Error: Invalid buffer size 96000, silence -1\n"},
        {"silence past the block", [](mez_params& p) { p.wait_len = 96001; }, MEZ_ERR_BUFFER_SIZE,
         "Error: Invalid buffer size 96000, silence 96001\n"},
        {"sweep down", [](mez_params& p) { p.f_start = 1000.0f; p.f_end = 500.0f; }, MEZ_ERR_VALUE,
         "Error: Invalid sweep range 1000.0 to 500.0 Hz\n"},
        {"no band spacing", [](mez_params& p) { p.smooth_spacing = 0.0f; }, MEZ_ERR_VALUE,
         "Error: Invalid band spacing 0.000\n"},
        {"descending curve",
         [](mez_params& p) { p.miccal_count = 3; p.miccal_freq = kDescending; p.miccal_db = kLevels; },
         MEZ_ERR_VALUE, "Error: Invalid microphone calibration point 2\n"},
        {"negative curve size",
         [](mez_params& p) { p.miccal_count = -1; p.miccal_freq = kDescending; p.miccal_db = kLevels; },
         MEZ_ERR_VALUE, "Error: Invalid microphone calibration point 0\n"},
        {"response longer than the block", [](mez_params& p) { p.ir_ms = 2001.0f; }, MEZ_ERR_VALUE, ""},
        {"no response length", [](mez_params& p) { p.ir_ms = 0.0f; }, MEZ_ERR_VALUE, ""},
        {"response length NaN", [](mez_params& p) { p.ir_ms = NAN; }, MEZ_ERR_VALUE, ""},
        {"response length beyond every count", [](mez_params& p) { p.ir_ms = 1e30f; }, MEZ_ERR_VALUE, ""},
        {"a block of 4096 samples", [](mez_params& p) { p.buf_len = 4096; p.wait_len = 0; p.ir_ms = 50.0f; },
         MEZ_ERR_BUFFER_SIZE, "Error: Invalid buffer size 4096, the calibration windows need 10126 samples\n"},
        {"block too short for the windows", [](mez_params& p) { p.buf_len = 4800; p.wait_len = 0; p.ir_ms = 50.0f; },
         MEZ_ERR_BUFFER_SIZE, "Error: Invalid buffer size 4800, the calibration windows need 10299 samples\n"},
        {"fs 96000", [](mez_params& p) { p.fs = 96000.0f; }, MEZ_OK, ""},
        {"fs 44100", [](mez_params& p) { p.fs = 44100.0f; }, MEZ_OK, ""},
        {"lfe 2", [](mez_params& p) { p.lfe_mask = 2; }, MEZ_OK, ""},
        {"22 eqs", [](mez_params& p) { p.num_eqs = 22; }, MEZ_OK, ""},
        {"silence fills the block", [](mez_params& p) { p.wait_len = 96000; p.f_end = 2000.0f; }, MEZ_OK, ""},
    };
    for (const validation_case& c : cases) {
        // Parameters are rebuilt for each row so that one row's edit cannot leak into the next and
        // hide or cause a failure there.
        mez_params p = calib_params();
        c.change(p);
        // Capturing starts before the pair is built, since the message is printed during its
        // construction. The captured text is fetched before any EXPECT runs, which keeps test
        // output out of the comparison.
        testing::internal::CaptureStderr();
        calib_pair pair(p);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(pair.status, c.status) << c.what;
        EXPECT_EQ(printed, c.message) << c.what;
        // The check without a context agrees, word for word.
        testing::internal::CaptureStderr();
        // It is given the same edited set, so a caller can validate settings up front and get the
        // status and text that initialisation would give. This includes the MEZ_OK rows, where
        // both must stay silent.
        const int checked = mez_check_params(&p);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.what;
        EXPECT_EQ(checked, c.status) << c.what;
    }
}

TEST(CalibInit, FullCountsAreAccepted)
{
    // 32 microphones and 16 speakers are the largest accepted counts; the validation table refuses
    // 33 and 17. A 250 ms response is 12000 samples at 48 kHz, which fits the shortened block of
    // 24000.
    mez_params p = calib_params(48000.0f, 32, 16);
    p.buf_len = 24000;  // short blocks keep the 512 responses small
    p.wait_len = 6000;
    p.ir_ms = 250.0f;
    calib_pair pair(p);
    // This has to be an ASSERT: after a failed initialisation the response pointers checked below
    // would say nothing about the counts.
    ASSERT_EQ(pair.status, MEZ_OK);
    for (int m = 0; m < 32; ++m)
        for (int s = 0; s < 16; ++s) ASSERT_NE(pair.meas->resp[m][s], nullptr);
}

TEST(CalibInit, AllocationFailureIsReported)
{
    mez_params p = calib_params();
    p.buf_len = 1 << 26;  // transforms of 2^26 points: 256 MB per buffer
    // The silence is scaled with the block so that the set passes validation and the failure
    // really comes from an allocation. A buffer of 2^26 floats is 256 MB, far above the 64 MB cap
    // that the AddressSanitizer options set.
    p.wait_len = p.buf_len / 4;
#if defined(ZEQ_TSAN)
    // A limited address space starves ThreadSanitizer's own shadow memory.
    GTEST_SKIP() << "not under ThreadSanitizer";
#elif defined(ZEQ_ASAN)
    testing::internal::CaptureStderr();
    calib_pair pair(p);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(pair.status, MEZ_ERR_MEMORY);
    EXPECT_NE(printed.find("ERROR: memory allocation failed -> "), std::string::npos) << printed;
#else
    // The address space limit applies to a whole process and would starve the tests that follow,
    // so it is set in a child. With 512 MB in total, two 256 MB buffers cannot fit beside the
    // program's own mappings.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit = {size_t(512) << 20, size_t(512) << 20};
        setrlimit(RLIMIT_AS, &limit);
        calib_pair pair(p);
        // The verdict travels back as the exit code, 0 for the expected memory error and 1 for
        // anything else. _exit leaves at once, so the child neither runs the exit handlers nor
        // flushes the output buffers it inherited from the test runner.
        _exit(pair.status == MEZ_ERR_MEMORY ? 0 : 1);
    }
    int wstatus = 0;
    ASSERT_EQ(waitpid(child, &wstatus, 0), child);
    // WIFEXITED is tested first because a child killed by a signal, for example through a null
    // pointer after a failed allocation, has no valid exit code. Such a crash must count as a
    // failure too.
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
#endif
}

// Inputs first, then expectations: n is the transform length for the block, n_ir the one for the
// response, and ir_len the response length in samples.
struct size_case {
    float fs;
    int32_t buf_len;
    float ir_ms;
    int32_t n, n_ir, ir_len;
};

TEST(CalibInit, TransformSizes)
{
    // Next powers of two of the 3 s default block and 500 ms responses, and
    // the exact-power and one-above cases.
    const size_case cases[] = {
        {44100.0f, 132300, 500.0f, 262144, 32768, 22050},
        {48000.0f, 144000, 500.0f, 262144, 32768, 24000},
        {96000.0f, 288000, 500.0f, 524288, 65536, 48000},
        {48000.0f, 48000, 500.0f, 65536, 32768, 24000},
        {48000.0f, 65536, 500.0f, 65536, 32768, 24000},
        {48000.0f, 65537, 682.7f, 131072, 65536, 32770},
    };
    for (const size_case& c : cases) {
        mez_params p = calib_params(c.fs);
        p.buf_len = c.buf_len;
        // A quarter of the block keeps the silence valid for every block length in the table.
        p.wait_len = c.buf_len / 4;
        p.ir_ms = c.ir_ms;
        calib_pair pair(p);
        ASSERT_EQ(pair.status, MEZ_OK) << c.buf_len;
        EXPECT_EQ(pair.state->fft_buf.fft_size, c.n) << c.buf_len;
        EXPECT_EQ(pair.state->fft_ir.fft_size, c.n_ir) << c.buf_len;
        EXPECT_EQ(pair.state->ir_len, c.ir_len) << c.buf_len;
        // A real transform of n_ir points has n_ir / 2 + 1 distinct bins, both ends included:
        // 32768 points give 16385.
        EXPECT_EQ(pair.state->ir_bins, c.n_ir / 2 + 1) << c.buf_len;
    }
}

TEST(CalibInit, StateAfterInitialisation)
{
    mez_params p = calib_params(48000.0f, 2, 3);
    // Bit 2 marks the last of the three speakers; a mask with bit 0 would be refused.
    p.lfe_mask = 4;
    calib_pair pair(p);
    ASSERT_EQ(pair.status, MEZ_OK);
    const mez_state& s = *pair.state;
    const mez_measurement& m = *pair.meas;
    EXPECT_EQ(s.buf_len, 96000);
    EXPECT_EQ(s.lfe_mask, 4u);
    // The stated settings: 7th harmonic 18970 samples early, onset at 24730.
    EXPECT_EQ(s.onset_pos, 24730);
    // Both windows open 480 samples, 10 ms at 48 kHz, ahead of the onset. The level window then
    // runs for 80 ms and the delay window for 40 ms, so the two differ in length only.
    EXPECT_EQ(s.level_win_start, 24730 - 480);
    EXPECT_EQ(s.delay_win_start, 24730 - 480);
    EXPECT_EQ(s.level_win_len, 3840);
    EXPECT_EQ(s.delay_win_len, 1920);
    // Index 5 belongs to the 7th harmonic because the table starts with the 2nd at index 0. 18970
    // samples are about 395.2 ms, so the harmonic falls at sample 5760, still inside the block.
    EXPECT_NEAR(m.harm_ms[5], 18970 * 1000.0f / 48000.0f, 1e-3f);
    // The loops run over the full array sizes, not the configured 2 by 3. Unused entries must hold
    // the same markers, INT32_MIN and NaN, which cannot be confused with a delay or gain of zero,
    // while only configured pairs own a response buffer.
    for (int mic = 0; mic < MEZ_MAX_MICS; ++mic) {
        for (int spk = 0; spk < MEZ_MAX_SPKS; ++spk) {
            EXPECT_EQ(m.delay[mic][spk], INT32_MIN);
            EXPECT_TRUE(std::isnan(m.gain[mic][spk]));
            EXPECT_EQ(m.resp[mic][spk] != nullptr, mic < 2 && spk < 3);
        }
    }
    EXPECT_EQ(m.calibrated, 0);
    EXPECT_EQ(m.ref_gain, 1.0f);
    EXPECT_EQ(m.min_delay, 0);
    EXPECT_EQ(m.audio.burst_restart, 1);
    EXPECT_EQ(s.miccal_inv, nullptr);
    EXPECT_EQ(s.global_gain, 1.0f);
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_EQ(s.xover[ch].type, 0);
        // Order 2 matters even with type 0, because mez_updateparams refuses an order outside 2 to
        // 4 whatever the type is.
        EXPECT_EQ(s.xover[ch].order, 2);
        EXPECT_EQ(s.eq[ch][7].freq, 1000.0f);
        EXPECT_EQ(s.eq[ch][7].q, 1.0f);
    }
    // The block of 96000 samples is padded to the next power of two, 131072, and the padding must
    // be zero or it would enter the transform as signal. ASSERT stops at the first bad sample
    // instead of printing thousands.
    for (int i = 96000; i < pair.n(); ++i) ASSERT_EQ(m.excitation[i], 0.0f) << i;
    for (int i = 0; i < pair.n(); ++i) ASSERT_TRUE(std::isfinite(m.inverse[i])) << i;
}

TEST(CalibInit, GivenExcitationIsCopiedAndHarmonicsStillComputed)
{
    mez_params p = calib_params();
    std::vector<float> noise(size_t(p.buf_len));
    // A repeatable noise-like signal between -0.5 and 0.5: 7919 leaves 41 modulo 101, so the
    // values start at -0.5, -0.09 and visit all 101 levels before repeating.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = float((i * 7919) % 101) / 100.0f - 0.5f;
    p.excitation = noise.data();
    calib_pair pair(p);
    ASSERT_EQ(pair.status, MEZ_OK);
    EXPECT_EQ(std::memcmp(pair.meas->excitation, noise.data(), noise.size() * sizeof(float)), 0);
    // Harmonic positions come from the sweep settings, not from the samples supplied. In an
    // exponential sweep the lead grows with the logarithm of the harmonic number, so the 2nd leads
    // by 18970 x ln 2 / ln 7, about 6757 samples.
    EXPECT_EQ(pair.meas->harm_pos[0], 6757);
    EXPECT_EQ(pair.state->onset_pos, 24730);
}

TEST(CalibInit, BandTable)
{
    calib_pair pair(calib_params());
    ASSERT_EQ(pair.status, MEZ_OK);
    mez_state& s = *pair.state;
    ASSERT_EQ(s.ir_bins, 16385);
    // The grid divides half the rate by the number of bins, 16385, and not by 16384, which makes a
    // step about 1.4648 Hz. Bin 14 therefore lies at 20.506 Hz, the first one not below 20 Hz.
    const float step = 48000.0f / 16385.0f * 0.5f;
    // First band bin 14 (20 Hz lies in bin 13.65); one bin apart to bin 26,
    // then 1/12 octave (bin 26 x 2^(1/12) = 27.5 rounds to 28).
    ASSERT_GT(s.num_bands, 14);
    EXPECT_FLOAT_EQ(s.band_freq[0], 14 * step);
    EXPECT_NEAR(s.band_freq[0], 20.5f, 0.01f);
    // A twelfth of an octave is less than one bin down here, so neighbouring bins are taken. Bin
    // 25 x 1.0595 = 26.49 still rounds to 26; from bin 26 on, the ratio skips a bin.
    for (int b = 1; b <= 12; ++b) EXPECT_FLOAT_EQ(s.band_freq[b], float(14 + b) * step) << b;
    EXPECT_FLOAT_EQ(s.band_freq[13], 28 * step);
    EXPECT_LE(s.band_freq[s.num_bands - 1], 24000.0f);
    EXPECT_EQ(s.num_bands2, s.num_bands);
    EXPECT_EQ(std::memcmp(s.band_freq, s.band_freq2, size_t(s.num_bands) * sizeof(float)), 0);

    // 1/400-octave spacing would need more than 2048 bands: the spacing shrinks.
    EXPECT_EQ(mez_updateoctavesmoothing(&s, 100.0f, 200.0f, 20.0f, 24000.0f), MEZ_OK);
    // The lower bound makes sure the table stays nearly full when the spacing is reduced, rather
    // than falling back to a coarse one.
    EXPECT_GT(s.num_bands, 1800);
    EXPECT_LE(s.num_bands, MEZ_MAX_BANDS);
    EXPECT_EQ(s.smooth_width, 100.0f);
    EXPECT_EQ(s.smooth_width2, 100.0f);
    // Strictly rising frequencies mean that no bin is listed twice, even where the requested
    // spacing is finer than one bin.
    for (int b = 1; b < s.num_bands; ++b) ASSERT_GT(s.band_freq[b], s.band_freq[b - 1]) << b;
    EXPECT_EQ(std::memcmp(s.band_freq, s.band_freq2, size_t(s.num_bands) * sizeof(float)), 0);
    EXPECT_EQ(mez_updateoctavesmoothing(&s, 3.0f, -1.0f, 20.0f, 24000.0f), MEZ_ERR_VALUE);
}

// Straight-line interpolation in Hz, flat beyond the ends: what the curve
// means, written out independently for the test.
double curve_level(const std::vector<double>& f, const std::vector<double>& d, double u)
{
    if (u <= f.front()) return d.front();
    if (u >= f.back()) return d.back();
    // The two returns above guarantee f.front() < u < f.back(), so the search stops before k + 1
    // leaves the array, and the divisor is positive even with repeated points. For 100 Hz at 2 dB
    // and 1000 Hz at -4 dB, u = 550 gives 2 + 0.5 x -6 = -1 dB.
    size_t k = 0;
    while (f[k + 1] <= u) ++k;
    return d[k] + (u - f[k]) / (f[k + 1] - f[k]) * (d[k + 1] - d[k]);
}

TEST(CalibInit, MicrophoneCurveIsInterpolatedAndInverted)
{
    const std::vector<float> freq = {100.0f, 1000.0f, 10000.0f};
    const std::vector<float> level = {2.0f, -4.0f, 6.0f};
    mez_params p = calib_params();
    p.miccal_count = 3;
    p.miccal_freq = freq.data();
    p.miccal_db = level.data();
    calib_pair pair(p);
    ASSERT_EQ(pair.status, MEZ_OK);
    ASSERT_NE(pair.state->miccal_inv, nullptr);
    const int n = pair.n();
    const std::vector<double> f(freq.begin(), freq.end()), d(level.begin(), level.end());
    // Every seventh bin is enough for straight segments and keeps the test quick. The stride
    // misses the last bin, n / 2, which is why that one has its own check below.
    for (int j = 0; j <= n / 2; j += 7) {
        // The minus sign makes this the correction, not the curve: a microphone reading 6 dB too
        // high gets a factor of 10^-0.3, about 0.501. The tolerance scales with the expected
        // value.
        const double expected = std::pow(10.0, -curve_level(f, d, j * 48000.0 / n) / 20.0);
        ASSERT_NEAR(pair.state->miccal_inv[j], expected, 1e-5 * expected) << j;
    }
    EXPECT_NEAR(pair.state->miccal_inv[0], std::pow(10.0, -0.1), 1e-6);
    EXPECT_NEAR(pair.state->miccal_inv[n / 2], std::pow(10.0, -0.3), 1e-6);
}

TEST(CalibInit, RepeatedFrequenciesMakeAStepNotNaN)
{
    // Two points at 1 kHz used to divide 0 by 0 and poison every bin.
    const std::vector<float> freq = {100.0f, 1000.0f, 1000.0f, 2000.0f};
    // Equal neighbours are valid input, unlike a falling frequency. The level climbs to 3 dB at 1
    // kHz, jumps to 9 dB there and stays flat beyond.
    const std::vector<float> level = {0.0f, 3.0f, 9.0f, 9.0f};
    mez_params p = calib_params();
    p.miccal_count = 4;
    p.miccal_freq = freq.data();
    p.miccal_db = level.data();
    calib_pair pair(p);
    ASSERT_EQ(pair.status, MEZ_OK);
    const int n = pair.n();
    for (int j = 0; j <= n / 2; ++j) {
        const double u = j * 48000.0 / n;
        const float inv = pair.state->miccal_inv[j];
        ASSERT_TRUE(std::isfinite(inv)) << j;
        // Strict comparisons leave out 1 kHz itself, where either side of the jump would be a fair
        // answer. At 550 Hz the curve stands at 1.5 dB, so the factor is 10^-0.075, about 0.841.
        if (u > 100.0 && u < 1000.0)
            ASSERT_NEAR(inv, std::pow(10.0, -(3.0 * (u - 100.0) / 900.0) / 20.0), 1e-5) << j;
        if (u > 1000.0) ASSERT_NEAR(inv, std::pow(10.0, -9.0 / 20.0), 1e-6) << j;
    }
}

TEST(CalibInit, InitAndFreeCyclesReleaseEverything)
{
    // The parentheses value-initialise both structures to zero, which mez_free relies on in the
    // next call: it must find null pointers, not leftover memory.
    std::unique_ptr<mez_state> s(new mez_state());
    std::unique_ptr<mez_measurement> m(new mez_measurement());
    mez_free(s.get(), m.get());  // zeroed structures: nothing to release
    const float freq[] = {50.0f, 500.0f};
    const float level[] = {1.0f, -1.0f};
    // The same two structures go through three set-ups: one microphone at 48 kHz, two at 96 kHz,
    // then three with a curve. Nothing from an earlier cycle may disturb the next.
    for (int cycle = 0; cycle < 3; ++cycle) {
        mez_params p = calib_params(cycle == 1 ? 96000.0f : 48000.0f, 1 + cycle, 2);
        if (cycle == 2) {
            p.miccal_count = 2;
            p.miccal_freq = freq;
            p.miccal_db = level;
        }
        ASSERT_EQ(mez_init(s.get(), m.get(), &p), MEZ_OK);
        mez_free(s.get(), m.get());
        // Released pointers must be reset to null; otherwise the repeated mez_free after the loop
        // would release the same memory twice.
        EXPECT_EQ(m->excitation, nullptr);
        EXPECT_EQ(m->inverse, nullptr);
        EXPECT_EQ(m->resp[0][0], nullptr);
        EXPECT_EQ(m->bass_a[0], nullptr);
        EXPECT_EQ(s->miccal_inv, nullptr);
        EXPECT_EQ(s->fft_buf.cos_table, nullptr);
        EXPECT_EQ(s->num_mics, 1 + cycle);  // counts stay
    }
    mez_free(s.get(), m.get());  // twice is harmless
    // A failure after the first allocations leaves buffers for mez_free.
    mez_params p = calib_params();
    // 3000 ms are 144000 samples, more than the block of 96000. The caller still has to call
    // mez_free after this error.
    p.ir_ms = 3000.0f;
    EXPECT_EQ(mez_init(s.get(), m.get(), &p), MEZ_ERR_VALUE);
    mez_free(s.get(), m.get());
}

}  // namespace
