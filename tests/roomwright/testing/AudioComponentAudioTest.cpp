// The Testing tab's Start/Stop and "Save..." on the harness's JACK server,
// offline: failed starts release the button, a start with head tracking
// raises the rotation request for the start and opens the MIDI tracker, and
// a scripted save writes a WAV file that a second reader checks.
#include "TestingPageFixture.h"

#include "SimulatedMidiTracker.h"
#include "simulated_imu.h"

#include "common/playrec.h"
#include "support/InlineTaskRunner.h"
#include "support/PythonOracle.h"

#include <chrono>
#include <thread>

namespace
{
using pagedriver::click;
using pagedriver::settle;

constexpr float kRate = 48000.0f;
constexpr int kFileFrames = 48000;
constexpr int kHeadphoneBlock = 2048; // frames the headphone path renders at a time

class TestingPageAudioTest : public TestingPageTest
{
protected:
    void SetUp() override
    {
        if (!playrec_initialized)
            ASSERT_EQ(playrec_init(&noiseContext), 0);
        for (ProjectState* p : { &delegate.project, &currentProject }) {
            MeasurementSettings& m = p->measurement;
            m.output_device_id = m.hp_output_device_id = Pa_GetDefaultOutputDevice();
            m.input_device_id = Pa_GetDefaultInputDevice();
            m.sfreq_Hz = kRate;
        }
        mezState.fs = kRate;
        wavBuffer = nullptr;
        wavChannels = 0;
        folder = juce::File::createTempFile("testing-tab");
        ASSERT_TRUE(folder.createDirectory());
    }

    void TearDown() override
    {
        delegate.stopNoise();
        folder.deleteRecursively();
    }

    void setNoise(int mode, int type)
    {
        for (NoiseSettings* n : { &delegate.project.noise, &currentProject.noise }) {
            n->mode = mode;
            n->type = type;
            n->tracking = n->rotation = 0;
        }
    }

    juce::Button& startStop() { return child<juce::Button>("Start/Stop"); }

    InlineTaskRunner tasks;
    juce::File folder;
};

TEST_F(TestingPageAudioTest, AFailedStartReleasesTheButton)
{
    struct Row
    {
        int mode;
        bool outputDevice;
        const char* title;
        const char* message; // its start
    } rows[] = {
        {0, true, "Alert", "To play test signals (except with headphones simulation), restart "},
        {1, false, "ERROR!", "Audio output device error - Please choose another one."},
    };
    AudioComponent& p = makePage();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        setNoise(r.mode, 0);
        currentProject.measurement.hp_output_device_id = r.outputDevice ? Pa_GetDefaultOutputDevice() : -1;
        dialogs.expectAlert(r.title, 1);
        click(startStop());
        EXPECT_TRUE(dialogs.last().message.startsWith(r.message)) << dialogs.last().message;
        EXPECT_FALSE(delegate.noiseRunning);
        EXPECT_FALSE(startStop().getToggleState());
        EXPECT_FALSE(p.isTimerRunning(AudioComponent::transportTimer));
        EXPECT_TRUE(child("mode combo box").isEnabled());
    }
}

TEST_F(TestingPageAudioTest, HeadTrackingStartRaisesTheRotationRequestAndOpensTheTracker)
{
    SimulatedImu imu;
    for (NoiseSettings* n : { &delegate.project.noise, &currentProject.noise })
        imu.attach(n->tracker_com_port);
    tracker.plugIn(Midi::TrackerDriver::primaryPortName);
    AudioComponent& p = makePage();
    setNoise(1, 0);
    delegate.project.noise.tracking = currentProject.noise.tracking = 1;
    NoiseComponent* panel = delegate.noiseComponent;
    ASSERT_NE(panel, nullptr);
    // The driver's check reports the ports present but closed.
    for (int k = 0; k < 200 && panel->midiConnectionState != 1; ++k)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    panel->midiConnectionState = 1;
    trackerConnectParams.external = 0;

    click(startStop());
    ASSERT_TRUE(delegate.noiseRunning) << dialogs.last().message;
    EXPECT_TRUE(startStop().getToggleState());
    EXPECT_EQ(trackerConnectParams.external, 1); // the start took the request
    EXPECT_EQ(delegate.project.noise.rotation, 0); // the working one is back at 0
    EXPECT_TRUE(tracker.inputListening());       // the MIDI tracker is open
    EXPECT_TRUE(p.isTimerRunning(AudioComponent::transportTimer));
    EXPECT_FALSE(child("mode combo box").isEnabled());

    click(startStop());
    EXPECT_FALSE(delegate.noiseRunning);
    EXPECT_FALSE(tracker.inputListening()); // disconnected before the stop
    EXPECT_FALSE(startStop().getToggleState());
    EXPECT_FALSE(p.isTimerRunning(AudioComponent::transportTimer));
}

TEST_F(TestingPageAudioTest, SaveRendersTheLoopIntoAWavFile)
{
    const juce::File input = folder.getChildFile("in.wav");
    ASSERT_TRUE(writeTestWav(input, 2, kFileFrames, kRate));
    AudioComponent& p = makePage();
    setNoise(1, 13);
    ASSERT_TRUE(delegate.wavLoad(input));
    p.refresh();
    EXPECT_EQ(child<juce::Button>("Choose...").getButtonText(), "Change...");
    auto& save = child<juce::Button>("Save...");
    EXPECT_TRUE(save.isEnabled());

    // While playing it is off.
    click(startStop());
    ASSERT_TRUE(delegate.noiseRunning) << dialogs.last().message;
    EXPECT_FALSE(save.isEnabled());
    click(startStop());
    ASSERT_FALSE(delegate.noiseRunning);
    EXPECT_TRUE(save.isEnabled());

    const juce::File output = folder.getChildFile("out.wav");
    dialogs.expectFile("Save Auralization data...", output);
    click(save);
    ASSERT_TRUE(output.existsAsFile());
    const auto shape = oracleNumbers(
        runPythonOracle("tests/roomwright/testing/wav_shape.py", output.getFullPathName().toStdString()));
    ASSERT_EQ(shape.size(), 3u);
    EXPECT_EQ(shape[0], 2); // headphones: a stereo file
    // Whole blocks while one more fits before the loop's end.
    const int blocks = (kFileFrames - 1) / kHeadphoneBlock;
    EXPECT_EQ(shape[1], blocks * kHeadphoneBlock);
    EXPECT_EQ(shape[2], kRate);

    // The working mode alone does not enable it: the applied one counts.
    delegate.project.noise.mode = 0;
    currentProject.noise.mode = 0;
    p.updateEnabled();
    EXPECT_FALSE(save.isEnabled());
}
} // namespace
