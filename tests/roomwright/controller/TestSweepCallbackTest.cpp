// The test sweep's stream callback driven block by block with buffers of
// known content, as PortAudio would call it.
#include "common/playrec.h"
#include "roomwright/controller/MEZDelegate.h"
#include "support/FatalExitTrap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int kInputStride = 3;  // one skipped channel, two recorded
constexpr int kOutputStride = 3; // two silent channels, one played
constexpr int kFrames = 100;
constexpr int kPreroll = 200;
constexpr int kRecordFrames = 250; // ends inside the third block after the pre-roll
constexpr int kPlayFrames = 230;

class TestSweepCallbackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ctx = playrec_context {};
        play.resize(kPlayFrames);
        for (int i = 0; i < kPlayFrames; ++i)
            play[(size_t)i] = 0.001f * (float)(i + 1);
        ctx.preroll_frames = kPreroll;
        ctx.output_channels = 1;
        ctx.first_output_channel = 2;
        ctx.play_frames = kPlayFrames;
        ctx.play_buffer = play.data();
        ctx.first_input_channel = 1;
        ctx.input_channels = 2;
        ctx.record_frames = kRecordFrames;
        MEZDelegate::testSweepLevel.peak = 0.0f;
    }

    // One block whose input frame f holds (9, a, b): the skipped channel is loudest.
    std::vector<float> block(float a, float b, int loudFrame = -1, float loud = 0.0f)
    {
        std::vector<float> in((size_t)kFrames * kInputStride);
        for (int f = 0; f < kFrames; ++f) {
            in[(size_t)f * kInputStride] = 9.0f;
            in[(size_t)f * kInputStride + 1] = a;
            in[(size_t)f * kInputStride + 2] = f == loudFrame ? loud : b;
        }
        return in;
    }

    int call(const std::vector<float>* in)
    {
        out.assign((size_t)kFrames * kOutputStride, 7.0f);
        return MEZDelegate::testSweepCallback(in != nullptr ? in->data() : nullptr, out.data(), kFrames, nullptr, 0,
                                              &ctx);
    }

    playrec_context ctx {};
    std::vector<float> play, out;
};

TEST_F(TestSweepCallbackTest, PrerollThenPeakOfTheRecordedChannelsAndThePlaybackBehindTheOffset)
{
    struct Case
    {
        int microphone;
        float peak; // the largest magnitude of the counted channels before the record end
    };
    // Block 3 holds a spike of 5 on channel b at frame 60, past the record end (frame 50).
    for (const Case& c : {Case {-1, 0.5f}, Case {0, 0.25f}, Case {1, 0.5f}}) {
        SetUp();
        SCOPED_TRACE(c.microphone);
        MEZDelegate::testSweepLevel.microphone = c.microphone;
        const std::vector<float> quiet = block(0.1f, -0.2f);
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(call(&quiet), 0);
            for (float v : out)
                EXPECT_EQ(v, 0.0f);
        }
        EXPECT_EQ(ctx.preroll_count, (uint32_t)kPreroll);
        EXPECT_EQ(ctx.record_pos, 0u);
        EXPECT_EQ(MEZDelegate::testSweepLevel.peak.load(), 0.0f);

        const std::vector<float> first = block(-0.25f, 0.5f), second = block(0.1f, 0.2f), third = block(0.1f, 0.2f, 60, 5.0f);
        call(&first);
        for (int f = 0; f < kFrames; ++f) {
            EXPECT_EQ(out[(size_t)f * kOutputStride], 0.0f);
            EXPECT_EQ(out[(size_t)f * kOutputStride + 1], 0.0f);
            EXPECT_EQ(out[(size_t)f * kOutputStride + 2], play[(size_t)f]);
        }
        call(&second);
        EXPECT_EQ(ctx.done, 0);
        call(&third);
        // Playback ended at frame 30 of this block: silence after it.
        EXPECT_EQ(out[(size_t)29 * kOutputStride + 2], play[kPlayFrames - 1]);
        EXPECT_EQ(out[(size_t)30 * kOutputStride + 2], 0.0f);
        EXPECT_EQ(ctx.done, 1);
        EXPECT_EQ(MEZDelegate::testSweepLevel.peak.load(), c.peak);
    }
}

TEST_F(TestSweepCallbackTest, MissingInputIsSilenceAnErrorAndTheEndOfTheRunNotOfTheProgram)
{
    ctx.preroll_frames = 0;
    FatalExitTrap trap; // an exit would throw out of the test
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(call(nullptr), paAbort);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), ""); // nothing printed on the audio thread
    for (float v : out)
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(ctx.error, PLAYREC_ERR_INPUT);
    EXPECT_EQ(ctx.done, 1);
    EXPECT_EQ(ctx.record_pos, 0u);
    // The engine's stop hands the error to the message thread once.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(playrec_stop(&ctx), PLAYREC_ERR_INPUT);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(playrec_stop(&ctx), 0);
}
} // namespace
