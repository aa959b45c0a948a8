// Set-up, progress and stop of the engine, without streams.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/playrec.h"

namespace {

// Holds one context for a test and releases what the set-ups allocated in it. The destructor frees
// both buffers, and free() accepts the null left when a side was never set up. A copy would free
// the same pointers twice, so each test keeps its own object. Both device numbers start at -1
// instead of the 0 that c{} gives.
struct SetupCtx
{
    playrec_context c{};
    SetupCtx() { c.input_device = c.output_device = -1; }
    ~SetupCtx() { free(c.play_buffer); free(c.record_buffer); }
};

} // namespace

TEST(PlayrecSetup, PlaybackScalesByGainInDecibels)
{
    SetupCtx x;
    const std::vector<float> src{0.25f, -0.5f, 0.125f, 1.0f};
    // The gain is an amplitude ratio, 10^(-20/20) = 0.1, so 0.25 becomes 0.025. The four floats
    // are 2 frames of 2 channels.
    ASSERT_EQ(playrec_setup_playback_from_buffer(&x.c, src.data(), 2, 2, 48000.0f, -20.0f), 0);
    for (size_t i = 0; i < src.size(); ++i)
        EXPECT_FLOAT_EQ(x.c.play_buffer[i], src[i] * 0.1f);
    EXPECT_EQ(x.c.play_frames, 2);
    EXPECT_EQ(x.c.output_channels, 2);
    EXPECT_EQ(x.c.sample_rate, 48000.0f);
}

// Rows 1 and 4 double the length for the repeat: 2 x 48000 = 96000. Row 2 asks for one frame less
// than the playback, and both flags are dropped. Row 3 takes length and channel count from the
// playback through -1. Row 5 fails on a rate unlike the playback's, and row 6 because -1 has no
// playback to follow. Row 7 has no playback either, so its own rate is accepted and its flags are
// cleared.
TEST(PlayrecSetup, RecordingLengthsFlagsAndRefusals)
{
    // Each row: playback frames (0: none) and rate, then the recording request and its outcome.
    const struct {
        // In flags, 1 asks for separate streams and 2 for a repeated playback, so 3 asks for both.
        int play_frames; float play_rate;
        int frames, channels, flags; float rate;
        int result, record_frames, input_channels, separate, repeat;
    } rows[] = {
        {48000, 48000.0f, -1, 1, 3, 48000.0f, 0, 96000, 1, 1, 1},
        {48000, 48000.0f, 47999, 1, 3, 48000.0f, 0, 47999, 1, 0, 0},
        {48000, 48000.0f, -1, -1, 1, 48000.0f, 0, 48000, 2, 1, 0},
        {48000, 48000.0f, 48000, 1, 2, 48000.0f, 0, 96000, 1, 0, 1},
        {48000, 48000.0f, -1, 1, 0, 44100.0f, PLAYREC_ERR_ARGUMENT, 0, 0, 0, 0},
        {0, 48000.0f, -1, 1, 0, 48000.0f, PLAYREC_ERR_ARGUMENT, 0, 0, 0, 0},
        {0, 48000.0f, 100, 3, 3, 44100.0f, 0, 100, 3, 0, 0},
    };
    for (const auto& r : rows) {
        SetupCtx x;
        // Two channels per frame. Zero frames give an empty vector, and the set-up below still
        // returns 0, which leaves the context without playback.
        std::vector<float> src(size_t(r.play_frames) * 2, 0.5f);
        ASSERT_EQ(playrec_setup_playback_from_buffer(&x.c, src.data(), r.play_frames, 2, r.play_rate, 0.0f), 0);
        EXPECT_EQ(playrec_setup_recording(&x.c, r.frames, r.channels, 0, r.flags, r.rate), r.result);
        EXPECT_EQ(x.c.record_frames, r.record_frames) << "frames " << r.frames;
        EXPECT_EQ(x.c.input_channels, r.input_channels) << "frames " << r.frames;
        EXPECT_EQ(x.c.separate_streams, r.separate) << "frames " << r.frames;
        EXPECT_EQ(x.c.repeat_playback, r.repeat) << "frames " << r.frames;
        EXPECT_EQ(x.c.repeat_pending, r.repeat) << "frames " << r.frames;
        if (r.result == 0) {
            ASSERT_NE(x.c.record_buffer, nullptr);
            // The length counts samples, frames times channels: row 3 checks 48000 x 2 = 96000
            // zeros.
            for (int i = 0; i < r.record_frames * r.input_channels; ++i)
                ASSERT_EQ(x.c.record_buffer[i], 0.0f);
        }
    }
}

TEST(PlayrecSetup, RecordingOffClearsSeparateStreams)
{
    SetupCtx x;
    std::vector<float> src(100, 0.5f);
    ASSERT_EQ(playrec_setup_playback_from_buffer(&x.c, src.data(), 100, 1, 48000.0f, 0.0f), 0);
    ASSERT_EQ(playrec_setup_recording(&x.c, -1, 1, 1, 3, 48000.0f), 0);
    // Set by hand so that the reset by the next set-up can be seen.
    x.c.start_state = PLAYREC_START_PLAYING;
    // A length of 0 switches recording off and succeeds. The flags and first channel 1 passed
    // along with it must not stick.
    ASSERT_EQ(playrec_setup_recording(&x.c, 0, 1, 1, 3, 48000.0f), 0);
    EXPECT_EQ(x.c.separate_streams, 0);
    EXPECT_EQ(x.c.repeat_playback, 0);
    EXPECT_EQ(x.c.start_state, 0);
    EXPECT_EQ(x.c.first_input_channel, 0);
    EXPECT_EQ(x.c.record_buffer, nullptr);
}

TEST(PlayrecSetup, BadGeometryIsRefusedAndChangesNothing)
{
    SetupCtx x;
    std::vector<float> src(8, 0.5f);
    ASSERT_EQ(playrec_setup_playback_from_buffer(&x.c, src.data(), 4, 2, 48000.0f, 0.0f), 0);
    // The address shows that a refused call neither frees nor replaces the buffer already set up.
    const float* kept = x.c.play_buffer;
    EXPECT_EQ(playrec_setup_playback_from_buffer(&x.c, src.data(), 4, 0, 48000.0f, 0.0f), PLAYREC_ERR_ARGUMENT);
    EXPECT_EQ(playrec_setup_playback_from_buffer(&x.c, src.data(), -4, 2, 48000.0f, 0.0f), PLAYREC_ERR_ARGUMENT);
    // 0x40000000 frames x 4 channels are 2^32 samples, more than a 32-bit int can count; the
    // product would wrap to 0.
    EXPECT_EQ(playrec_setup_playback_from_buffer(&x.c, src.data(), 0x40000000, 4, 48000.0f, 0.0f),
              PLAYREC_ERR_ARGUMENT);
    // Here only the first input channel, -1, is out of range.
    EXPECT_EQ(playrec_setup_recording(&x.c, 4, 1, -1, 0, 48000.0f), PLAYREC_ERR_ARGUMENT);
    EXPECT_EQ(x.c.play_buffer, kept);
    EXPECT_EQ(x.c.play_frames, 4);
}

TEST(PlayrecSetup, SetupsRefusedWhileAStreamIsOpen)
{
    SetupCtx x;
    std::vector<float> src(8, 0.5f);
    ASSERT_EQ(playrec_setup_playback_from_buffer(&x.c, src.data(), 4, 2, 48000.0f, 0.0f), 0);
    int marker = 0;
    // One open stream of the three is enough for a refusal. Each pass fills a single slot and
    // empties it again, so every slot is tested alone.
    PaStream** slots[] = {&x.c.stream, &x.c.input_stream, &x.c.output_stream};
    for (PaStream** slot : slots) {
        *slot = &marker;  // never touched by a refused set-up
        // Capturing starts anew in each pass, so the text compared below holds just this pass's
        // two messages, in call order.
        testing::internal::CaptureStderr();
        EXPECT_EQ(playrec_setup_playback_from_buffer(&x.c, src.data(), 2, 1, 48000.0f, 0.0f), PLAYREC_ERR_STATE);
        EXPECT_EQ(playrec_setup_recording(&x.c, -1, 1, 0, 0, 48000.0f), PLAYREC_ERR_STATE);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Error: playrec_setup_playback_from_buffer(): a stream is still open.\n"
                  "Error: playrec_setup_recording(): a stream is still open.\n");
        // Still the 4 frames of the first set-up, not the 2 of the refused one.
        EXPECT_EQ(x.c.play_frames, 4);
        *slot = nullptr;
    }
}

TEST(PlayrecSetup, ProgressFollowsTheLongerSide)
{
    SetupCtx x;
    // With nothing set up on either side the result is 10, well past the 1 of a finished run.
    EXPECT_EQ(playrec_progress(&x.c), 10.0f);
    std::vector<float> src(100, 0.5f);
    ASSERT_EQ(playrec_setup_playback_from_buffer(&x.c, src.data(), 100, 1, 48000.0f, 0.0f), 0);
    ASSERT_EQ(playrec_setup_recording(&x.c, -1, 2, 0, PLAYREC_REPEAT_PLAYBACK, 48000.0f), 0);
    x.c.record_pos = 100;  // of 200 frames x 2 channels
    x.c.play_pos = 100;
    // The recording is longer, 200 frames against 100, so it decides: 100 / (200 x 2) = 0.25.
    // Playback alone would give 100 / 100 = 1.
    EXPECT_FLOAT_EQ(playrec_progress(&x.c), 0.25f);
    ASSERT_EQ(playrec_setup_recording(&x.c, 50, 2, 0, 0, 48000.0f), 0);
    x.c.play_pos = 50;
    // Now the playback is longer, 100 frames against 50, and gives 50 / 100 = 0.5.
    EXPECT_FLOAT_EQ(playrec_progress(&x.c), 0.5f);
}

TEST(PlayrecSetup, StopWithoutStreamsSetsDone)
{
    SetupCtx x;
    // Stopping without an open stream is no error and still marks the run as done, which the wait
    // below reports as 1.
    EXPECT_EQ(playrec_stop(&x.c), 0);
    EXPECT_EQ(x.c.done, 1);
    EXPECT_EQ(playrec_wait(&x.c, 0), 1);
}

TEST(PlayrecSetup, CallbackDefaultsToDuplex)
{
    SetupCtx x;
    // A null callback selects the duplex one; the return value is the callback now in force.
    EXPECT_EQ(playrec_set_callback(&x.c, nullptr), &playrec_duplex_callback);
    EXPECT_EQ(playrec_set_callback(&x.c, playrec_input_callback), &playrec_input_callback);
    // Two different numbers, input first, so that swapped arguments would show.
    playrec_set_devices(&x.c, 3, 5);
    EXPECT_EQ(x.c.input_device, 3);
    EXPECT_EQ(x.c.output_device, 5);
}
