// The file-playback callback driven directly on a road file of two pairs,
// and the WAV file's transport as tables.
#include "roomwright/controller/MEZDelegate.h"

#include "common/playrec.h"
#include "roomwright/audio/AudioState.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "support/AppServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// Runs the playback callback by hand on a four-channel buffer of constants, so each output sample
// shows which pair and which gain it came from. The fixture publishes that buffer through globals,
// a test picks a pair through the delegate, and block() makes one callback and hands back the
// interleaved output. The transport test plays no audio: it sets length and loop in the same kind
// of globals and reads back loop, position and times. Because these globals outlive a test,
// teardown has to take back what set-up lent them.
constexpr int kBlock = 2048;
// The longest run here is a crossfade loop that ends once 100000 frames are passed, plus one more
// block, so the end of the file is never reached.
constexpr int kStreamFrames = 200000;
// Pair 1 plays 1 and 2, pair 2 plays 10 and 20.
const float kPairValues[4] = {1.0f, 2.0f, 10.0f, 20.0f};

class PlaybackCallback : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initProjectState(currentProject, 16000);
        currentProject.measurement.sfreq_Hz = 48000.0f;
        publishNoiseStreamParams();
        road.resize((size_t)4 * kStreamFrames);
        for (size_t i = 0; i < road.size(); ++i)
            road[i] = kPairValues[i % 4];
        roadChannels = 4;
        roadLength = kStreamFrames;
        roadPosition = 0;
        roadBuffer.store(road.data());
        roadGain = 1.0f;
        // The loop variable is a reference to the pointer, so the global entries themselves are
        // filled; TearDown pairs this calloc with free.
        for (float*& b : playbackBuffers)
            b = static_cast<float*>(std::calloc(kPlaybackBlock, sizeof(float)));
        playbackRendererReady = true;
        // Step 0 with gain 1 holds the fade at full level, so the expected values need no term for
        // it.
        playbackFade.step = 0.0f;
        playbackFade.gain = 1.0f;
    }

    void TearDown() override
    {
        // The flag goes down before the buffers it vouches for are freed, the reverse of the order
        // in SetUp.
        playbackRendererReady = false;
        for (float*& b : playbackBuffers) {
            std::free(b);
            b = nullptr;
        }
        // The global points into the vector of this fixture and has to let go before the vector is
        // destroyed.
        withdrawBuffer(roadBuffer, roadReading); // the test's own
        roadLength = 0;
    }

    std::vector<float> block(int channels)
    {
        playrec_context ctx {};
        ctx.output_channels = channels;
        // The filler -99 matches no expected value, so a sample the callback leaves unwritten
        // shows up as a failure.
        std::vector<float> out((size_t)channels * kBlock, -99.0f);
        MEZDelegate::playbackStreamCallback(nullptr, out.data(), kBlock, nullptr, 0, &ctx);
        return out;
    }

    AppServices services;
    std::vector<float> road;
    MEZDelegate delegate;
};
} // namespace

TEST_F(PlaybackCallback, APairSwitchCrossfadesOverFiftyThousandFrames)
{
    delegate.setPlaybackSource(1, 0.0f);
    roadSourceLevel = 1.0f;
    // Pair 1 was chosen while stopped; only a switch on a running stream keeps the old pair for a
    // fade-out.
    delegate.playbackRunning = true;
    delegate.setPlaybackSource(2, -6.0f);
    const float g = std::pow(10.0f, -6.0f / 20.0f);
    EXPECT_NEAR(roadGain.load(), g, 1e-6f);
    EXPECT_EQ(roadPreviousSource.load(), 1);

    std::vector<float> first = block(2);
    for (int i : {0, 1000, 2047}) {
        // The new pair rises by 1/50000 a frame while the old one falls by as much, both at the
        // new gain. At frame 1000 rising is 0.02, so the left channel is g * (0.2 + 0.98) = g *
        // 1.18.
        const float rising = 0.00002f * (float)i;
        EXPECT_NEAR(first[2 * (size_t)i], g * (10.0f * rising + 1.0f * (1.0f - rising)), 1e-4f) << i;
        EXPECT_NEAR(first[2 * (size_t)i + 1], g * (20.0f * rising + 2.0f * (1.0f - rising)), 1e-4f) << i;
    }
    int frames = kBlock;
    while (roadPreviousLevel.load() > 0.0f && frames < 100000) {
        block(2);
        frames += kBlock;
    }
    // Time is counted in whole blocks, so the end of the fade shows only at a multiple of 2048,
    // such as 25 * 2048 = 51200.
    EXPECT_NEAR(frames, 50000, 2 * kBlock);
    EXPECT_EQ(roadSourceLevel.load(), 1.0f);
    const std::vector<float> settled = block(2);
    EXPECT_NEAR(settled[0], g * 10.0f, 1e-5f);
    EXPECT_NEAR(settled[1], g * 20.0f, 1e-5f);
    EXPECT_EQ(roadPosition.load(), frames + kBlock);
    delegate.playbackRunning = false;
}

TEST_F(PlaybackCallback, PairsOutsideTheFilePlayNothing)
{
    for (int pair : {0, 3, -1}) {
        delegate.setPlaybackSource(pair, 0.0f);
        // With the level forced to 1, silence can only come from the choice of pair, not from a
        // fade that has yet to rise.
        roadSourceLevel = 1.0f;
        for (float v : block(2))
            ASSERT_EQ(v, 0.0f) << pair;
    }
    // A stopped stream switches without a fade-out of the pair before.
    delegate.setPlaybackSource(1, 0.0f);
    EXPECT_EQ(roadPreviousSource.load(), 0);
}

TEST_F(PlaybackCallback, OneBinauralSubwooferCarriesTheProcessedMonoSum)
{
    delegate.setPlaybackSource(1, 0.0f);
    roadSourceLevel = 1.0f;
    OvHrtfConfig& config = playbackRendererConfig;
    ov_hrtf_default_config(&config);
    config.flags = OV_HRTF_SUB1 | OV_HRTF_SUB_COMPRESSOR | OV_HRTF_SUB_LIMITER;
    config.sample_rate = 48000.0f;
    config.block_size = kPlaybackBlock;
    ASSERT_EQ(ov_hrtf_create(&playbackRenderer, &playbackRendererState, &config), 0);
    // A second renderer with the same configuration starts from the same fresh state; sharing one
    // would let the first run change the second.
    OvHrtf reference {};
    OvHrtfState referenceState {};
    ASSERT_EQ(ov_hrtf_create(&reference, &referenceState, &config), 0);

    const std::vector<float> out = block(3);
    std::vector<float> left(kBlock, 0.0f), right(kBlock, 0.0f), sub(kBlock, 0.0f), unused(kBlock, 0.0f);
    // The mono sum of the pair (1 and 2) at full level.
    for (int i = 0; i < kBlock; ++i)
        sub[(size_t)i] = 0.5f * (1.0f + 2.0f);
    float* outputs[4] = {left.data(), right.data(), sub.data(), unused.data()};
    ov_hrtf_process(&reference, &referenceState, nullptr, outputs);
    double energy = 0.0;
    for (int i = 0; i < kBlock; ++i) {
        ASSERT_NEAR(out[3 * (size_t)i + 2], sub[(size_t)i], 1e-5f) << i;
        energy += (double)sub[(size_t)i] * sub[(size_t)i];
    }
    // Two silent signals would also agree, so the reference must carry some energy.
    EXPECT_GT(energy, 0.0);
    ov_hrtf_destroy(&reference, &referenceState);
    ov_hrtf_destroy(&playbackRenderer, &playbackRendererState);
}

TEST(PlaybackTransport, RangeAndTimes)
{
    initProjectState(currentProject, 16000);
    currentProject.measurement.sfreq_Hz = 48000.0f;
    AppServices services;
    MEZDelegate delegate;
    playbackLength = 0;
    float t[5];
    delegate.getPlaybackTimes(&t[0], &t[1], &t[2], &t[3], &t[4]);
    EXPECT_EQ(std::vector<float>(t, t + 5), std::vector<float>({10, 0, 0, 10, 10}));
    delegate.getPlaybackTimes(nullptr, nullptr, nullptr, nullptr, nullptr);

    const int32_t length = 5 * 48000;
    playbackLength = length;
    loopStart = 0;
    loopEnd = length;
    playbackPosition = 0;
    struct Case
    {
        float position, start, end;
        int32_t wantStart, wantEnd, wantPosition;
    };
    // The rows depend on each other, since each call starts from the loop and position the row
    // before left. Row 4 asks for a loop of 0 to 0, gets frames 0 to 1, and pulls the position
    // from 239999 down to 0. Row 6 moves the loop, so position 144000 stays although 2 s was asked
    // for; row 7 repeats the loop, and now 2 s gives 96000.
    const Case cases[] = {
        {1.0f, 0.0f, 5.0f, 0, length, 48000},                    // the loop stays: the position moves
        {9.0f, 0.0f, 5.0f, 0, length, length - 1},               // a position past the loop's last frame
        {0.0f, 9.0f, 12.0f, length - 1, length, length - 1},     // a start beyond the file clamps
        {0.0f, 0.0f, 0.0f, 0, 1, 0},                             // a loop end of 0 keeps one frame
        {0.0f, 3.0f, 1.0f, 144000, 144001, 144000},              // an end before the start
        {2.0f, 1.0f, 4.0f, 48000, 192000, 144000},               // moved loop: the position stays
        {2.0f, 1.0f, 4.0f, 48000, 192000, 96000},                // then it moves
    };
    for (const Case& c : cases) {
        delegate.setPlaybackRange(c.position, c.start, c.end);
        EXPECT_EQ(loopStart.load(), c.wantStart) << &c - cases;
        EXPECT_EQ(loopEnd.load(), c.wantEnd) << &c - cases;
        EXPECT_EQ(playbackPosition.load(), c.wantPosition) << &c - cases;
    }
    delegate.getPlaybackTimes(&t[0], &t[1], &t[2], &t[3], &t[4]);
    // At 48000 Hz, 240000 frames are 5 s, position 96000 is 2 s and the loop runs from 1 s to 4 s.
    // The last value is what remains to the loop end, 4 - 2 = 2.
    EXPECT_EQ(std::vector<float>(t, t + 5), std::vector<float>({5, 2, 1, 4, 2}));
    playbackLength = 0;
}
