// The engine's progress read on the caller's thread while the stream threads
// advance it, on the harness's JACK server with the outputs looped to the
// inputs: a full-duplex run (progress follows playback) and separate streams
// with a repeated playback (progress follows the doubled recording).
#include <gtest/gtest.h>

#include <chrono>

#include "playrec_audio_support.h"

using namespace zeqtest;

namespace {

constexpr int kThreadFrames = 24000;   // 0.5 s at 48 kHz
constexpr int kThreadPreroll = 48000;  // time to patch the new ports

} // namespace

TEST(PlayrecThreads, ProgressPolledWhileTheStreamsRun)
{
    const struct {
        const char* what;
        int flags;
    } runs[] = {
        {"full duplex", 0},
        {"separate streams, repeated", PLAYREC_SEPARATE_STREAMS | PLAYREC_REPEAT_PLAYBACK},
    };
    JackLoopback bay;
    ASSERT_TRUE(bay.ok()) << bay.error();
    for (const auto& r : runs) {
        SCOPED_TRACE(r.what);
        Engine e;
        ASSERT_EQ(e.status, 0);
        const auto a = burst(kThreadFrames, 9);
        ASSERT_EQ(playrec_setup_playback_from_buffer(&e.c, a.data(), kThreadFrames, 1, 48000.0f, 0.0f), 0);
        ASSERT_EQ(playrec_setup_recording(&e.c, -1, 1, 0, r.flags, 48000.0f), 0);
        StreamPorts ports;
        startContext(bay, e.c, kThreadPreroll, ports);
        ASSERT_EQ(ports.in.size(), 1u);
        ASSERT_EQ(ports.out.size(), 1u);
        ASSERT_TRUE(bay.connect(ports.out[0], ports.in[0]));

        // Poll as the measurement task does, only faster.
        float last = 0.0f;
        int polls = 0, backwards = 0, midway = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!playrec_wait(&e.c, 1) && std::chrono::steady_clock::now() < deadline) {
            const float p = playrec_progress(&e.c);
            backwards += p < last;
            midway += p > 0.0f && p < 1.0f;
            last = p;
            ++polls;
        }
        ASSERT_NO_FATAL_FAILURE(finish(e.c));
        EXPECT_GT(polls, 0);
        EXPECT_EQ(backwards, 0) << "progress went back";
        EXPECT_GT(midway, 0) << "no poll saw the run under way";
        EXPECT_GE(playrec_progress(&e.c), 1.0f);
        EXPECT_GE(playrec_progress(&e.c), last);
    }
}
