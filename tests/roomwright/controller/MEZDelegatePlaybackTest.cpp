// The file-playback stream on the harness's JACK server: it starts on the
// room device and stops, and a road file replaced while it plays is never
// read after it was freed (the address sanitizer watches the callback).
#include "roomwright/controller/MEZDelegate.h"

#include "common/playrec.h"
#include "roomwright/audio/AudioState.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "support/AppServices.h"
#include "support/InlineTaskRunner.h"
#include "support/PythonOracle.h"
#include "support/ScriptedDialogs.h"
#include "OfflineController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
const char* const kOracle = "tests/roomwright/controller/wav_oracle.py";

// Plays WAV files written by a Python script into a temporary directory. A test loads a road file,
// picks the source, starts the stream and watches roadPosition, which the audio callback moves, as
// proof that the file is being read.
class PlaybackStream : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(playrec_init(&noiseContext), 0);
        startOffline(delegate);
        MeasurementSettings& m = currentProject.measurement;
        m.output_device_id = m.hp_output_device_id = Pa_GetDefaultOutputDevice();
        m.sfreq_Hz = 48000.0f;
        mezState.fs = 48000.0f;
        currentProject.noise.mode = 0;
        dir = juce::File::createTempFile("road");
        dir.createDirectory();
    }

    void TearDown() override
    {
        // The callback may still read the road buffer, so the stream stops before the buffer is
        // withdrawn and freed. Without a loaded file, free gets a null pointer and does nothing.
        delegate.stopPlayback();
        std::free(withdrawBuffer(roadBuffer, roadReading));
        roadLength = 0;
        dir.deleteRecursively();
    }

    juce::File road(const juce::String& name, int channels, int frames)
    {
        const juce::File f = dir.getChildFile(name);
        runPythonOracle(kOracle, "write " + f.getFullPathName().toStdString() + " 48000 " + std::to_string(channels)
                                     + " " + std::to_string(frames));
        return f;
    }

    // The callback has moved the road position on.
    static bool advances()
    {
        const int32_t from = roadPosition.load();
        for (int k = 0; k < 300; ++k) {
            // Any change counts, not just an increase, since the position can also fall back when
            // a file loops or is replaced. Gives up after 300 waits of 10 ms, about three seconds.
            if (roadPosition.load() != from)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    AppServices services;
    ScriptedDialogs dialogs;
    InlineTaskRunner tasks;
    MEZDelegate delegate;
    juce::File dir;
};
} // namespace

TEST_F(PlaybackStream, StartsOnTheOutputDeviceAndStops)
{
    // wavRoadLoad returns the file's channel count, here 4; the stream below still opens with two
    // outputs.
    ASSERT_EQ(delegate.wavRoadLoad(road("a.wav", 4, 48000)), 4);
    delegate.setPlaybackSource(2, 0.0f);
    delegate.startPlaybackFadeIn();
    ASSERT_TRUE(delegate.startPlayback());
    EXPECT_TRUE(delegate.playbackRunning);
    EXPECT_TRUE(delegate.startPlayback());
    EXPECT_EQ(playbackContext.output_channels, 2);
    EXPECT_TRUE(advances());
    delegate.fadeOutPlayback();
    EXPECT_EQ(playbackFade.gain.load(), 0.0f);
    delegate.stopPlayback();
    EXPECT_FALSE(delegate.playbackRunning);
    EXPECT_FALSE(playbackRendererReady.load());
    EXPECT_TRUE(dialogs.requests().empty());
}

TEST_F(PlaybackStream, ARoadFileReplacedWhilePlayingIsNeverReadFreed)
{
    // The files differ in channels and length, 120000 samples against 18000, so a position or
    // channel count kept from the longer one would reach past the end of the shorter.
    const juce::File files[2] = {road("a.wav", 4, 30000), road("b.wav", 2, 9000)};
    ASSERT_EQ(delegate.wavRoadLoad(files[0]), 4);
    delegate.setPlaybackSource(1, 0.0f);
    // Full level with no ramp, so the stream is audible from its first block and needs no fade-in.
    playbackFade.step = 0.0f;
    playbackFade.gain = 1.0f;
    ASSERT_TRUE(delegate.startPlayback());
    for (int k = 0; k < 8; ++k) {
        // Waiting for movement before each swap makes sure the callback is really reading the
        // buffer about to be replaced. With k = 0 the two-channel file goes in, with k = 1 the
        // four-channel one, and so on in turn.
        ASSERT_TRUE(advances()) << k;
        EXPECT_EQ(delegate.wavRoadLoad(files[(k + 1) % 2]), (k + 1) % 2 == 0 ? 4 : 2);
    }
    // Covers the last swap, which the loop itself does not follow with a check.
    EXPECT_TRUE(advances());
    delegate.stopPlayback();
}
