// The Clarity view's band parameters against the simulated device: a drag
// sends the band's one changed value when it ends, in the device's whole
// steps, as the simulator's request log shows.
#include "roomwright/measurement/ClarityComponent.h"

#include "device/sim_env.h"
#include "device/zeq_device.h"
#include "zeq_sim.h"

#include "ThumbDrag.h"
#include "ViewFixture.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
// The clarity tables: group 2, id 19, index base + band; one byte each.
constexpr uint8_t kGroup = 2, kId = 19, kGroupMask = 0x3f;
constexpr int kErBase = 1, kGainBase = 5, kRt60Base = 9;

class ClarityOnline : public ViewTest
{
protected:
    void SetUp() override
    {
        socket = zeqtest::prepareDriverEnvironment();
        ASSERT_FALSE(socket.empty());
        ASSERT_TRUE(sim.start(socket)) << sim.error();
        ASSERT_EQ(zeq_open(&deviceRecord, 115200), 0);
        attachConnectedDevice();
        sentMixer = currentMixer; // the device holds the applied mixer
        sim.clearLog();
    }

    void TearDown() override
    {
        closeConnectedDevice();
        sim.stop();
        zeqtest::removeSocketDirectory(socket);
    }

    std::string socket;
    zeqtest::ZeqSim sim;
};

TEST_F(ClarityOnline, ADragSendsTheBandsValueInWholeSteps)
{
    const int band = 2;
    delegate.project.clarity.band = band;
    currentProject.clarity.band = band;
    ClarityComponent view(&delegate);
    view.update();
    const struct
    {
        const char* name;
        double to;
        int base;
        double unit; // value of one step of the byte
    } drags[] = {
        {"ER legnth", 70.0, kErBase, 5.0},
        {"Reverb gain", -9.0, kGainBase, -0.1},
        {"Reverb time", 1500.0, kRt60Base, 50.0},
    };
    for (const auto& d : drags) {
        SCOPED_TRACE(d.name);
        juce::Slider& s = *pagedriver::find<juce::Slider>(view, d.name);
        sim.clearLog();
        const int applies = sim.device().params.applies;
        ThumbDrag drag(s, s.getValue(), d.to);
        EXPECT_TRUE(sim.requests().empty()) << "sent before the drag ended";
        drag.release();
        const double value = s.getValue();
        const auto requests = sim.requests();
        // The write, then the device's take-over of the preset values.
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(sim.device().params.applies, applies + 1);
        const std::vector<uint8_t>& p = requests[0].payload;
        ASSERT_EQ(p.size(), 4u);
        EXPECT_EQ(p[0] & kGroupMask, kGroup);
        EXPECT_EQ(p[1], kId);
        EXPECT_EQ(p[2], d.base + band);
        // The byte is the value in whole steps, and the device holds it.
        EXPECT_NEAR(p[3] * d.unit, value, 1e-4);
        EXPECT_EQ(sim.device().params.get(kGroup, kId, {uint8_t(d.base + band)}), std::vector<uint8_t> {p[3]});
    }
}
} // namespace
