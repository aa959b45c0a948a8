// The gain and delay panel against the simulated device: what one gain step
// on a linked channel sends, as the simulator's request log shows.
#include "GainDelayPanelFixture.h"

using namespace mixerpanels;
using namespace gaindelay;

namespace
{
// Output gain: group 4 written (0x44), id 0, then the output and the gain code.
const bytes kOutputGain = {0x44, 0};

bool gainDelayStartsWith(const bytes& b, const bytes& prefix)
{
    return b.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), b.begin());
}

class GainDelayOnline : public OnlineGainDelayFixture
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
    }
};
} // namespace

TEST_F(GainDelayOnline, OneGainStepSendsTheFourLinkedGains)
{
    const float before = gain(0);
    SliderMouse(gainSlider(0)).drag({before + 0.5});
    const float after = gain(0);
    ASSERT_NEAR(after, before + 0.5f, 1e-4);

    std::vector<bytes> gainsSent;
    std::vector<int> outputs;
    for (const bytes& r : takeRequests()) {
        ASSERT_GE(r.size(), 3u);
        outputs.push_back(r[2]);
        if (gainDelayStartsWith(r, kOutputGain))
            gainsSent.push_back(r);
    }
    ASSERT_EQ(gainsSent.size(), 4u);
    std::vector<int> gainOutputs;
    for (const bytes& r : gainsSent) {
        gainOutputs.push_back(r[2]);
        EXPECT_EQ(bytes(r.begin() + 3, r.end()), gainBytes(after));
    }
    const MeasurementSettings& measurement = currentProject.measurement;
    std::vector<int> expected;
    for (int c : {0, 1, 3, 4})
        expected.push_back(measurement.chmap_spk[c]);
    std::sort(gainOutputs.begin(), gainOutputs.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(gainOutputs, expected);
    // Nothing at all for the channels that did not change.
    for (int o : outputs)
        EXPECT_NE(std::find(expected.begin(), expected.end(), o), expected.end()) << "output " << o;
}

TEST_F(GainDelayOnline, OfflineTheSameStepSendsNothing)
{
    const std::shared_ptr<DeviceLink> online = std::move(connectedDevice);
    connectedDevice = nullptr;
    SliderMouse(gainSlider(0)).drag({gain(0) + 0.5});
    EXPECT_NEAR(currentMixer.gain_trim[1], delegate.project.mixer.gain_trim[1], 0.0f);
    EXPECT_TRUE(takeRequests().empty());
    connectedDevice = online;
}
