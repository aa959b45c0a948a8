// The demo page playing on the harness's JACK server, offline through the
// headphone path with the reference signal: the automatic advance heard at a
// capturing client the page chose as its output device, device changes
// refused while playing, and the view update after the controller's
// Start/Stop command stopping a signal the page does not play.
#include "DemoFixture.h"

#include "common/playrec.h"
#include "jack_port_io.h"
#include "roomwright/controller/CommandIDs.h"
#include "support/RecordingListener.h"

#include <jack/jack.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr int kSongSeconds = 3;

// A JACK client with two input ports that records what reaches its first one;
// the sound-card listing shows it as an output device named after it.
class OutputRecorder
{
public:
    static constexpr const char* kName = "zeq-demo-capture";
    static constexpr size_t kCapacity = 30 * 48000;

    OutputRecorder()
        : samples(kCapacity, 0.0f)
    {
        jack_status_t status {};
        client = jack_client_open(kName, JackNoStartServer, &status);
        if (client == nullptr)
            return;
        for (const char* port : {"in_1", "in_2"})
            ports.push_back(jack_port_register(client, port, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
        jack_set_process_callback(client, &OutputRecorder::process, this);
        if (jack_activate(client) != 0) {
            jack_client_close(client);
            client = nullptr;
        }
    }

    ~OutputRecorder()
    {
        if (client != nullptr) {
            jack_deactivate(client);
            jack_client_close(client);
        }
    }

    bool ok() const { return client != nullptr; }
    // The frames recorded so far, in order.
    std::vector<float> take() const { return {samples.begin(), samples.begin() + (long)written.load()}; }
    size_t heard() const { return written.load(); }

private:
    static int process(jack_nframes_t frames, void* self)
    {
        auto* r = static_cast<OutputRecorder*>(self);
        const size_t at = r->written.load(std::memory_order_relaxed);
        const size_t n = std::min<size_t>(frames, kCapacity - at);
        zeqtest::readPortSamples(r->ports[0], (unsigned)n, r->samples.data() + at);
        r->written.store(at + n, std::memory_order_release);
        return 0;
    }

    jack_client_t* client = nullptr;
    std::vector<jack_port_t*> ports;
    std::vector<float> samples;
    std::atomic<size_t> written {0};
};

// RMS of each 10 ms block.
std::vector<double> envelope(const std::vector<float>& x, int rate)
{
    const size_t block = (size_t)rate / 100;
    std::vector<double> out;
    for (size_t b = 0; b + block <= x.size(); b += block) {
        double sum = 0.0;
        for (size_t i = b; i < b + block; ++i)
            sum += (double)x[i] * x[i];
        out.push_back(std::sqrt(sum / (double)block));
    }
    return out;
}

class DemoPlay : public DemoFixture
{
protected:
    void SetUp() override
    {
        DemoFixture::SetUp();
        if (HasFatalFailure())
            return;
        if (!playrec_initialized)
            ASSERT_EQ(playrec_init(&noiseContext), 0);
        ASSERT_TRUE(recorder.ok()) << "no JACK server";
        // The headphone path without a measurement plays the reference signal,
        // the file itself.
        NoiseSettings& noise = delegate.project.noise;
        noise.mode = 1;
        noise.reference = 1;
        noise.reference_gain_dB = 0.0f;
        noise.hp_eq = 0;
        noise.tracking = noise.rotation = 0;
        delegate.setNoiseSettings(noise);
        delegate.addListener(&listener);
        chooseRecorderAsOutput();
    }

    void TearDown() override
    {
        delegate.removeListener(&listener);
        DemoFixture::TearDown();
    }

    // The recorder, once the server lists it, chosen in the page's output box.
    void chooseRecorderAsOutput()
    {
        DeviceNameLists& names = delegate.project.device_names;
        int index = -1;
        for (int attempt = 0; attempt < 20 && index < 0; ++attempt) {
            if (attempt > 0)
                juce::Thread::sleep(250);
            delegate.getAudioDeviceNames(names);
            for (int i = 0; i < names.output_count; ++i)
                if (juce::String(names.output_names[i]) == OutputRecorder::kName)
                    index = i;
        }
        ASSERT_GE(index, 0) << "the recorder is not among the sound cards";
        page->updateView();
        EXPECT_EQ(label("output label").getText(), "Headphones Output / Input");
        pagedriver::choose(dialogs, box("output box"), index + 1);
        ASSERT_EQ(currentProject.measurement.hp_output_device_index, index);
    }

    OutputRecorder recorder;
    RecordingListener listener;
};
} // namespace

TEST_F(DemoPlay, LastSecondOfTheLastSongStartsTheFirstWithAFadeIn)
{
    for (const char* name : {"S1 One.wav", "S2 Two.wav", "S3 Three.wav"})
        song(name, kSongSeconds * kRate);
    setSongs();
    pagedriver::click(button("song 3"));
    pagedriver::click(button("Start/Stop"));
    ASSERT_TRUE(delegate.noiseRunning);
    EXPECT_TRUE(button("Start/Stop").getToggleState());
    EXPECT_EQ(page->getLoadedSong(), 2);

    // Another device while it plays is refused: the box shows the one in use.
    juce::ComboBox& output = box("output box");
    const int device = currentProject.measurement.hp_output_device_index;
    EXPECT_FALSE(output.isEnabled());
    output.setSelectedId(device == 0 ? 2 : 1, juce::sendNotificationSync); // as a choice arrives
    EXPECT_EQ(output.getSelectedId(), device + 1);
    EXPECT_EQ(currentProject.measurement.hp_output_device_index, device);

    // The page's timer moves on near the end of song 3.
    for (int k = 0; k < 400 && page->getCurrentSong() != 0; ++k)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    ASSERT_EQ(page->getCurrentSong(), 0);
    EXPECT_EQ(page->getLoadedSong(), 0);
    EXPECT_TRUE(delegate.noiseRunning);
    EXPECT_TRUE(button("song 1").getToggleState());
    EXPECT_FALSE(button("song 3").getToggleState());
    EXPECT_TRUE(button("Start/Stop").getToggleState());
    EXPECT_EQ(playbackLength.load(), kSongSeconds * kRate);
    // Song 1 fades in, well before its own last second: 1.5 s of it heard,
    // however much slower than real time a loaded server runs.
    const size_t advanced = recorder.heard();
    for (int k = 0; k < 600 && recorder.heard() < advanced + kRate * 3 / 2; ++k)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(page->getCurrentSong(), 0);
    pagedriver::click(button("Start/Stop"));
    EXPECT_FALSE(delegate.noiseRunning);

    // What the recorder heard: song 3 loud, a ramp down of about a second
    // (0.00002 per frame), silence while the stream is stopped, a ramp up.
    const std::vector<double> rms = envelope(recorder.take(), kRate);
    double full = 0.0;
    for (double v : rms)
        full = std::max(full, v);
    ASSERT_GT(full, 0.1);
    auto find = [&](size_t from, auto test) {
        while (from < rms.size() && !test(rms[from]))
            ++from;
        return from;
    };
    const auto loud = [&](double v) { return v > 0.9 * full; };
    const auto silent = [&](double v) { return v < 0.01 * full; };
    const size_t songThree = find(0, loud);
    const size_t gapStart = find(songThree, silent);
    const size_t gapEnd = find(gapStart, [&](double v) { return !silent(v); });
    const size_t songOne = find(gapEnd, loud);
    ASSERT_LT(songOne, rms.size());
    size_t lastLoud = gapStart;
    while (lastLoud > songThree && !loud(rms[lastLoud]))
        --lastLoud;
    // Blocks of 10 ms: a linear ramp over 50000 frames spends about 0.93 s
    // between 90 % and 1 %.
    EXPECT_GE(gapStart - lastLoud, 70u);
    EXPECT_LE(gapStart - lastLoud, 120u);
    EXPECT_GE(gapEnd - gapStart, 30u); // at least the fade-out's 400 ms tail, less a block
    // A ramp, not a step; cycles the recorder misses on a loaded server
    // shorten what it hears of it.
    EXPECT_GE(songOne - gapEnd, 40u);
    EXPECT_LE(songOne - gapEnd, 120u);
    EXPECT_TRUE(dialogs.pending() == 0);
}

TEST_F(DemoPlay, StartStopCommandOutsideTheDemoPageLeavesTheSignalPlaying)
{
    // No main tab is the demo page (it is never shown): the command starts
    // and stops the signal as it is, and the page's view update stays out.
    NoiseSettings& noise = delegate.project.noise;
    noise.type = 0; // pink noise
    delegate.setNoiseSettings(noise);
    delegate.startNoiseFadeIn();
    delegate.perform(juce::ApplicationCommandTarget::InvocationInfo(CommandIDs::startStop));

    EXPECT_EQ(listener.changes, std::vector<int>({MEZDelegate::ChangeNoiseStarted}));
    EXPECT_TRUE(delegate.noiseRunning);
    EXPECT_EQ(delegate.project.noise.type, 0);
    EXPECT_EQ(currentProject.noise.type, 0);
    EXPECT_FALSE(button("Start/Stop").getToggleState());
    // Heard: the noise goes on after the command.
    const size_t heard = recorder.take().size();
    for (int k = 0; k < 400 && recorder.take().size() < heard + kRate; ++k)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    const std::vector<float> after = recorder.take();
    ASSERT_GE(after.size(), heard + kRate);
    double sum = 0.0;
    for (size_t i = heard; i < after.size(); ++i)
        sum += (double)after[i] * after[i];
    EXPECT_GT(std::sqrt(sum / (double)(after.size() - heard)), 1e-3);

    listener.changes.clear();
    delegate.perform(juce::ApplicationCommandTarget::InvocationInfo(CommandIDs::startStop));
    EXPECT_EQ(listener.changes, std::vector<int>({MEZDelegate::ChangeNoiseStopped}));
    EXPECT_FALSE(delegate.noiseRunning);
    EXPECT_EQ(currentProject.noise.type, 0);
    EXPECT_TRUE(dialogs.requests().size() == 1u); // the output box's menu only
}
