// The equaliser panel against the simulated device: a frequency drag on a
// linked bell writes every intermediate value to each linked cell, with the
// device's codes, and nothing more at the drag's end; menu choices that change
// cells write them.
#include "EQPanelFixture.h"
#include "roomwright/controller/transfer_support.h"

#include <algorithm>

using namespace eqpanel;
using mixerpanels::SliderMouse;
using mixerpanels::bytes;

namespace
{
// Checks which cell writes the equaliser panel sends when a linked bell is dragged, typed into or
// deleted. The set-up links two cells through group 7, selects one, refreshes the panel and
// empties both logs, so each test sees only its own traffic. Expected requests use these device
// type codes, which differ from the mixer's own kBell.
constexpr int kDeviceBell = 1, kDeviceOff = 0;

class EQPanelOnline : public EQFixture<mixerpanels::OnlinePanelFixture>
{
protected:
    void SetUp() override
    {
        EQFixture::SetUp();
        // A fatal failure in the base set-up only leaves that function, so it has to be checked
        // before going on.
        if (HasFatalFailure())
            return;
        put(0, 2, {kBell, 1000.0f, -4.0f, 2.5f}, 7);
        put(3, 1, {kBell, 1000.0f, -4.0f, 2.5f}, 7);
        select(0, 2);
        panel.setSize(600, 120);
        panel.refresh();
        takeRequests();
        listener.changes.clear();
    }
};
} // namespace

TEST_F(EQPanelOnline, FrequencyDragWritesEachStepToEveryLinkedCell)
{
    auto& slider = child<juce::Slider>(panel, "freq slider");
    SliderMouse mouse(slider);
    mouse.press(1000.0);
    std::vector<int> sent;
    for (double v : {1100.0, 1250.0, 1400.0}) {
        mouse.moveTo(v);
        // The value is read back from the slider because the mouse may land on a nearby step; the
        // write carries whole hertz.
        const int hz = (int)slider.getValue();
        if (!sent.empty() && sent.back() == hz)
            continue;
        sent.push_back(hz);
        // Q travels in hundredths, so 2.5 becomes 250, and the cell of loudspeaker 0 is written
        // before that of loudspeaker 3.
        const std::vector<bytes> expected = {transfertest::cellWrite(0, 2, hz, 250, -4.0f, kDeviceBell),
                                             transfertest::cellWrite(3, 1, hz, 250, -4.0f, kDeviceBell)};
        EXPECT_EQ(takeRequests(), expected) << v;
    }
    // Requires three distinct frequencies, so the skip for repeated values cannot hide a step.
    EXPECT_EQ(sent.size(), 3u);
    // Steps reach the device silently; ChangeEQ is announced once, on release.
    EXPECT_TRUE(listener.changes.empty());
    mouse.release(1400.0);
    EXPECT_TRUE(takeRequests().empty()); // the final call repeats the last value
    EXPECT_EQ(std::count(listener.changes.begin(), listener.changes.end(), (int)MEZDelegate::ChangeEQ), 1);
}

TEST_F(EQPanelOnline, GainAndQWriteTheirCodes)
{
    pagedriver::typeInto(child<juce::Slider>(panel, "gain slider"), "2.5");
    EXPECT_EQ(takeRequests(), (std::vector<bytes> {transfertest::cellWrite(0, 2, 1000, 250, 2.5f, kDeviceBell),
                                                  transfertest::cellWrite(3, 1, 1000, 250, 2.5f, kDeviceBell)}));
    // Builds on the edit before: the gain stays 2.5 while Q 4.2 is sent as 420.
    pagedriver::typeInto(child<juce::Slider>(panel, "q factor slider"), "4.2");
    EXPECT_EQ(takeRequests(), (std::vector<bytes> {transfertest::cellWrite(0, 2, 1000, 420, 2.5f, kDeviceBell),
                                                  transfertest::cellWrite(3, 1, 1000, 420, 2.5f, kDeviceBell)}));
}

TEST_F(EQPanelOnline, DeleteFromTheMenuTurnsTheLinkedCellsOff)
{
    choose(panel, EQCellMenu::deleteId);
    // Deleting changes only the type code; frequency, Q and gain are sent as they were.
    EXPECT_EQ(takeRequests(), (std::vector<bytes> {transfertest::cellWrite(0, 2, 1000, 250, -4.0f, kDeviceOff),
                                                  transfertest::cellWrite(3, 1, 1000, 250, -4.0f, kDeviceOff)}));
    EXPECT_EQ(child<juce::TextButton>(panel, "eq button").getButtonText(), "No equalizer selected");
}
