// The engine's callbacks driven directly with buffers, block by block.
#include <gtest/gtest.h>

#include <vector>

#include "common/playrec.h"

namespace {

struct Ctx
{
    playrec_context c{};
    Ctx() { c.input_device = c.output_device = -1; c.callback = playrec_duplex_callback; }
    ~Ctx() { free(c.play_buffer); free(c.record_buffer); }
};

// A playback buffer whose sample i is i + 1, so every played sample names its source.
std::vector<float> ramp(int n)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = float(i + 1);
    return v;
}

void duplex(playrec_context& c, const float* in, float* out, unsigned long frames)
{
    playrec_duplex_callback(in, out, frames, nullptr, 0, &c);
}

} // namespace

TEST(PlayrecCallbacks, PrerollSilencesWholeBlocksThenPlays)
{
    // 1000 frames of pre-roll in blocks of 256: four silent blocks, playback from the fifth.
    Ctx x;
    const auto src = ramp(2048);
    ASSERT_EQ(playrec_setup_playback_from_buffer(&x.c, src.data(), 2048, 1, 48000.0f, 0.0f), 0);
    ASSERT_EQ(playrec_setup_recording(&x.c, -1, 1, 0, 0, 48000.0f), 0);
    x.c.preroll_frames = 1000;
    std::vector<float> in(256, 0.5f), out(256, 9.0f);
    for (int b = 0; b < 4; ++b) {
        duplex(x.c, in.data(), out.data(), 256);
        for (float s : out)
            ASSERT_EQ(s, 0.0f) << "block " << b;
        EXPECT_EQ(x.c.record_pos, 0u);
        EXPECT_EQ(x.c.play_pos, 0u);
        EXPECT_EQ(x.c.preroll_count, uint32_t(256 * (b + 1)));
    }
    duplex(x.c, in.data(), out.data(), 256);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[255], 256.0f);
    EXPECT_EQ(x.c.record_buffer[0], 0.5f);
    EXPECT_EQ(x.c.record_pos, 256u);
}

TEST(PlayrecCallbacks, RepeatWrapsOnceWithoutGap)
{
    // 10 frames of 2 channels played twice, blocks of 8 frames.
    Ctx x;
    const auto src = ramp(20);
    ASSERT_EQ(playrec_setup_playback_from_buffer(&x.c, src.data(), 10, 2, 48000.0f, 0.0f), 0);
    ASSERT_EQ(playrec_setup_recording(&x.c, -1, 0, 0, PLAYREC_REPEAT_PLAYBACK, 48000.0f), 0);
    x.c.repeat_pending = x.c.repeat_playback;
    std::vector<float> out(16);
    const struct { std::vector<int> frames; uint32_t pos; } blocks[] = {
        {{0, 1, 2, 3, 4, 5, 6, 7}, 16},
        {{8, 9, 0, 1, 2, 3, 4, 5}, 12},
        {{6, 7, 8, 9, -1, -1, -1, -1}, 28},  // -1: silence
        {{-1, -1, -1, -1, -1, -1, -1, -1}, 28},
    };
    for (const auto& b : blocks) {
        duplex(x.c, nullptr, out.data(), 8);
        for (int f = 0; f < 8; ++f)
            for (int c = 0; c < 2; ++c) {
                const int frame = b.frames[size_t(f)];
                const float want = frame < 0 ? 0.0f : float(frame * 2 + c + 1);
                ASSERT_EQ(out[size_t(f * 2 + c)], want) << "frame " << f << " channel " << c;
            }
        EXPECT_EQ(x.c.play_pos, b.pos);
    }
    EXPECT_EQ(x.c.repeat_pending, 0);
}

TEST(PlayrecCallbacks, RepeatOfBufferShorterThanBlockStaysInsideIt)
{
    // 3 frames repeated in a block of 8: the wrap copies only what the buffer holds.
    Ctx x;
    const auto src = ramp(3);
    ASSERT_EQ(playrec_setup_playback_from_buffer(&x.c, src.data(), 3, 1, 48000.0f, 0.0f), 0);
    x.c.repeat_pending = 1;
    std::vector<float> out(8, 9.0f);
    duplex(x.c, nullptr, out.data(), 8);
    EXPECT_EQ(out, (std::vector<float>{1, 2, 3, 1, 2, 3, 0, 0}));
    EXPECT_EQ(x.c.play_pos, 3u);
    EXPECT_EQ(x.c.done, 1);
}

TEST(PlayrecCallbacks, RecordStopsAtBufferEndAndDoneWaitsForPlayback)
{
    // record_frames 100, 2 channels, blocks of 64: the second block stores 36 frames.
    Ctx x;
    const auto src = ramp(300);
    ASSERT_EQ(playrec_setup_playback_from_buffer(&x.c, src.data(), 300, 1, 48000.0f, 0.0f), 0);
    ASSERT_EQ(playrec_setup_recording(&x.c, 100, 2, 0, 0, 48000.0f), 0);
    std::vector<float> in(128), out(64);
    for (int b = 0; b < 5; ++b) {
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = float(b * 128 + int(i) + 1);
        duplex(x.c, in.data(), out.data(), 64);
        const uint32_t want_rec[] = {128, 256, 256, 256, 256};
        EXPECT_EQ(x.c.record_pos, want_rec[b]) << "block " << b;
        EXPECT_EQ(x.c.done, b >= 4 ? 1 : 0) << "block " << b;  // playback ends in block 5
    }
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(x.c.record_buffer[i], float(i + 1));
    EXPECT_EQ(x.c.play_pos, 320u);
    EXPECT_FLOAT_EQ(playrec_progress(&x.c), 320.0f / 300.0f);
}

TEST(PlayrecCallbacks, ChannelOffsetsSkipInputsAndSilenceOutputsAhead)
{
    // Inputs: 4 device channels, record channels 3 and 4. Outputs: 1 silent ahead of 2 played.
    Ctx x;
    const auto src = ramp(8);
    ASSERT_EQ(playrec_setup_playback_from_buffer(&x.c, src.data(), 4, 2, 48000.0f, 0.0f), 0);
    ASSERT_EQ(playrec_setup_recording(&x.c, 4, 2, 2, 0, 48000.0f), 0);
    x.c.first_output_channel = 1;
    std::vector<float> in(16), out(12, 9.0f);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = float(i);  // frame f, device channel c: 4f + c
    duplex(x.c, in.data(), out.data(), 4);
    EXPECT_EQ(std::vector<float>(x.c.record_buffer, x.c.record_buffer + 8),
              (std::vector<float>{2, 3, 6, 7, 10, 11, 14, 15}));
    EXPECT_EQ(out, (std::vector<float>{0, 1, 2, 0, 3, 4, 0, 5, 6, 0, 7, 8}));
    EXPECT_EQ(x.c.done, 1);
}

TEST(PlayrecCallbacks, MissingPlaybackBufferPlaysSilence)
{
    Ctx x;
    ASSERT_EQ(playrec_setup_playback_from_buffer(&x.c, nullptr, 4, 2, 48000.0f, 0.0f), 0);
    ASSERT_EQ(x.c.play_buffer, nullptr);
    std::vector<float> out(8, 9.0f);
    duplex(x.c, nullptr, out.data(), 4);
    EXPECT_EQ(out, std::vector<float>(8, 0.0f));
    EXPECT_EQ(x.c.play_pos, 8u);
}

TEST(PlayrecCallbacks, SeparateStreamsHandshake)
{
    // Output and input blocks alternate; nothing is played before the output side
    // sees state 2, nothing recorded before the input side sees state 3.
    Ctx x;
    const auto src = ramp(16);
    ASSERT_EQ(playrec_setup_playback_from_buffer(&x.c, src.data(), 16, 1, 48000.0f, 0.0f), 0);
    ASSERT_EQ(playrec_setup_recording(&x.c, -1, 1, 0, PLAYREC_SEPARATE_STREAMS, 48000.0f), 0);
    ASSERT_EQ(x.c.separate_streams, 1);
    x.c.preroll_frames = 4;
    std::vector<float> in(4), out(4);
    const struct { bool output; int state_after; bool plays; bool records; } steps[] = {
        {false, 0, false, false},  // input before anything: discarded
        {true, 0, false, false},   // pre-roll block
        {true, 1, false, false},   // output running, silent
        {false, 2, false, false},  // input running: discards and says so
        {true, 3, true, false},    // plays from this block on
        {false, 3, false, true},   // records from here
    };
    int played = 0, recorded_blocks = 0;
    for (size_t s = 0; s < sizeof steps / sizeof steps[0]; ++s) {
        const auto& st = steps[s];
        if (st.output) {
            std::fill(out.begin(), out.end(), 9.0f);
            playrec_output_callback(nullptr, out.data(), 4, nullptr, 0, &x.c);
            const bool plays = out[0] != 0.0f;
            played += plays ? 1 : 0;
        } else {
            std::fill(in.begin(), in.end(), float(s + 1));
            const uint32_t before = x.c.record_pos;
            playrec_input_callback(in.data(), nullptr, 4, nullptr, 0, &x.c);
            recorded_blocks += x.c.record_pos != before ? 1 : 0;
            EXPECT_EQ(x.c.record_pos != before, st.records) << "step " << s;
        }
        EXPECT_EQ(x.c.start_state, st.state_after) << "step " << s;
    }
    EXPECT_EQ(played, 1);  // the block that set state 3 plays
    EXPECT_EQ(recorded_blocks, 1);
    EXPECT_EQ(x.c.record_buffer[0], 6.0f);
}

TEST(PlayrecCallbacks, PositionsStopCountingPastTheEnd)
{
    // A finished stream left running never wraps its positions into a new run.
    Ctx x;
    const auto src = ramp(4);
    ASSERT_EQ(playrec_setup_playback_from_buffer(&x.c, src.data(), 4, 1, 48000.0f, 0.0f), 0);
    ASSERT_EQ(playrec_setup_recording(&x.c, -1, 1, 0, 0, 48000.0f), 0);
    x.c.play_pos = 0xfffffff0u;
    x.c.record_pos = 0xfffffff0u;
    std::vector<float> in(64), out(64);
    duplex(x.c, in.data(), out.data(), 64);
    EXPECT_EQ(x.c.play_pos, 0xfffffff0u);
    EXPECT_EQ(x.c.record_pos, 0xfffffff0u);
    EXPECT_EQ(out, std::vector<float>(64, 0.0f));
}

TEST(PlayrecCallbacks, MissingInputBufferAbortsTheRunAndStopReportsIt)
{
    // A recording stream without its input buffer cannot complete: the block
    // is silent, nothing is recorded, and the failure reaches the caller.
    Ctx x;
    const auto src = ramp(8);
    ASSERT_EQ(playrec_setup_playback_from_buffer(&x.c, src.data(), 8, 1, 48000.0f, 0.0f), 0);
    ASSERT_EQ(playrec_setup_recording(&x.c, -1, 1, 0, 0, 48000.0f), 0);
    x.c.first_output_channel = 1;
    std::vector<float> out(8, 9.0f);
    EXPECT_EQ(playrec_duplex_callback(nullptr, out.data(), 4, nullptr, 0, &x.c), paAbort);
    EXPECT_EQ(out, std::vector<float>(8, 0.0f));
    EXPECT_EQ(x.c.record_pos, 0u);
    EXPECT_EQ(x.c.play_pos, 0u);
    EXPECT_EQ(playrec_wait(&x.c, 0), 1);
    EXPECT_EQ(x.c.error, PLAYREC_ERR_INPUT);

    testing::internal::CaptureStderr();
    EXPECT_EQ(playrec_stop(&x.c), PLAYREC_ERR_INPUT);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "NULL buffer passed to audio callback!\n");
    EXPECT_EQ(x.c.error, 0);
    EXPECT_EQ(playrec_stop(&x.c), 0) << "reported once";
}
