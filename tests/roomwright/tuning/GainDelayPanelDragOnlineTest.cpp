// A fast drag of a linked gain against the simulated device with the link's
// real pauses: the steps do not wait for the device, which still ends with
// the drag's last value, and each output's gains arrive in the drag's order.
// A link lost in the middle of a drag is reported while the drag goes on,
// with the strips showing what the device holds; a strip rebuilt in the
// middle of its drag ends the drag.
#include "GainDelayPanelFixture.h"

#include "device/zeq_sleep.h"
#include "roomwright/controller/DeviceLink.h"
#include "roomwright/tuning/EQPaneComponent.h"
#include "support/InlineTaskRunner.h"

#include <algorithm>
#include <chrono>
#include <map>

using namespace mixerpanels;
using namespace gaindelay;

namespace
{
constexpr int kOutputGroup = 4, kOutputGainId = 0;
const std::vector<int> kLinked = {0, 1, 3, 4};
const juce::String kCommError = "An error occurred while communicating with ZEQ.\n";
constexpr int kRetry = 1, kGoOffline = 0;

class GainDelayDrag : public OnlineGainDelayFixture
{
protected:
    void SetUp() override
    {
        OnlineGainDelayFixture::SetUp();
        makePanel(kStrips);
        setLinks(delegate, 1, {1, 1, 0, 1, 1, 2, 2, 0});
        delegate.setMixerState(delegate.project.mixer, true);
        panel->refresh();
        takeRequests();
        zeq_usleep_set_scale(1.0); // the link's pauses at their real length
    }
    void TearDown() override
    {
        zeq_usleep_set_scale(0.0);
        OnlineGainDelayFixture::TearDown();
    }

    // What the device holds as channel c's gain.
    bytes heldGain(int c) const
    {
        const int output = currentProject.measurement.chmap_spk[c];
        return sim.device().params.get(kOutputGroup, kOutputGainId, {uint8_t(output)});
    }

    InlineTaskRunner tasks; // a send behind the progress window joins its thread
};
} // namespace

TEST_F(GainDelayDrag, TheDeviceEndsWithTheLastValueAndEachOutputKeepsTheOrder)
{
    // Up by 6 dB, then back down by 4 dB, in quarter steps.
    const float start = gain(0);
    std::vector<double> path;
    for (int k = 0; k <= 24; ++k)
        path.push_back(start + 0.25 * k);
    for (int k = 23; k >= 8; --k)
        path.push_back(start + 0.25 * k);

    // The gains each linked channel takes, step by step, as device codes.
    std::map<int, std::vector<bytes>> taken;
    auto note = [&] { noteGains(taken, kLinked); };
    SliderMouse mouse(gainSlider(0));
    mouse.press(path.front());
    note();
    for (size_t i = 1; i < path.size(); ++i) {
        mouse.moveTo(path[i]);
        note();
    }
    mouse.release(path.back());
    note();
    ASSERT_NEAR(gain(0), start + 2.0f, 0.05f);

    const MeasurementSettings& measurement = currentProject.measurement;
    std::map<int, std::vector<bytes>> written = outputGainWrites(takeRequests()); // by output

    for (int c : kLinked) {
        const int output = measurement.chmap_spk[c];
        const bytes last = gainBytes(gain(c));
        SCOPED_TRACE("channel " + std::to_string(c));
        EXPECT_EQ(heldGain(c), last);
        const std::vector<bytes>& sent = written[output];
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), last);
        EXPECT_TRUE(isSubsequence(sent, taken[c]));
        // The steps did not wait for the link: while it paused, newer values
        // overtook older ones, so the device got fewer than the drag made
        // (the first value taken is the one the device held before).
        EXPECT_LT(sent.size(), taken[c].size() - 1);
    }
    EXPECT_EQ(sentMixer.gain_trim[0], currentMixer.gain_trim[0]);
}

TEST_F(GainDelayDrag, ARevertAfterTheDragComesAfterItsWrites)
{
    const float start = gain(0);
    SliderMouse mouse(gainSlider(0));
    mouse.press(start);
    for (int k = 1; k <= 12; ++k)
        mouse.moveTo(start + 0.5 * k);
    mouse.release(start + 6.0);
    // A send of its own, behind the progress window, right after the drag.
    MixerState m = delegate.project.mixer;
    m.gain_trim[0] = start;
    delegate.project.mixer = m;
    currentMixer = m;
    delegate.sendToZEQ(true);

    const int output = currentProject.measurement.chmap_spk[0];
    EXPECT_EQ(heldGain(0), gainBytes(start));
    const std::vector<bytes> toOutput = outputGainWrites(takeRequests())[output];
    ASSERT_FALSE(toOutput.empty());
    EXPECT_EQ(toOutput.back(), gainBytes(start));
}

TEST_F(GainDelayDrag, ALinkLostInADragIsReportedAtOnceWithWhatTheDeviceHolds)
{
    // The strips inside the mixer pane, which shows what the controller announces.
    EQPaneComponent pane(&delegate);
    GainDelayPanel& shown = child<GainDelayPanel>(pane, "Gain Delay");
    SliderWithEndPoints& slider = child<SliderWithEndPoints>(shown, "gain slider", 0);

    struct Case
    {
        const char* what;
        bool cut;   // the cable goes; else the device stops answering
        int answer;
    };
    for (const Case& k : {Case {"cut, go offline", true, kGoOffline}, Case {"cut, retry", true, kRetry},
                          Case {"silent, go offline", false, kGoOffline}}) {
        SCOPED_TRACE(k.what);
        if (connectedDevice == nullptr) {
            ASSERT_TRUE(sim.start(socket)) << sim.error();
            ASSERT_EQ(zeq_open(&deviceRecord, 115200), 0);
            attachConnectedDevice();
        }
        const float start = gain(0);
        SliderMouse mouse(slider);
        mouse.press(start);
        for (int k2 = 1; k2 <= 4; ++k2)
            mouse.moveTo(start + 0.5 * k2);
        connectedDevice->waitForWrites();
        const bytes held = heldGain(0);
        ASSERT_EQ(held, gainBytes(start + 2.0f));

        // The link goes; the next step's write fails, and the user holds still.
        takeRequests();
        if (k.cut)
            sim.stop();
        else
            sim.inject(zeqtest::ZeqSimFault::drop_reply, 100);
        mouse.moveTo(start + 3.0);
        bool reported = false;
        bytes showing, applied;
        dialogs.expectAlert(kCommError, k.answer, [&](const ScriptedDialogs::Request&) {
            reported = true;
            // Reported once the failed write gave up: nothing else went to the
            // silent device first (the calibration mode's switch-off would
            // only have waited for another time-out).
            const std::vector<bytes> since = takeRequests();
            if (!k.cut) {
                EXPECT_EQ(since.size(), 4u); // the write's four attempts
                for (const bytes& r : since)
                    EXPECT_EQ(r, since.front());
            }
            showing = gainBytes((float)slider.getValue());
            applied = gainBytes(currentMixer.gain_trim[0]);
            if (k.answer == kRetry)
                ASSERT_TRUE(sim.start(socket)) << sim.error();
        });
        // No release, no step: the report comes by itself (the bound only
        // keeps a broken build from waiting for ever).
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!reported && std::chrono::steady_clock::now() < giveUp)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        ASSERT_TRUE(reported) << "no report while the drag went on";
        EXPECT_EQ(showing, held);
        EXPECT_EQ(applied, held);

        mouse.release(start + 3.0);
        EXPECT_EQ(gainBytes(gain(0)), held);
        EXPECT_EQ(gainBytes(currentMixer.gain_trim[0]), held);
        EXPECT_EQ(gainBytes((float)slider.getValue()), held);
        EXPECT_EQ(connectedDevice != nullptr, k.answer == kRetry);
        if (connectedDevice != nullptr) {
            connectedDevice->waitForWrites();
            for (int c : kLinked)
                EXPECT_EQ(heldGain(c), gainBytes(gain(c))) << "channel " << c;
        }
        EXPECT_EQ(dialogs.pending(), 0);
    }
}

TEST_F(GainDelayDrag, AStripRebuiltInTheMiddleOfADragEndsItsDragAndChangesNothing)
{
    // A short drag of a delay: two steps, as a click makes.
    SliderMouse mouse(delaySlider(0));
    mouse.press(delay(0) + 20.0);
    mouse.moveTo(delay(0) + 20.0);
    const float dragged = delay(0);
    connectedDevice->waitForWrites();
    const int output = currentProject.measurement.chmap_spk[0];
    const bytes held = sim.device().params.get(kOutputGroup, 1, {uint8_t(output)});

    // The strips are built again (a new loudspeaker layout): the dragged one
    // goes, and its gesture with it, unfinished: the mixer and the device keep
    // what the drag's last step gave them.
    panel->rebuildChannels();
    connectedDevice->waitForWrites();
    EXPECT_EQ(delay(0), dragged);
    EXPECT_EQ(currentMixer.delay_trim[0], dragged);
    EXPECT_EQ(sim.device().params.get(kOutputGroup, 1, {uint8_t(output)}), held);

    // The drag is over: a change after it waits for the link again, and its
    // failure is reported before the change returns.
    sim.inject(zeqtest::ZeqSimFault::drop_reply, 4);
    dialogs.expectAlert(kCommError, kGoOffline);
    MixerState mixer = delegate.project.mixer;
    mixer.polarity[2] = 1;
    delegate.setMixerState(mixer, true);
    EXPECT_EQ(dialogs.pending(), 0);
    EXPECT_EQ(connectedDevice, nullptr);
}
