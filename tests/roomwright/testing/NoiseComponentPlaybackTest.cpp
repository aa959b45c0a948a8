// The auralization panel while the test-signal stream plays on the harness's
// JACK server, offline with the headphone simulation: the restart around a
// preset or ear-microphone change, heard through a capture client of the
// test's own, and the readout that runs while playing; once online, stereo
// playback with the meters of the binaural renderer.
#include "roomwright/testing/NoiseComponent.h"

#include "PanelFixture.h"
#include "jack_loopback.h"

#include "common/playrec.h"
#include "device/sim_env.h"
#include "roomwright/controller/AudioState.h"
#include "support/InlineTaskRunner.h"
#include "support/SyntheticMeasurement.h"
#include "zeq_sim.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace
{
constexpr int kRate = 48000;
constexpr int kWindow = 480;          // 10 ms: ten periods of the 1 kHz tone
constexpr int kFadeFrames = 50000;    // 1 / 0.00002
constexpr int kToneType = 11;

// Records one JACK input port into a buffer while armed.
class Capture
{
public:
    Capture()
    {
        client = jack_client_open("noise-panel-capture", JackNoStartServer, nullptr);
        if (client == nullptr)
            return;
        port = jack_port_register(client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        samples.assign((size_t)kRate * 6, 0.0f);
        jack_set_process_callback(client, &Capture::process, this);
        jack_activate(client);
    }
    ~Capture()
    {
        if (client != nullptr)
            jack_client_close(client);
    }
    bool ok() const { return client != nullptr && port != nullptr; }
    std::string portName() const { return jack_port_name(port); }
    void arm() { armed = true; }
    void disarm() { armed = false; }
    std::vector<float> recorded() const { return {samples.begin(), samples.begin() + (long)count.load()}; }

private:
    static int process(jack_nframes_t frames, void* self)
    {
        auto& c = *static_cast<Capture*>(self);
        if (!c.armed)
            return 0;
        const auto* in = static_cast<const float*>(jack_port_get_buffer(c.port, frames));
        const size_t at = c.count.load();
        const size_t n = std::min((size_t)frames, c.samples.size() - at);
        std::copy(in, in + n, c.samples.begin() + (long)at);
        c.count.store(at + n);
        return 0;
    }

    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    std::vector<float> samples;
    std::atomic<size_t> count { 0 };
    std::atomic<bool> armed { false };
};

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
        m.sfreq_Hz = (float)kRate;
        currentProject.measurement = m;
        mezState.fs = (float)kRate;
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
        // The fade-in is done once the gain reached 1.
        for (int k = 0; k < 500 && noiseFade.gain.load() < 1.0f; ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return noiseFade.gain.load() >= 1.0f;
    }

    // Patches the stream's first output into the capture.
    bool patch()
    {
        const auto outs = bay.ports("^" + zeqtest::kPortAudioClient + ":", true);
        return !outs.empty() && bay.connect(outs[0], capture.portName());
    }

    template <typename T = juce::Component>
    T& child(const char* name, int nth = 0)
    {
        return *pagedriver::find<T>(*panel, name, nth);
    }

    zeqtest::JackLoopback bay;
    Capture capture;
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
    capture.arm();
    pagedriver::choose(dialogs, child<juce::ComboBox>("auralization combo box"), 3);
    // Long enough for 250 windows after the restart even on a slow build.
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    capture.disarm();

    // The box shows the user's choice from the start.
    EXPECT_EQ(seen, (std::vector<std::string>{"9 applied 0 shown 3 stopped gain 0",
                                              "8 applied 2 shown 3 playing gain up",
                                              "2 applied 2 shown 3 playing gain up"}));
    EXPECT_TRUE(delegate.noiseRunning);
    EXPECT_EQ(currentProject.noise.auralization_select, 2);
    EXPECT_TRUE(dialogs.requests().size() == 1u);

    // Full level, a fade-out of about 50,000 frames, silence, a fade-in from 0.
    const auto peaks = windowPeaks(capture.recorded());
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
// built from a synthetic measurement and the first subwoofer on.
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
        n.type = kToneType;
        n.freq_Hz = 1000.0f;
        n.tracking = n.rotation = 0;
        delegate->setNoiseSettings(n);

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
        juce::MessageManager::getInstance()->runDispatchLoopUntil(450);

        MEZDelegate::AuralizationMeters meters {};
        delegate->getAuralizationMeters(meters);
        struct Meter
        {
            const char* name;
            const char* format;
            int value;
        };
        for (const Meter& meter : {Meter{"sub peak meter", "Peak: %2.0f dB", 0},
                                   Meter{"sub compressor meter", "Gain: %2.0f dB", 2},
                                   Meter{"sub limiter meter", "Gain: %2.0f dB", 3},
                                   Meter{"sub2 peak meter", "Peak: %2.0f dB", 5},
                                   Meter{"sub2 compressor meter", "Gain: %2.0f dB", 7},
                                   Meter{"sub2 limiter meter", "Gain: %2.0f dB", 8}})
        {
            auto* label = pagedriver::find<juce::Label>(*panel, meter.name);
            ASSERT_NE(label, nullptr);
            EXPECT_TRUE(label->isVisible()) << meter.name;
            char text[64];
            std::snprintf(text, sizeof text, meter.format, (double)meters.values[meter.value]);
            EXPECT_EQ(label->getText(), juce::String(text)) << meter.name;
        }
        const auto image = screens::showAndSave(*panel, "auralization_playing");
        EXPECT_TRUE(image.isValid());

        delegate->stopNoise();
        EXPECT_FALSE(panel->isTimerRunning(NoiseComponent::readoutTimer));
        EXPECT_FALSE(pagedriver::find<juce::Label>(*panel, "sub peak meter")->isVisible());
        EXPECT_FALSE(pagedriver::find<juce::Label>(*panel, "text Tracker 1")->isVisible());
        delegate->removeListener(&listener);
        panel.reset();
        delegate.reset(); // while the device still answers
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }
    sim.stop();
    zeqtest::removeSocketDirectory(socket);
}
