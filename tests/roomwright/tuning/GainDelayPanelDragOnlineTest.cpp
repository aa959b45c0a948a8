// A fast drag of a linked gain against the simulated device with the link's
// real pauses: the steps do not wait for the device, which still ends with
// the drag's last value, and each output's gains arrive in the drag's order.
#include "GainDelayPanelFixture.h"

#include "device/zeq_sleep.h"
#include "support/InlineTaskRunner.h"

#include <algorithm>
#include <map>

using namespace mixerpanels;
using namespace gaindelay;

namespace
{
const bytes kOutputGain = {0x44, 0}; // group 4 written, id 0: output, then the code
constexpr int kOutputGroup = 4, kOutputGainId = 0;
const std::vector<int> kLinked = {0, 1, 3, 4};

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

    InlineTaskRunner tasks; // a send behind the progress window joins its thread
};

// True when `part` is `whole` with some elements left out, in order.
bool isSubsequence(const std::vector<bytes>& part, const std::vector<bytes>& whole)
{
    size_t k = 0;
    for (const bytes& b : part) {
        while (k < whole.size() && whole[k] != b)
            ++k;
        if (k == whole.size())
            return false;
    }
    return true;
}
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
    auto note = [&] {
        for (int c : kLinked) {
            std::vector<bytes>& t = taken[c];
            const bytes code = gainBytes(gain(c));
            if (t.empty() || t.back() != code)
                t.push_back(code);
        }
    };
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
    std::map<int, std::vector<bytes>> written; // by output
    for (const bytes& r : takeRequests())
        if (r.size() >= 5 && std::equal(kOutputGain.begin(), kOutputGain.end(), r.begin()))
            written[r[2]].push_back(bytes(r.begin() + 3, r.end()));

    for (int c : kLinked) {
        const int output = measurement.chmap_spk[c];
        const bytes last = gainBytes(gain(c));
        SCOPED_TRACE("channel " + std::to_string(c));
        EXPECT_EQ(sim.device().params.get(kOutputGroup, kOutputGainId, {uint8_t(output)}), last);
        const std::vector<bytes>& sent = written[output];
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), last);
        EXPECT_TRUE(isSubsequence(sent, taken[c]));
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
    EXPECT_EQ(sim.device().params.get(kOutputGroup, kOutputGainId, {uint8_t(output)}), gainBytes(start));
    std::vector<bytes> toOutput;
    for (const bytes& r : takeRequests())
        if (r.size() >= 5 && std::equal(kOutputGain.begin(), kOutputGain.end(), r.begin()) && r[2] == output)
            toOutput.push_back(bytes(r.begin() + 3, r.end()));
    ASSERT_FALSE(toOutput.empty());
    EXPECT_EQ(toOutput.back(), gainBytes(start));
}
