// Stereo playback heard through the auralization renderer ("Binauralize
// Playback") on the harness's JACK server, online against the simulated
// device: the headphone ports read by a capture client of the test's own,
// the head turned by the panel's sliders (before the start and while
// playing), by the simulated MIDI tracker and by the serial tracker on a
// pseudo-terminal, and the exported file read back by a second reader. Each
// is held against a renderer of the test's own, run offline on the same file
// with the same orientation. The headphone simulation turned by the sliders
// too.
//
// One loudspeaker at 30 degrees, measured at one position: both ears hear
// its one response, so the levels of the two ears differ by the head alone.
#include "roomwright/controller/transfer_support.h"

#include "SimulatedMidiTracker.h"
#include "jack_capture.h"
#include "jack_loopback.h"
#include "simulated_imu.h"

#include "common/playrec.h"
#include "common/wav_io.h"
#include "render/head_tracker.h"
#include "render/ov_hrtf.h"
#include "roomwright/audio/AudioState.h"
#include "roomwright/testing/AudioComponent.h"
#include "roomwright/testing/NoiseComponent.h"
#include "support/PageDriver.h"
#include "support/PythonOracle.h"
#include "support/SyntheticMeasurement.h"
#include "ui/CORVASTICLookAndFeel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
using pagedriver::click;

constexpr int kBinauralRate = 48000;
constexpr int kBlock = 2048;              // the renderer's block
constexpr int kBinauralFileFrames = 4 * kBinauralRate;    // the file played, in a loop
constexpr float kSourceAzimuth = 30.0f;   // degrees, positive to the left
constexpr float kGain_dB = -6.0f;         // the Testing page's signal gain
constexpr size_t kSettleFrames = kBinauralRate / 2;       // heard after a change, before listening
constexpr size_t kListenFrames = 3 * kBinauralRate / 2;   // what a level is measured over
constexpr int kWaitMs = 20000;
constexpr double kNotSilent_dB = -60.0;
const float kPi = 3.14159265f;

// The level of each ear in dB (mean square relative to full scale).
struct Ears
{
    double left, right;
    double difference() const { return left - right; } // the interaural level difference
};

double levelDb(const std::vector<float>& x, size_t from = 0)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += (double)x[i] * x[i];
    return 10.0 * std::log10(sum / (double)std::max<size_t>(1, x.size() - from) + 1e-30);
}

// White noise, different in each channel, from a fixed seed.
std::vector<float> noiseFile()
{
    std::vector<float> x(2 * (size_t)kBinauralFileFrames);
    uint32_t state = 12345u;
    for (float& v : x) {
        state = state * 1664525u + 1013904223u;
        v = 0.2f * ((float)(state >> 8) / 8388608.0f - 1.0f);
    }
    return x;
}

class BinauralPlayback : public transfertest::ControllerTest
{
protected:
    void SetUp() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
        ControllerTest::SetUp();
        if (HasFatalFailure())
            return;
        if (!playrec_initialized)
            ASSERT_EQ(playrec_init(&noiseContext), 0);
        goOnline();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(bay.ok()) << bay.error();
        ASSERT_TRUE(capture.ok());

        SyntheticRoom room;
        room.speakers = 1;
        room.positions = 1;
        synthetic::makeMeasurement(*delegate, room);
        MeasurementSettings& m = currentProject.measurement;
        m.output_device_id = m.hp_output_device_id = Pa_GetDefaultOutputDevice();
        m.input_device_id = Pa_GetDefaultInputDevice();
        NoiseSettings& n = currentProject.noise;
        n.mode = 2;
        n.save_binaural = 1;
        n.type = 13;
        n.tracking = n.rotation = 0;
        n.auralization_select = 0;
        n.spk_azi[0][0] = kSourceAzimuth;
        n.spk_ele[0][0] = 0.0f;
        n.mic_L[0] = n.mic_R[0] = 0;
        n.binaural_sub_on = 0;
        MixerState& x = currentMixer;
        x.spk_L = x.spk_R = 1; // both channels feed the one loudspeaker
        x.spk_gain[0] = 0.0f;
        x.gain_dB = kGain_dB;
        x.apply_bm = 0;
        delegate->project = currentProject;
        delegate->setMixerState(delegate->project.mixer, false);
        delegate->setNoiseSettings(delegate->project.noise);

        file = noiseFile();
        input = juce::File::createTempFile(".wav");
        wav_info info {};
        info.channels = 2;
        info.sample_rate = (float)kBinauralRate;
        info.sample_type = WAV_FLOAT;
        wav_file* w = wav_open(input.getFullPathName().toRawUTF8(), WAV_WRITE, &info);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(wav_write_frames(w, file.data(), kBinauralFileFrames), kBinauralFileFrames);
        ASSERT_EQ(wav_close(w), 0);
        ASSERT_TRUE(delegate->wavLoad(input));

        page = std::make_unique<AudioComponent>(delegate.get(), tracker);
        panel = delegate->noiseComponent;
        ASSERT_NE(panel, nullptr);
    }

    void TearDown() override
    {
        if (delegate != nullptr)
            delegate->stopNoise();
        page.reset();
        playbackLength = 0;
        std::free(withdrawBuffer(wavBuffer, wavReading));
        input.deleteFile();
        ControllerTest::TearDown();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

    template <typename T = juce::Component>
    T& child(juce::Component& root, const char* name, int nth = 0)
    {
        auto* c = pagedriver::find<T>(root, name, nth);
        if (c == nullptr)
            throw std::runtime_error(std::string("no child ") + name);
        return *c;
    }

    juce::Slider& yawSlider() { return child<juce::Slider>(*panel, "volume slider", 0); }

    // Start/Stop on the page, from silence to full level, the stream's
    // outputs patched into the capture.
    bool start()
    {
        delegate->startNoiseFadeIn();
        click(child<juce::Button>(*page, "Start/Stop"));
        if (!delegate->noiseRunning)
            return false;
        for (int k = 0; k < kWaitMs / 10 && noiseFade.gain.load() < 1.0f; ++k)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        const auto outs = bay.ports("^" + zeqtest::kPortAudioClient + ":", true);
        if (outs.size() < 2)
            return false;
        for (int i = 0; i < 2; ++i)
            if (!bay.connect(outs[(size_t)i], capture.portName(i)))
                return false;
        return noiseFade.gain.load() >= 1.0f;
    }

    // The two headphone ports, once what was changed has been heard.
    Ears listen()
    {
        capture.arm();
        EXPECT_TRUE(capture.waitFor(kSettleFrames, kWaitMs));
        capture.disarm();
        capture.arm();
        EXPECT_TRUE(capture.waitFor(kListenFrames, kWaitMs));
        capture.disarm();
        // A stream the server let go of is heard as silence: said as such.
        EXPECT_FALSE(playrec_lost(&noiseContext)) << "the stream stopped while it was heard: the JACK server dropped it";
        return {levelDb(capture.recorded(0)), levelDb(capture.recorded(1))};
    }

    // The renderer run offline on blocks of the file from its start, its
    // source at azimuth (the head's turn included): from the controller's
    // configuration and the measured response the controller renders with.
    Ears offline(float azimuth, int blocks = kBinauralFileFrames / kBlock, int skip = 2)
    {
        OvHrtfConfig config = auralizationRendererConfig;
        const float* curves[MEZDelegate::kMaxTimeDomainCurves] {};
        const char* names[MEZDelegate::kMaxTimeDomainCurves] {};
        int count = 0, points = 0;
        float range = 0.0f;
        delegate->getTimeDomainCurves(curves, count, points, names, 4, range);
        EXPECT_GE(count, 1);
        if (count < 1)
            return {0.0, 0.0};
        config.response_length = std::min(points, kAuralizationFilterLength);
        config.response_left[0] = config.response_right[0] = curves[0];
        config.azimuth[0] = azimuth;
        OvHrtf renderer {};
        OvHrtfState state {};
        EXPECT_EQ(ov_hrtf_create(&renderer, &state, &config), 0);
        const float g = std::pow(10.0f, kGain_dB / 20.0f);
        std::vector<float> source(kBlock), ears[4], left, right;
        for (auto& e : ears)
            e.resize(kBlock);
        for (int b = 0; b < blocks; ++b) {
            for (int k = 0; k < kBlock; ++k) {
                const size_t frame = ((size_t)b * kBlock + (size_t)k) % (size_t)kBinauralFileFrames;
                source[(size_t)k] = g * file[2 * frame] + g * file[2 * frame + 1];
            }
            for (auto& e : ears)
                std::fill(e.begin(), e.end(), 0.0f);
            float* inputs[1] = {source.data()};
            float* outputs[4] = {ears[0].data(), ears[1].data(), ears[2].data(), ears[3].data()};
            ov_hrtf_process(&renderer, &state, inputs, outputs);
            if (b >= skip) {
                left.insert(left.end(), ears[0].begin(), ears[0].end());
                right.insert(right.end(), ears[1].begin(), ears[1].end());
            }
        }
        ov_hrtf_destroy(&renderer, &state);
        return {levelDb(left), levelDb(right)};
    }

    // The serial tracker's orientation as the readout shows it, once the
    // condition holds.
    MEZDelegate::HeadTrackerOrientation trackerUntil(const std::function<bool(float yaw)>& done)
    {
        MEZDelegate::HeadTrackerOrientation o {};
        for (int k = 0; k < kWaitMs / 10; ++k) {
            delegate->getHeadTrackerOrientation(o);
            if (done(o.yaw))
                break;
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        }
        return o;
    }

    // Heard against offline, for a head turned by turn degrees (the sources
    // move left by as much); also returns what was heard.
    Ears expectHeardAsOffline(float turn, const char* what)
    {
        SCOPED_TRACE(what);
        const Ears heard = listen();
        const Ears want = offline(kSourceAzimuth + turn);
        EXPECT_GT(heard.left, kNotSilent_dB);
        EXPECT_GT(heard.right, kNotSilent_dB);
        EXPECT_NEAR(heard.difference(), want.difference(), 1.0) << "turned by " << turn;
        std::printf("%s: source at %.1f deg, interaural level difference heard %.2f dB, offline %.2f dB\n", what,
                    (double)(kSourceAzimuth + turn), heard.difference(), want.difference());
        return heard;
    }

    CORVASTICLookAndFeel lookAndFeel;
    SimulatedMidiTracker tracker;
    zeqtest::JackLoopback bay;
    zeqtest::JackCapture capture {"zeq-binaural-capture", 2, kBinauralRate * 4};
    std::vector<float> file;
    juce::File input;
    std::unique_ptr<AudioComponent> page;
    NoiseComponent* panel = nullptr;
};
} // namespace

TEST_F(BinauralPlayback, HeadphonePortsCarryTheRenderOfThePlayingFile)
{
    ASSERT_TRUE(start()) << dialogs.last().message;
    EXPECT_TRUE(binauralRendererReady.load());
    const Ears heard = listen();
    const Ears want = offline(kSourceAzimuth);
    // Not silent, and each ear at the offline renderer's level.
    EXPECT_GT(heard.left, kNotSilent_dB);
    EXPECT_GT(heard.right, kNotSilent_dB);
    EXPECT_NEAR(heard.left, want.left, 1.0);
    EXPECT_NEAR(heard.right, want.right, 1.0);
    // A source on the left is louder on the left.
    EXPECT_GT(heard.difference(), 1.0);
    std::printf("headphones: left %.2f dB (offline %.2f), right %.2f dB (offline %.2f)\n", heard.left, want.left,
                heard.right, want.right);
}

TEST_F(BinauralPlayback, SlidersTurnTheHeadFromTheStartAndWhilePlaying)
{
    // "Rotation" with the yaw set before the start: heard from the start.
    click(child<juce::Button>(*panel, "rotation toggle button"));
    ASSERT_EQ(currentProject.noise.rotation, 1);
    yawSlider().setValue(90.0, juce::sendNotificationSync);
    ASSERT_EQ(delegate->headYaw.load(), 90.0f);
    ASSERT_TRUE(start()) << dialogs.last().message;
    const Ears quarter = expectHeardAsOffline(90.0f, "sliders, yaw 90 before the start");

    // Moved while playing.
    yawSlider().setValue(0.0, juce::sendNotificationSync);
    const Ears ahead = expectHeardAsOffline(0.0f, "sliders, moved to yaw 0 while playing");
    yawSlider().setValue(-90.0, juce::sendNotificationSync);
    expectHeardAsOffline(-90.0f, "sliders, moved to yaw -90 while playing");

    // A quarter turn changes the difference clearly, by what offline says.
    const double offlineChange = offline(kSourceAzimuth + 90.0f).difference() - offline(kSourceAzimuth).difference();
    EXPECT_GT(std::fabs(offlineChange), 3.0);
    EXPECT_NEAR(quarter.difference() - ahead.difference(), offlineChange, 1.0);

    // "Rotation" off: the sources stay where the loudspeaker stands.
    yawSlider().setValue(90.0, juce::sendNotificationSync);
    click(child<juce::Button>(*panel, "rotation toggle button"));
    ASSERT_EQ(currentProject.noise.rotation, 0);
    expectHeardAsOffline(0.0f, "rotation off, yaw 90 on the slider");
}

// The headphone simulation: the room filters render the loudspeaker for
// both ears, then the tracker's two-source renderer turns the front source
// with the head. Offline, the ears heard straight ahead go through a
// renderer of the test's own set up as that one is, turned a quarter.
TEST_F(BinauralPlayback, HeadphoneSimulationTurnsWithTheSlidersFromTheStart)
{
    for (NoiseSettings* n : {&delegate->project.noise, &currentProject.noise}) {
        n->mode = 1;
        n->save_binaural = 0;
        n->reference = 0;
    }
    delegate->setNoiseSettings(delegate->project.noise);
    page->refresh();
    click(child<juce::Button>(*panel, "rotation toggle button"));
    ASSERT_EQ(currentProject.noise.rotation, 1);
    yawSlider().setValue(90.0, juce::sendNotificationSync);
    ASSERT_TRUE(start()) << dialogs.last().message;
    const Ears quarter = listen();
    yawSlider().setValue(0.0, juce::sendNotificationSync);
    const Ears ahead = listen();
    const std::vector<float> left = capture.recorded(0), right = capture.recorded(1);

    OvHrtfConfig config;
    ov_hrtf_default_config(&config);
    config.num_sources = 2;
    config.sample_rate = (float)kBinauralRate;
    config.block_size = kBlock;
    config.azimuth[1] = 180.0f;
    config.head_width = 140.0f * currentProject.noise.tracking_tuning[0];
    config.ear_distance = 240.0f * currentProject.noise.tracking_tuning[0];
    if (currentProject.noise.hrtf_eq == 0)
        config.flags |= OV_HRTF_NO_COLOURATION;
    OvHrtf renderer {};
    OvHrtfState state {};
    ASSERT_EQ(ov_hrtf_create(&renderer, &state, &config), 0);
    const float azimuth[2] = {90.0f, 180.0f}, elevation[2] = {0.0f, 0.0f};
    ov_hrtf_update_sources(&config, azimuth, elevation, &renderer);
    std::vector<float> behindLeft(kBlock, 0.0f), behindRight(kBlock, 0.0f), outL(kBlock), outR(kBlock), turnedL, turnedR;
    for (size_t at = 0; at + kBlock <= left.size(); at += kBlock) {
        std::vector<float> l(left.begin() + (long)at, left.begin() + (long)at + kBlock);
        std::vector<float> r(right.begin() + (long)at, right.begin() + (long)at + kBlock);
        float* inputs[4] = {l.data(), r.data(), behindLeft.data(), behindRight.data()};
        std::fill(outL.begin(), outL.end(), 0.0f);
        std::fill(outR.begin(), outR.end(), 0.0f);
        float* outputs[2] = {outL.data(), outR.data()};
        ov_hrtf_process_block(&renderer, inputs, outputs);
        if (at >= 2 * (size_t)kBlock) {
            turnedL.insert(turnedL.end(), outL.begin(), outL.end());
            turnedR.insert(turnedR.end(), outR.begin(), outR.end());
        }
    }
    ov_hrtf_destroy(&renderer, &state);
    const double want = levelDb(turnedL) - levelDb(turnedR);
    EXPECT_GT(ahead.left, kNotSilent_dB);
    EXPECT_GT(std::fabs(want - ahead.difference()), 3.0); // a quarter turn is heard clearly
    EXPECT_NEAR(quarter.difference(), want, 1.0);
    std::printf("headphone simulation: interaural level difference ahead %.2f dB, a quarter turn heard %.2f dB, "
                "offline %.2f dB\n",
                ahead.difference(), quarter.difference(), want);
}

TEST_F(BinauralPlayback, MidiTrackerTurnsTheHeadWithHeadTracking)
{
    tracker.plugIn(Midi::TrackerDriver::primaryPortName);
    // The driver's check reports the ports present but closed.
    for (int k = 0; k < kWaitMs / 10 && panel->midiConnectionState != 1; ++k)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    ASSERT_EQ(panel->midiConnectionState, 1);
    click(child<juce::Button>(*panel, "tracking toggle button"));
    ASSERT_EQ(currentProject.noise.tracking, 1);
    // Held still straight ahead, it reports as soon as it is opened.
    tracker.startStreaming(0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(start()) << dialogs.last().message;
    ASSERT_TRUE(tracker.inputListening());
    ASSERT_NE(serialHeadTracker.load(), nullptr);

    struct Row { float reportedYaw; const char* what; } rows[] = {
        {-kPi / 2.0f, "MIDI tracker, a quarter turn"},
        {0.0f, "MIDI tracker, straight ahead"},
    };
    for (const Row& r : rows) {
        tracker.startStreaming(r.reportedYaw, 0.0f, 0.0f);
        // The report reached the tracker module, which the audio thread runs.
        const float wantYaw = r.reportedYaw * 180.0f / kPi; // the module's relative yaw
        const auto o = trackerUntil([&](float yaw) { return std::fabs(yaw - wantYaw) < 0.5f; });
        ASSERT_NEAR(o.yaw, wantYaw, 0.5f);
        // The sources turn against the head's yaw.
        expectHeardAsOffline(-o.yaw, r.what);
    }
    tracker.stopStreaming();
}

TEST_F(BinauralPlayback, SerialTrackerOnAPtyTurnsTheHeadWithHeadTracking)
{
    SimulatedImu imu;
    for (NoiseSettings* n : {&delegate->project.noise, &currentProject.noise}) {
        imu.attach(n->tracker_com_port);
        n->tracking_range_deg[0] = 90.0f; // the turn stops there
    }
    imu.startStreaming(0, 0, 0); // the tracker hears it at its start
    click(child<juce::Button>(*panel, "tracking toggle button"));
    ASSERT_EQ(currentProject.noise.tracking, 1);
    ASSERT_TRUE(start()) << dialogs.last().message;
    ImuTrackerState* serial = serialHeadTracker.load();
    ASSERT_NE(serial, nullptr);
    EXPECT_EQ(serial->external, 0);
    expectHeardAsOffline(0.0f, "serial tracker at rest");

    // The head turns until the tracker's range holds it at 90 degrees.
    imu.startStreaming(0, 0, SimulatedImu::countsForDegPerSec(120.0));
    auto o = trackerUntil([](float yaw) { return std::fabs(yaw) > 89.5f; });
    imu.startStreaming(0, 0, 0);
    ASSERT_GT(std::fabs(o.yaw), 89.5f);
    o = trackerUntil([](float) { return true; });
    expectHeardAsOffline(-o.yaw, "serial tracker, a quarter turn");
    imu.stopStreaming();
}

TEST_F(BinauralPlayback, ExportCarriesTheRenderAtTheOfflineLevels)
{
    page->refresh();
    auto& save = child<juce::Button>(*page, "Save...");
    ASSERT_TRUE(save.isEnabled());
    const juce::File output = juce::File::createTempFile(".wav");
    dialogs.expectFile("Save Auralization data...", output);
    click(save);
    ASSERT_TRUE(output.existsAsFile());
    const auto levels = oracleNumbers(
        runPythonOracle("tests/roomwright/testing/wav_levels.py", output.getFullPathName().toStdString()));
    output.deleteFile();
    ASSERT_EQ(levels.size(), 4u);
    EXPECT_EQ(levels[0], 2);
    // Whole blocks while one more fits before the loop's end.
    const int blocks = (kBinauralFileFrames - 1) / kBlock;
    EXPECT_EQ(levels[1], blocks * kBlock);
    const Ears want = offline(kSourceAzimuth, blocks, 0);
    EXPECT_GT(levels[2], kNotSilent_dB);
    EXPECT_GT(levels[3], kNotSilent_dB);
    EXPECT_NEAR(levels[2], want.left, 0.5);
    EXPECT_NEAR(levels[3], want.right, 0.5);
    std::printf("export: left %.2f dB (offline %.2f), right %.2f dB (offline %.2f)\n", levels[2], want.left,
                levels[3], want.right);
}
