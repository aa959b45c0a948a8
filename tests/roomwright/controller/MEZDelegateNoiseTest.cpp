// The test-signal stream's operations on the harness's JACK server: refusals,
// the headphone simulation started offline and stopped, what a refused start
// leaves behind, and the fades; and on a server of the test's own that dies
// under the running stream.
#include "roomwright/controller/MEZDelegate.h"

#include "common/calib_signals.h"
#include "common/playrec.h"
#include "roomwright/audio/AudioState.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "support/AppServices.h"
#include "support/InlineTaskRunner.h"
#include "support/OwnJackServer.h"
#include "support/RecordingListener.h"
#include "support/ScriptedDialogs.h"
#include "OfflineController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace
{
// Runs the noise stream through MEZDelegate on a real audio callback, with scripted dialogs and a
// recording listener standing in for the user interface. The tests share the globals
// currentProject, mezState, noiseFade and the wav buffer variables with the delegate, so SetUp
// puts the ones that decide a start into a known state. A typical test arms the fade-in, starts,
// waits until the callback has moved the gain, then fades out and stops. Refused starts are judged
// by the alert text, by a silent listener and by what the headphone path still holds.
class NoiseStream : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(playrec_init(&noiseContext), 0);
        startOffline(delegate);
        MeasurementSettings& m = currentProject.measurement;
        m.output_device_id = m.hp_output_device_id = Pa_GetDefaultOutputDevice();
        m.input_device_id = Pa_GetDefaultInputDevice();
        m.sfreq_Hz = 48000.0f;
        mezState.fs = 48000.0f;
        currentProject.noise.type = 1;
        currentProject.noise.tracking = 0;
        currentProject.noise.rotation = 0;
        // With no file loaded, the file types 13 to 16 have nothing to play; a test that wants a
        // file lends its own array.
        wavBuffer = nullptr;
        wavChannels = 0;
        playbackLength = 0;
        delegate.addListener(&listener);
    }

    void TearDown() override
    {
        // A failed ASSERT can leave the stream running, so the stop is repeated here, also after
        // tests that already stopped. The listener is destroyed before the delegate and has to be
        // taken off first.
        delegate.stopNoise();
        delegate.removeListener(&listener);
    }

    // The callback has run once the fade-in moved the gain.
    bool callbackRuns()
    {
        // Waits at most 500 times 10 ms, about five seconds. The test must have called
        // startNoiseFadeIn before: a gain left high by something else would pass at once without
        // any callback.
        for (int k = 0; k < 500; ++k) {
            if (noiseFade.gain.load() > 0.00002f)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    static bool headphonePathReleased()
    {
        // Released means both halves: no convolver keeps a filter, history or work buffer, and
        // neither ready flag claims a path whose memory is gone.
        for (const AuralizationConvolver& c : auralizationConvolvers)
            if (c.rir.twiddles != nullptr || c.state.history != nullptr || c.work.time != nullptr)
                return false;
        return !auralizationConvolversReady && !trackerRendererReady && trackerRendererState.work == nullptr;
    }

    // The services, dialogs and task runner are declared ahead of the delegate, so they are built
    // before it and outlive its destructor.
    AppServices services;
    ScriptedDialogs dialogs;
    InlineTaskRunner tasks;
    MEZDelegate delegate; // its destructor closes the engine
    RecordingListener listener;
};
} // namespace

TEST_F(NoiseStream, OneLoudspeakerNeedsTheDevice)
{
    currentProject.noise.mode = 0;
    // The alert is raised inside startNoise, so the answer is scripted before the call.
    dialogs.expectAlert("Alert", 1);
    EXPECT_FALSE(delegate.startNoise());
    EXPECT_FALSE(delegate.noiseRunning);
    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_TRUE(dialogs.requests()[0].message.startsWith(
        "To play test signals (except with headphones simulation), restart "));
    // A start that was refused is not announced, neither as started nor as stopped.
    EXPECT_TRUE(listener.changes.empty());
}

TEST_F(NoiseStream, FileTypeWithoutFileSaysNothing)
{
    currentProject.noise.mode = 1;
    for (int type = 13; type <= 16; ++type) {
        currentProject.noise.type = type;
        EXPECT_FALSE(delegate.startNoise()) << type;
    }
    EXPECT_TRUE(dialogs.requests().empty());
    EXPECT_FALSE(delegate.noiseRunning);
}

TEST_F(NoiseStream, HeadphoneSimulationStartsOfflineAndStops)
{
    currentProject.noise.mode = 1;
    // The fade-in is armed before the start, so that the first callbacks already raise the gain
    // callbackRuns looks for.
    delegate.startNoiseFadeIn();
    ASSERT_TRUE(delegate.startNoise());
    EXPECT_TRUE(delegate.noiseRunning);
    EXPECT_EQ(noiseContext.output_device, currentProject.measurement.hp_output_device_id);
    EXPECT_EQ(noiseContext.output_channels, 2);
    EXPECT_TRUE(callbackRuns());
    EXPECT_TRUE(auralizationConvolversReady);
    EXPECT_TRUE(trackerRendererReady);

    // A second start changes nothing.
    EXPECT_TRUE(delegate.startNoise());
    // Still a single entry after two starts: the second returned true because the stream was
    // running and told the listener nothing.
    EXPECT_EQ(listener.changes, std::vector<int>({MEZDelegate::ChangeNoiseStarted}));

    delegate.fadeOutNoise();
    // The gain is already zero when fadeOutNoise returns, so the call waits for the callback's
    // ramp. It has to come before stopNoise, as the ramp needs a running stream.
    EXPECT_EQ(noiseFade.gain.load(), 0.0f);

    delegate.stopNoise();
    EXPECT_FALSE(delegate.noiseRunning);
    EXPECT_EQ(listener.changes,
              std::vector<int>({MEZDelegate::ChangeNoiseStarted, MEZDelegate::ChangeNoiseStopped}));
    EXPECT_TRUE(headphonePathReleased());
    EXPECT_TRUE(dialogs.requests().empty());
}

TEST_F(NoiseStream, RefusalAfterTheHeadphoneSetUpReleasesIt)
{
    currentProject.noise.mode = 1;
    // Three channels of 16 frames: a channel count the start refuses, while the mono file of the
    // next test is accepted.
    float file[3 * 16] {};
    wavBuffer = file;
    wavChannels = 3;
    playbackLength = 16;
    // The sound card is a shared JACK server: an engine restart that finds
    // it busy refuses with the device error first, which is not the refusal
    // this test is about, so that one is tried again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        dialogs.expectAlert("ERROR!", 1);
        EXPECT_FALSE(delegate.startNoise());
        if (dialogs.last().message != "Audio output device error - Please choose another one.")
            break;
    }
    EXPECT_EQ(dialogs.last().message, "Number of channels in .wav file does not match input format.");
    EXPECT_FALSE(delegate.noiseRunning);
    EXPECT_TRUE(headphonePathReleased());
    // The array lives on this stack frame, so the global must not point to it once the test
    // returns.
    wavBuffer = nullptr;
    playbackLength = 0;
}

TEST_F(NoiseStream, MonoFileStartsTheHeadphoneSimulation)
{
    currentProject.noise.mode = 1;
    currentProject.noise.type = 13;
    float file[64] {};
    wavBuffer = file;
    wavChannels = 1;
    playbackLength = 64;
    // The loop spans the whole file, frames 0 to 64.
    loopStart = 0;
    loopEnd = 64;
    delegate.startNoiseFadeIn();
    ASSERT_TRUE(delegate.startNoise());
    EXPECT_TRUE(callbackRuns());
    // The callback reads the local array, so the stream stops before the pointer is cleared and
    // the array goes out of scope.
    delegate.stopNoise();
    wavBuffer = nullptr;
    playbackLength = 0;
}

TEST_F(NoiseStream, FadeOutOfAStalledStreamGivesUp)
{
    // Nothing ramps the gain down from full level: no stream runs.
    noiseFade.step = 0.0f;
    noiseFade.gain = 1.0f;
    const auto start = std::chrono::steady_clock::now();
    delegate.fadeOutNoise();
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_LT(waited, std::chrono::seconds(2));
    // The gain is still near 1, so the call ended by giving up and did not force the fade to zero
    // itself.
    EXPECT_GT(noiseFade.gain.load(), 0.9f);
}

TEST_F(NoiseStream, EditsReachTheRunningCallbackWhole)
{
    // The upmix renderer runs on the audio thread; the page's edits arrive on
    // this one. A race between them is what ThreadSanitizer looks for here.
    m2n_config config;
    m2n_params params;
    m2n_default_params(&config, &params);
    config.in_layout = config.out_layout = 0;
    M2nHandle* handle = nullptr;
    ASSERT_EQ(m2n_create(&handle, &config, &params), 0);
    // The handle passes to the global here and the test does not destroy it; after stopNoise the
    // global is null again.
    m2nRenderer = handle;
    currentMixer.apply_corvastic = 1;
    currentProject.noise.mode = 1;
    delegate.startNoiseFadeIn();
    ASSERT_TRUE(delegate.startNoise());
    ASSERT_TRUE(callbackRuns());

    // Forty edits 5 ms apart, at least 200 ms of overlap with the callback. Depth climbs from 0 to
    // 0.975, gain cycles through 0 to -6 dB, balance through 0, 3 and 6 dB, and the type flips
    // between 0 and 1. Each edit is made on a copy and handed over through the delegate, as the
    // page does it.
    for (int k = 0; k < 40; ++k) {
        MixerState mixer = currentMixer;
        mixer.depth = (float)k / 40.0f;
        mixer.gain_dB = -(float)(k % 7);
        delegate.applyMixerState(mixer, false);
        NoiseSettings noise = currentProject.noise;
        noise.balance_dB = (float)(k % 3) * 3.0f;
        noise.type = k % 2;
        delegate.setNoiseSettings(noise);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    delegate.fadeOutNoise();
    EXPECT_EQ(noiseFade.gain.load(), 0.0f); // the callback kept running
    delegate.stopNoise();
    EXPECT_EQ(m2nRenderer.load(), nullptr);
}

TEST_F(NoiseStream, ASignalTheGeneratorCannotMakeAtTheRateIsRefusedBeforeTheStart)
{
    // The pink filters exist for 44.1, 48 and 96 kHz; white noise and the
    // tone need none.
    mezState.fs = 32000.0f;
    currentProject.noise.mode = 1;
    struct Row { int type; bool refused; } rows[] = {{0, true}, {2, true}, {7, true}, {1, false}, {11, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        currentProject.noise.type = r.type;
        listener.changes.clear();
        if (r.refused) {
            dialogs.expectAlert("ERROR!", 1);
            EXPECT_FALSE(delegate.startNoise());
            EXPECT_EQ(dialogs.last().message,
                      "This test signal needs a sample rate of 44100, 48000 or 96000 Hz, not 32000 Hz.");
            EXPECT_TRUE(listener.changes.empty());
        } else {
            EXPECT_TRUE(delegate.startNoise());
            delegate.stopNoise();
        }
        EXPECT_FALSE(delegate.noiseRunning);
        // Zero pending means a refused row used its scripted alert.
        EXPECT_EQ(dialogs.pending(), 0);
    }
}

// Each row starts with white noise on the headphone simulation, which is allowed at 32 kHz, and
// then changes the running stream to something its callback cannot play. The checks made at the
// start are thus passed, and the failure first shows on the audio thread.
TEST_F(NoiseStream, AFaultOnTheAudioThreadStopsTheStreamAndIsToldOnTheMessageThread)
{
    struct Row
    {
        const char* what;
        int type, mode; // what the running stream is changed to
        const char* message;
    } rows[] = {
        // The library runs at a rate without pink filters; white noise needs none.
        {"pink noise", 0, 1, "The test signal stopped: its generator failed (error -3)."},
        {"one loudspeaker", 1, 0, "The test signal stopped: one loudspeaker plays on one output channel, the stream had 2."},
    };
    mezState.fs = 32000.0f;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The previous row left its faulty type and mode in the project, so both are set back
        // before the next start.
        currentProject.noise.mode = 1;
        currentProject.noise.type = 1;
        delegate.startNoiseFadeIn();
        ASSERT_TRUE(delegate.startNoise());
        ASSERT_TRUE(callbackRuns());
        listener.changes.clear();
        dialogs.expectAlert("ERROR!", 1);
        NoiseSettings noise = currentProject.noise;
        noise.type = r.type;
        noise.mode = r.mode;
        delegate.setNoiseSettings(noise);
        // This thread is the message thread, so the stop and its alert arrive only while its loop
        // is pumped; plain sleeping would never see them. The limit is 1000 turns of 10 ms, about
        // ten seconds.
        for (int k = 0; k < 1000 && delegate.noiseRunning; ++k)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        EXPECT_FALSE(delegate.noiseRunning);
        EXPECT_EQ(listener.changes, std::vector<int>({MEZDelegate::ChangeNoiseStopped}));
        // Fatal on purpose: last() below is meaningful only once the alert has been shown.
        ASSERT_EQ(dialogs.pending(), 0);
        EXPECT_EQ(dialogs.last().message, r.message);
        EXPECT_TRUE(headphonePathReleased());
    }
}

TEST_F(NoiseStream, AServerThatDiesStopsTheStreamWithABoxAndLeavesItOffTheDeviceLists)
{
    zeqtest::OwnJackServer server("zeq-test-gone-" + std::to_string(getpid()));
    ASSERT_TRUE(server.start(48000));
    // PortAudio fixes its device list when it is initialised, so the engine is restarted to find
    // the new server. Device indices from SetUp may no longer hold and are asked for again below.
    ASSERT_EQ(playrec_reinit(), 0);
    DeviceNameLists names {};
    delegate.getAudioDeviceNames(names);
    // Captures names by reference, so each call searches whatever getAudioDeviceNames filled in
    // last.
    const auto lists = [&names](const char* device) {
        for (int i = 0; i < names.output_count; ++i)
            if (std::string(names.output_names[i]) == device)
                return true;
        return false;
    };
    ASSERT_TRUE(lists("system")) << "the test's server is not listed";
    MeasurementSettings& m = currentProject.measurement;
    m.output_device_id = m.hp_output_device_id = Pa_GetDefaultOutputDevice();
    m.input_device_id = Pa_GetDefaultInputDevice();
    currentProject.noise.mode = 1;
    delegate.startNoiseFadeIn();
    ASSERT_TRUE(delegate.startNoise());
    ASSERT_TRUE(callbackRuns());
    listener.changes.clear();
    dialogs.expectAlert("ERROR!", 1);

    // SIGKILL cannot be caught, so the server gets no chance to say goodbye to its clients.
    server.end(SIGKILL);
    for (int k = 0; k < 1000 && delegate.noiseRunning; ++k)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_FALSE(delegate.noiseRunning);
    EXPECT_EQ(listener.changes, std::vector<int>({MEZDelegate::ChangeNoiseStopped}));
    ASSERT_EQ(dialogs.pending(), 0);
    EXPECT_EQ(dialogs.last().message, "The test signal stopped: the audio device went away.");
    // The second reading shows that the dead server stays off the list and does not come back on a
    // later query.
    for (int reading = 0; reading < 2; ++reading) {
        delegate.getAudioDeviceNames(names);
        EXPECT_FALSE(lists("system")) << "a server that died is still listed";
    }
}
