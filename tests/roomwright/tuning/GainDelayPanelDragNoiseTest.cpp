// A strip drag against the simulated device with the link's real pauses,
// while the test signal (one loudspeaker through the device) is switched off
// and on and a remote message changes the noise settings, all of which write
// to the device from the message thread while the drag's writes run on the
// link's thread. Every exchange takes its turn (the thread checker sees no
// race), the device ends with the drag's last values, each output's gains
// arrive in the drag's order, and the routing ends where the test signal's
// state puts it.
#include "GainDelayPanelFixture.h"

#include "common/playrec.h"
#include "device/zeq_sleep.h"
#include "roomwright/controller/CommandIDs.h"
#include "roomwright/controller/DeviceLink.h"
#include "roomwright/remote/ZOKAComponent.h"
#include "support/InlineTaskRunner.h"

#include <juce_osc/juce_osc.h>

using namespace mixerpanels;
using namespace gaindelay;

namespace
{
const std::vector<int> kDragLinked = {0, 1, 3, 4};

class DragBesideNoise : public OnlineGainDelayFixture
{
protected:
    void SetUp() override
    {
        OnlineGainDelayFixture::SetUp();
        if (HasFatalFailure())
            return;
        if (!playrec_initialized)
            ASSERT_EQ(playrec_init(&noiseContext), 0);
        makePanel(kStrips);
        setLinks(delegate, 1, {1, 1, 0, 1, 1, 2, 2, 0});
        for (ProjectState* p : {&delegate.project, &currentProject}) {
            MeasurementSettings& m = p->measurement;
            m.output_device_id = m.hp_output_device_id = Pa_GetDefaultOutputDevice();
            m.input_device_id = Pa_GetDefaultInputDevice();
            m.sfreq_Hz = 48000.0f;
            NoiseSettings& n = p->noise;
            n.mode = 0; // one loudspeaker, routed by the device
            n.type = 1;
            n.tracking = n.rotation = 0;
            for (int seat : {0, 1}) {
                n.auralization_on[seat] = 1;
                std::snprintf(n.auralization_name[seat], kNameSize, "Seat %d", seat + 1);
            }
            p->display.spk_select = 3;
        }
        mezState.fs = 48000.0f;
        delegate.setMixerState(delegate.project.mixer, true);
        panel->refresh();

        // The remote page, ready for messages, its replies going nowhere.
        delegate.ipAddress = "127.0.0.1";
        delegate.sendPort = 9;
        remote = std::make_unique<ZOKAComponent>(&delegate);
        remote->updateFromSettings();
        remote->pageReady = 1;
        takeRequests();
        zeq_usleep_set_scale(1.0); // the link's pauses at their real length
    }

    void TearDown() override
    {
        zeq_usleep_set_scale(0.0);
        remote.reset();
        delegate.stopNoise();
        OnlineGainDelayFixture::TearDown();
    }

    // "Start / Stop" (Space).
    void toggleNoise()
    {
        juce::ApplicationCommandTarget::InvocationInfo info(CommandIDs::startStop);
        delegate.perform(info);
    }

    void remoteSeat(int index)
    {
        juce::OSCMessage message(juce::OSCAddressPattern("/corvastic/index-seat"));
        message.addInt32(index);
        remote->oscMessageReceived(message);
    }

    InlineTaskRunner tasks;
    std::unique_ptr<ZOKAComponent> remote;
};
} // namespace

TEST_F(DragBesideNoise, EveryExchangeTakesItsTurnAndTheDeviceEndsWithTheLastValues)
{
    toggleNoise();
    ASSERT_TRUE(delegate.noiseRunning);

    // The gains each linked channel takes, step by step, as device codes.
    std::map<int, std::vector<bytes>> taken;
    auto note = [&] { noteGains(taken, kDragLinked); };
    const float start = gain(0);
    SliderMouse mouse(gainSlider(0));
    mouse.press(start);
    note();
    int seat = 0;
    for (int k = 1; k <= 40; ++k) {
        mouse.moveTo(start + 0.25 * k);
        note();
        if (k % 10 == 3)
            toggleNoise();
        if (k % 10 == 7)
            remoteSeat(seat ^= 1);
    }
    mouse.release(start + 10.0);
    note();
    ASSERT_NEAR(gain(0), start + 10.0f, 0.05f);

    const MeasurementSettings& m = currentProject.measurement;
    std::map<int, std::vector<bytes>> written = outputGainWrites(takeRequests());
    for (int c : kDragLinked) {
        SCOPED_TRACE("channel " + std::to_string(c));
        const bytes last = gainBytes(gain(c));
        EXPECT_EQ(sim.device().params.get(4, 0, {uint8_t(m.chmap_spk[c])}), last);
        const std::vector<bytes>& sent = written[m.chmap_spk[c]];
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), last);
        EXPECT_TRUE(isSubsequence(sent, taken[c]));
    }
    EXPECT_EQ(currentProject.noise.auralization_select, seat);
    const int routed = delegate.noiseRunning ? m.chmap_spk[currentProject.display.spk_select] + 2 : 0;
    EXPECT_EQ(sim.device().measurement_mode, routed);
    EXPECT_TRUE(dialogs.requests().empty());
}
