// Time-drift correction on hand-made recordings whose second repetition is a
// known whole-frame shift of the first.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "common/playrec_drift.h"

namespace {

// A recording of ch channels and 2 x half_frames frames with a repeated playback.
struct Recording
{
    playrec_context c{};
    Recording(int ch, int half_frames)
    {
        c.repeat_playback = 1;
        c.input_channels = ch;
        c.record_frames = 2 * half_frames;
        c.sample_rate = 48000.0f;
        c.record_buffer = static_cast<float*>(calloc(size_t(ch) * size_t(c.record_frames), sizeof(float)));
    }
    ~Recording() { free(c.record_buffer); }
    long half() const { return long(c.input_channels) * c.record_frames / 2; }
    std::vector<float> samples() const { return {c.record_buffer, c.record_buffer + 2 * half()}; }
};

// White noise in -1..1 from a fixed linear congruential sequence: one clear correlation peak.
float noise(unsigned long i)
{
    unsigned long s = i * 2654435761ul + 12345ul;
    s ^= s >> 13;
    s *= 0x5bd1e995ul;
    s ^= s >> 15;
    return float(s & 0xffff) / 32768.0f - 1.0f;
}

// Second repetition = first moved by `delay` frames (positive: later); the
// first is noise. Samples moved in from outside the first are noise as well.
void fill_shifted(Recording& r, int delay)
{
    const int ch = r.c.input_channels;
    const long half = r.half();
    for (long k = 0; k < half; ++k)
        r.c.record_buffer[k] = noise(static_cast<unsigned long>(k + 100000));
    for (long k = 0; k < half; ++k)
        r.c.record_buffer[half + k] = noise(static_cast<unsigned long>(k - long(delay) * ch + 100000));
}

int correct(Recording& r, int segment, float* err, float* drift, float* lag)
{
    testing::internal::CaptureStdout();
    const int result = playrec_correct_drift(&r.c, segment, err, drift, lag);
    testing::internal::GetCapturedStdout();
    return result;
}

} // namespace

TEST(PlayrecDrift, DelayedSecondRepetitionAdvancesLaterSegments)
{
    // Second half = first delayed by 3 frames: lag -3, lag_ms roundf(-0.625) x 0.1.
    Recording r(1, 48000);
    fill_shifted(r, 3);
    const auto before = r.samples();
    float err = 99, drift = 99, lag = 99;
    ASSERT_EQ(correct(r, 12000, &err, &drift, &lag), 0);
    EXPECT_EQ(drift, std::round(-3.0f / 48000.0f * 1e6f));
    EXPECT_FLOAT_EQ(lag, -0.1f);
    EXPECT_LT(err, -100.0f);  // the aligned repetitions are the same noise
    const auto after = r.samples();
    for (long k = 0; k < r.half(); ++k)
        ASSERT_EQ(after[size_t(r.half() + k)], before[size_t(k)]) << "saved copy at " << k;
    // Segment j is advanced by round(j / 4 x 3) frames: 0, 1, 2, 2.
    const long shifts[] = {0, -1, -2, -2};
    for (int j = 0; j < 4; ++j)
        for (long i = j * 12000L; i < (j + 1) * 12000L; ++i) {
            const long src = i - shifts[j];
            const float want = src < r.half() ? before[size_t(src)] : 0.0f;
            ASSERT_EQ(after[size_t(i)], want) << "segment " << j << " sample " << i;
        }
}

TEST(PlayrecDrift, IdenticalRepetitionsRestoreTheFirst)
{
    Recording r(1, 4800);
    fill_shifted(r, 0);
    const auto before = r.samples();
    float err = 0, drift = 99, lag = 99;
    ASSERT_EQ(correct(r, 1200, &err, &drift, &lag), 0);
    EXPECT_EQ(drift, 0.0f);
    EXPECT_EQ(lag, 0.0f);
    EXPECT_TRUE(std::isinf(err) && err < 0.0f);
    EXPECT_EQ(r.samples(), before);
}

TEST(PlayrecDrift, TwoChannelShiftsPerSegment)
{
    // 2 channels, record_frames 96000, segments of 24000 samples, lag 8:
    // shifts of 0, 2, 4 and 6 frames. Null result pointers: the buffer is still rebuilt.
    Recording r(2, 48000);
    fill_shifted(r, -8);
    const auto before = r.samples();
    ASSERT_EQ(correct(r, 24000, nullptr, nullptr, nullptr), 0);
    const auto after = r.samples();
    for (int j = 0; j < 4; ++j) {
        const long shift = 2L * 2 * j;
        for (long i = j * 24000L; i < (j + 1) * 24000L; ++i) {
            const long src = i - shift;
            ASSERT_EQ(after[size_t(i)], src >= 0 ? before[size_t(src)] : 0.0f) << "segment " << j << " at " << i;
        }
    }
}

TEST(PlayrecDrift, RefusalsLeaveBufferAndResultsUntouched)
{
    const struct { const char* what; int repeat; int delay; int segment; bool silent; int result; } rows[] = {
        {"segment not dividing half", 1, 0, 25000, false, PLAYREC_DRIFT_SEGMENT},
        {"segment of zero samples", 1, 0, 0, false, PLAYREC_DRIFT_SEGMENT},
        {"no repeated playback", 0, 0, 24000, false, PLAYREC_DRIFT_NOT_REPEATED},
        {"peak at the lower edge", 1, 480, 24000, false, PLAYREC_DRIFT_AT_EDGE},
        {"peak at the upper edge", 1, -479, 24000, false, PLAYREC_DRIFT_AT_EDGE},
        {"silent recording", 1, 0, 24000, true, PLAYREC_DRIFT_NO_CORRELATION},
    };
    for (const auto& row : rows) {
        Recording r(1, 96000);
        if (!row.silent)
            fill_shifted(r, row.delay);
        r.c.repeat_playback = row.repeat;
        const auto before = r.samples();
        float err = 7, drift = 7, lag = 7;
        testing::internal::CaptureStdout();
        EXPECT_EQ(playrec_correct_drift(&r.c, row.segment, &err, &drift, &lag), row.result) << row.what;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << row.what;
        EXPECT_EQ(r.samples(), before) << row.what;
        EXPECT_EQ(err + drift + lag, 21.0f) << row.what;
    }
}

TEST(PlayrecDrift, RecordingShorterThanTheSearchIsRefused)
{
    // 400 frames per repetition: nothing to correlate.
    Recording r(1, 400);
    fill_shifted(r, 0);
    EXPECT_EQ(correct(r, 400, nullptr, nullptr, nullptr), PLAYREC_DRIFT_NO_CORRELATION);
}

// The results come back through the arguments; nothing reaches the terminal.
TEST(PlayrecDrift, PrintsNothing)
{
    Recording r(1, 4800);
    fill_shifted(r, 0);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_EQ(playrec_correct_drift(&r.c, 2400, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}
