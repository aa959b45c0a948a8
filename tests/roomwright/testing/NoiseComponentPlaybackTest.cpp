// The auralization panel while the test-signal stream plays on the harness's
// JACK server, offline with the headphone simulation: the restart around a
// preset or ear-microphone change, heard through a capture client of the
// test's own, and the readout that runs while playing; once online, stereo
// playback with the meters of the binaural renderer.
#include "roomwright/testing/NoiseComponent.h"

#include "PanelFixture.h"
#include "jack_capture.h"
#include "jack_loopback.h"

#include "common/playrec.h"
#include "device/sim_env.h"
#include "roomwright/audio/AudioState.h"
#include "support/InlineTaskRunner.h"
#include "support/SyntheticMeasurement.h"
#include "zeq_sim.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace
{
constexpr int kNoiseRate = 48000;
constexpr int kWindow = 480;          // 10 ms: ten periods of the 1 kHz tone
constexpr int kFadeFrames = 50000;    // 1 / 0.00002
constexpr int kToneType = 11;

// The peak of each 10 ms window.
std::vector<float> windowPeaks(const std::vector<float>& x)
{
    std::vector<float> peaks;
    for (size_t i = 0; i + kWindow <= x.size(); i += kWindow)
    {
        float p = 0.0f;
        for (size_t k = i; k < i + kWindow; ++k)
            p = std::max(p, std::fabs(x[k]));
        peaks.push_back(p);
    }
    return peaks;
}

class NoisePlaybackTest : public PanelTest<NoiseComponent>
{
protected:
    void SetUp() override
    {
        if (!playrec_initialized)
            ASSERT_EQ(playrec_init(&noiseContext), 0);
        NoiseSettings& n = delegate.project.noise;
        for (int p = 0; p < kAuralizationPresets; ++p)
        {
            n.auralization_on[p] = p < 3 ? 1 : 0;
            std::snprintf(n.auralization_name[p], kNameSize, "Seat %d", p + 1);
        }
        n.auralization_select = 0;
        // The headphone simulation's stereo reference plays the tone itself.
        n.mode = 1;
        n.type = kToneType;
        n.freq_Hz = 1000.0f;
        n.reference = 1;
        n.reference_gain_dB = 0.0f;
        n.tracking = n.rotation = 0;
        MeasurementSettings& m = delegate.project.measurement;
        m.nchan_mic = 3;
        for (int i = 0; i < 3; ++i)
            std::snprintf(m.names_mic[i], kNameSize, "Mic %d", i + 1);
        n.mic_L[0] = n.mic_R[0] = 0;
        m.output_device_id = m.hp_output_device_id = Pa_GetDefaultOutputDevice();
        m.input_device_id = Pa_GetDefaultInputDevice();
        m.sfreq_Hz = (float)kNoiseRate;
        currentProject.measurement = m;
        mezState.fs = (float)kNoiseRate;
        delegate.setNoiseSettings(n);
        wavBuffer = nullptr;
        playbackLength = 0;
        panel = std::make_unique<NoiseComponent>(&delegate);
        // As the panel's holder does.
        listener.onChange = [this](int change) {
            if (change == MEZDelegate::ChangeNoiseStarted || change == MEZDelegate::ChangeNoiseStopped)
                panel->refreshPresets();
        };
    }

    void TearDown() override
    {
        listener.onChange = {};
        delegate.stopNoise();
        panel.reset();
    }

    bool start()
    {
        delegate.startNoiseFadeIn();
        if (!delegate.startNoise())
            return false;
        // The fade-in is done once the gain reached 1: about a second of
        // callbacks, which a loaded machine under the thread checker may
        // take far longer to run.
        for (int k = 0; k < 6000 && noiseFade.gain.load() < 1.0f; ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return noiseFade.gain.load() >= 1.0f;
    }

    // Patches the stream's first output into the capture.
    bool patch()
    {
        const auto outs = bay.ports("^" + zeqtest::kPortAudioClient + ":", true);
        return !outs.empty() && bay.connect(outs[0], capture.portName(0));
    }

    template <typename T = juce::Component>
    T& child(const char* name, int nth = 0)
    {
        return *pagedriver::find<T>(*panel, name, nth);
    }

    zeqtest::JackLoopback bay;
    // Whether the capture hears the stream, waiting for it as long as a
    // loaded machine may need.
    bool heard()
    {
        for (size_t from = 0; capture.waitFor(from + kWindow, 20000); from += kWindow) {
            const std::vector<float> x = capture.recorded(0);
            for (size_t k = from; k < from + kWindow; ++k)
                if (std::fabs(x[k]) > 0.05f)
                    return true;
        }
        return false;
    }

    zeqtest::JackCapture capture {"noise-panel-capture", 1, (size_t)kNoiseRate * 12};
    std::unique_ptr<NoiseComponent> panel;
};
} // namespace

TEST_F(NoisePlaybackTest, PresetChangeWhilePlayingFadesOutStopsAppliesAndFadesIn)
{
    ASSERT_TRUE(bay.ok()) << bay.error();
    ASSERT_TRUE(capture.ok());
    panel->refreshPresets();
    ASSERT_TRUE(start());
    ASSERT_TRUE(patch());
    listener.changes.clear();

    // What holds at each broadcast: the stop comes before the new preset is
    // applied, the start after it was applied and shown.
    std::vector<std::string> seen;
    listener.onChange = [&](int change) {
        const int applied = currentProject.noise.auralization_select;
        const int shown = child<juce::ComboBox>("auralization combo box").getSelectedId();
        seen.push_back(std::to_string(change) + " applied " + std::to_string(applied) + " shown "
                       + std::to_string(shown) + (delegate.noiseRunning ? " playing" : " stopped")
                       + " gain " + (noiseFade.gain.load() == 0.0f ? "0" : "up"));
        if (change == MEZDelegate::ChangeNoiseStarted)
            patch();
        if (change == MEZDelegate::ChangeNoiseStarted || change == MEZDelegate::ChangeNoiseStopped)
            panel->refreshPresets();
    };
    // The recording starts once the patch is heard: on a loaded machine
    // the first cycles after it may still be silent.
    capture.arm();
    ASSERT_TRUE(heard()) << "the stream was never heard at the capture";
    capture.disarm();
    capture.arm();
    pagedriver::choose(dialogs, child<juce::ComboBox>("auralization combo box"), 3);
    // The restart is done when the choice returns: a second of sound after
    // it holds the fade-in, counted in recorded frames, not in time.
    capture.waitFor(std::max(capture.frames() + (size_t)kNoiseRate, (size_t)kNoiseRate * 3), 60000);
    capture.disarm();

    // The box shows the user's choice from the start.
    EXPECT_EQ(seen, (std::vector<std::string>{"9 applied 0 shown 3 stopped gain 0",
                                              "8 applied 2 shown 3 playing gain up",
                                              "2 applied 2 shown 3 playing gain up"}));
    EXPECT_TRUE(delegate.noiseRunning);
    EXPECT_EQ(currentProject.noise.auralization_select, 2);
    EXPECT_TRUE(dialogs.requests().size() == 1u);

    // Full level, a fade-out of about 50,000 frames, silence, a fade-in from 0.
    const auto peaks = windowPeaks(capture.recorded(0));
    ASSERT_GT(peaks.size(), 250u);
    const float full = peaks[0];
    ASSERT_GT(full, 0.05f);
    size_t i = 0;
    while (i < peaks.size() && peaks[i] > 0.99f * full)
        ++i;
    const size_t fadeStart = i;
    for (; i < peaks.size() && peaks[i] > 1e-4f; ++i)
        EXPECT_LE(peaks[i], peaks[i - 1] + 1e-3f * full) << "window " << i;
    const size_t fadeWindows = i - fadeStart;
    EXPECT_NEAR((double)fadeWindows, (double)kFadeFrames / kWindow, 5.0);
    const size_t silenceStart = i;
    while (i < peaks.size() && peaks[i] <= 1e-4f)
        ++i;
    // The controller waits 400 ms after the fade before it stops.
    EXPECT_GE(i - silenceStart, 40u);
    ASSERT_LT(i + 20, peaks.size()) << "no fade-in was heard";
    EXPECT_LT(peaks[i], 0.05f * full);
    for (size_t k = i + 1; k < i + 20; ++k)
        EXPECT_GE(peaks[k], peaks[k - 1] - 1e-3f * full) << "window " << k;
    EXPECT_GT(peaks[i + 19], peaks[i]);
}

TEST_F(NoisePlaybackTest, EarChangeWhilePlayingRestartsAndAFailedRestartLeavesItStopped)
{
    panel->refreshPresets();
    ASSERT_TRUE(start());
    listener.changes.clear();
    pagedriver::choose(dialogs, child<juce::ComboBox>("mic R combo box"), 2);
    EXPECT_EQ(listener.changes, std::vector<int>({MEZDelegate::ChangeNoiseStopped, MEZDelegate::ChangeNoiseStarted}));
    EXPECT_TRUE(delegate.noiseRunning);
    EXPECT_EQ(currentProject.noise.mic_R[0], 1);
    EXPECT_TRUE(child<juce::Label>("mic LR distance value").isEnabled());

    // The sound card is gone when the stream should start again.
    listener.changes.clear();
    listener.onChange = [&](int change) {
        if (change == MEZDelegate::ChangeNoiseStopped)
        {
            currentProject.measurement.hp_output_device_id = -1;
            panel->refreshPresets();
        }
    };
    dialogs.expectMenu(3);
    dialogs.expectAlert("ERROR!", 1);
    child<juce::ComboBox>("mic L combo box").showPopup();
    pagedriver::settle();
    EXPECT_EQ(dialogs.last().message, "Audio output device error - Please choose another one.");
    EXPECT_EQ(listener.changes, std::vector<int>({MEZDelegate::ChangeNoiseStopped}));
    EXPECT_FALSE(delegate.noiseRunning);
    EXPECT_EQ(currentProject.noise.mic_L[0], 2);
    // The box shows what the refresh on the stop found.
    EXPECT_EQ(child<juce::ComboBox>("mic L combo box").getSelectedId(), 1);
}

TEST_F(NoisePlaybackTest, ReadoutRunsWhilePlayingAndStopHidesIt)
{
    panel->refreshPresets();
    EXPECT_FALSE(panel->isTimerRunning(NoiseComponent::readoutTimer));
    for (const char* name : {"text Tracker 1", "text Tracker 4"})
        child<juce::Label>(name).setText("5", juce::dontSendNotification);
    ASSERT_TRUE(start());
    EXPECT_TRUE(panel->isTimerRunning(NoiseComponent::readoutTimer));
    EXPECT_EQ(panel->getTimerInterval(NoiseComponent::readoutTimer), 200);
    for (const char* name : {"text Tracker 1", "text Tracker 2", "text Tracker 3", "text Tracker 4"})
        EXPECT_TRUE(child<juce::Label>(name).isVisible()) << name;
    EXPECT_TRUE(child<juce::Label>("tuning label", 1).isVisible());
    // Mode 1: the meters keep their visibility; the first refresh hid them.
    EXPECT_FALSE(child<juce::Label>("sub peak meter").isVisible());

    // Without a serial tracker the timer shows zeros.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(450);
    EXPECT_EQ(child<juce::Label>("text Tracker 1").getText(), "0");
    EXPECT_EQ(child<juce::Label>("text Tracker 4").getText(), "0");

    delegate.stopNoise();
    EXPECT_FALSE(panel->isTimerRunning(NoiseComponent::readoutTimer));
    for (const char* name : {"text Tracker 1", "text Tracker 4", "sub peak meter", "sub2 limiter meter"})
        EXPECT_FALSE(child<juce::Label>(name).isVisible()) << name;
    EXPECT_FALSE(child<juce::Label>("tuning label", 1).isVisible());
}

// Stereo playback through the simulated device with the binaural renderer
// built from a synthetic measurement and the first subwoofer on, its
// compressor working: the meters against the subwoofer channel heard on the
// output, and back at rest once stopped.
TEST(NoisePanelOnline, MetersWhilePlayingStereoThroughTheBinauralRenderer)
{
    const std::string socket = zeqtest::prepareDriverEnvironment();
    ASSERT_FALSE(socket.empty());
    zeqtest::ZeqSim sim;
    sim.withDevice([](zeqtest::ZeqSimDevice& d) { d.power = d.running_power(); });
    ASSERT_TRUE(sim.start(socket)) << sim.error();
    {
        AppServices services;
        ScriptedDialogs dialogs;
        InlineTaskRunner tasks;
        CORVASTICLookAndFeel lookAndFeel;
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
        zeqtest::JackLoopback bay;
        ASSERT_TRUE(bay.ok()) << bay.error();
        zeqtest::JackCapture capture {"noise-panel-sub-capture", 1, (size_t)kNoiseRate * 4};
        ASSERT_TRUE(capture.ok());
        if (!playrec_initialized)
            ASSERT_EQ(playrec_init(&noiseContext), 0);
        auto delegate = std::make_unique<MEZDelegate>();
        delegate->connect();
        ASSERT_NE(connectedDevice, nullptr);

        SyntheticRoom room;
        room.speakers = 2;
        synthetic::makeMeasurement(*delegate, room);
        MeasurementSettings& m = delegate->project.measurement;
        m.output_device_id = m.hp_output_device_id = Pa_GetDefaultOutputDevice();
        m.input_device_id = Pa_GetDefaultInputDevice();
        currentProject.measurement = m;
        NoiseSettings& n = delegate->project.noise;
        n.mode = 2;
        n.save_binaural = 1;
        n.binaural_sub_on = 1;
        n.binaural_sub_dB = 0.0f;
        n.binaural_sub_Hz = 120.0f;
        n.binaural_sub_Cthr_dB = -30.0f; // the compressor takes a few dB off
        n.binaural_sub_Cratio = 3.0f;
        n.binaural_sub_Lthr_dB = 0.0f;
        // A steady low tone, which the subwoofer carries.
        n.type = kToneType;
        n.freq_Hz = 60.0f;
        n.bandwidth_oct = 0.0f;
        n.tracking = n.rotation = 0;
        delegate->setNoiseSettings(n);
        MixerState& x = delegate->project.mixer;
        x.spk_L = 0b01;
        x.spk_R = 0b10;
        delegate->setMixerState(x, false);

        auto panel = std::make_unique<NoiseComponent>(delegate.get());
        RecordingListener listener;
        listener.onChange = [&](int change) {
            if (change == MEZDelegate::ChangeNoiseStarted || change == MEZDelegate::ChangeNoiseStopped)
                panel->refreshPresets();
        };
        delegate->addListener(&listener);
        panel->refreshPresets();
        EXPECT_FALSE(pagedriver::find<juce::Label>(*panel, "sub peak meter")->isVisible());

        delegate->initAuralizationRenderer();
        ASSERT_TRUE(binauralRendererReady.load());
        delegate->startNoiseFadeIn();
        ASSERT_TRUE(delegate->startNoise());
        ASSERT_TRUE(binauralRendererReady.load());
        EXPECT_TRUE(panel->isTimerRunning(NoiseComponent::readoutTimer));
        // The ears, then the subwoofer: the third channel.
        const auto outs = bay.ports("^" + zeqtest::kPortAudioClient + ":", true);
        ASSERT_EQ(outs.size(), 3u);
        ASSERT_TRUE(bay.connect(outs[2], capture.portName(0)));
        for (int k = 0; k < 2000 && noiseFade.gain.load() < 1.0f; ++k)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        // Past the compressor's attack, then what the subwoofer plays.
        capture.arm();
        ASSERT_TRUE(capture.waitFor((size_t)kNoiseRate, 20000));
        capture.disarm();
        capture.arm();
        ASSERT_TRUE(capture.waitFor((size_t)kNoiseRate / 2, 20000));
        capture.disarm();
        // The readout's timer has shown the compressor at work since.
        auto* compressorLabel = pagedriver::find<juce::Label>(*panel, "sub compressor meter");
        ASSERT_NE(compressorLabel, nullptr);
        for (int k = 0; k < 2000; ++k)
        {
            MEZDelegate::AuralizationMeters now {};
            delegate->getAuralizationMeters(now);
            char text[64];
            std::snprintf(text, sizeof text, "Gain: %2.0f dB", (double)now.values[2]);
            if (now.values[2] < -1.0f && compressorLabel->getText() == juce::String(text))
                break;
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        }

        MEZDelegate::AuralizationMeters meters {};
        delegate->getAuralizationMeters(meters);
        struct Meter
        {
            const char* name;
            const char* format;
            int value;
            const char* rest;
        };
        const Meter all[] = {Meter{"sub peak meter", "Peak: %2.0f dB", 0, "Peak: 0 dB"},
                             Meter{"sub compressor meter", "Gain: %2.0f dB", 2, "Gain: 0 dB"},
                             Meter{"sub limiter meter", "Gain: %2.0f dB", 3, "Gain: 0 dB"},
                             Meter{"sub2 peak meter", "Peak: %2.0f dB", 5, "Peak: 0 dB"},
                             Meter{"sub2 compressor meter", "Gain: %2.0f dB", 7, "Gain: 0 dB"},
                             Meter{"sub2 limiter meter", "Gain: %2.0f dB", 8, "Gain: 0 dB"}};
        for (const Meter& meter : all)
        {
            auto* label = pagedriver::find<juce::Label>(*panel, meter.name);
            ASSERT_NE(label, nullptr);
            EXPECT_TRUE(label->isVisible()) << meter.name;
        }
        // The second subwoofer is off: its meters stand still.
        for (const Meter& meter : {all[3], all[4], all[5]})
        {
            char text[64];
            std::snprintf(text, sizeof text, meter.format, (double)meters.values[meter.value]);
            EXPECT_EQ(pagedriver::find<juce::Label>(*panel, meter.name)->getText(), juce::String(text)) << meter.name;
        }
        // What the first subwoofer played is its peak through its gains: the
        // meters show the output's level, in whole dB on the panel.
        float heardPeak = 0.0f;
        for (float v : capture.recorded(0))
            heardPeak = std::max(heardPeak, std::fabs(v));
        const double heard_dB = 20.0 * std::log10((double)heardPeak + 1e-30);
        const double peak_dB = meters.values[0], compressor_dB = meters.values[2], limiter_dB = meters.values[3];
        EXPECT_GT(heard_dB, -40.0);
        EXPECT_LT(compressor_dB, -1.0);
        EXPECT_NEAR(heard_dB, peak_dB + compressor_dB + limiter_dB, 1.0);
        auto shown = [&](const char* name) {
            return pagedriver::find<juce::Label>(*panel, name)->getText().fromFirstOccurrenceOf(":", false, false)
                .getDoubleValue();
        };
        EXPECT_LT(shown("sub compressor meter"), -1.0);
        EXPECT_NEAR(shown("sub peak meter") + shown("sub compressor meter") + shown("sub limiter meter"), heard_dB,
                    2.0);
        std::printf("subwoofer: heard peak %.2f dB, meters peak %.2f dB, compressor %.2f dB, limiter %.2f dB\n",
                    heard_dB, peak_dB, compressor_dB, limiter_dB);
        const auto image = screens::showAndSave(*panel, "auralization_playing");
        EXPECT_TRUE(image.isValid());

        delegate->stopNoise();
        EXPECT_FALSE(panel->isTimerRunning(NoiseComponent::readoutTimer));
        EXPECT_FALSE(pagedriver::find<juce::Label>(*panel, "sub peak meter")->isVisible());
        EXPECT_FALSE(pagedriver::find<juce::Label>(*panel, "text Tracker 1")->isVisible());
        // Stopped, the meters fall back to their rest.
        for (const Meter& meter : all)
            EXPECT_EQ(pagedriver::find<juce::Label>(*panel, meter.name)->getText(), juce::String(meter.rest))
                << meter.name;
        delegate->removeListener(&listener);
        panel.reset();
        delegate.reset(); // while the device still answers
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }
    sim.stop();
    zeqtest::removeSocketDirectory(socket);
}
