// The full mixer pane against the real controller, offline: the stack of
// panels as a function of the pane's size, its required width, the
// two-output model, the reloads on the controller's changes and the lock.
#include "roomwright/tuning/EQPaneComponent.h"

#include "MixerPanelFixture.h"
#include "roomwright/controller/CommandIDs.h"

#include <memory>

using namespace mixerpanels;

namespace
{
// The panels' names, top to bottom.
const char* const kPanels[] = {"Subsonic Filter & Sub Overhead", "Gain Delay", "EQ", "BMGT & Crossovers",
                               "Tone Control", "Corvastic"};
constexpr int kStripWidth = 528, kStripHeight = 24;
constexpr int kScrollBar = 10;
// The gain and delay panel around its strips' viewport.
constexpr int kFrameWidth = 16, kFrameHeight = 40;

class Pane : public PanelFixture
{
protected:
    void makePane(int loudspeakers, int model = 16000)
    {
        setLoudspeakers(loudspeakers, 0);
        delegate.project.software_type = currentProject.software_type = model;
        pane = std::make_unique<EQPaneComponent>(&delegate);
    }

    juce::Component& panel(const char* name) { return child(*pane, name); }

    // Each panel's (top, height), top to bottom.
    std::vector<std::pair<int, int>> stack()
    {
        std::vector<std::pair<int, int>> out;
        for (const char* name : kPanels)
            out.emplace_back(panel(name).getY(), panel(name).getHeight());
        return out;
    }

    // The stack the pane's rule asks for, from the panels' heights top to bottom.
    static std::vector<std::pair<int, int>> expectedStack(std::vector<int> heights)
    {
        std::vector<std::pair<int, int>> out;
        int top = 0;
        for (int h : heights) {
            out.emplace_back(top, h);
            top += h;
        }
        return out;
    }

    std::unique_ptr<EQPaneComponent> pane;
};
} // namespace

TEST_F(Pane, PanelsInLayoutOrderAndRegistered)
{
    makePane(4);
    ASSERT_EQ(pane->getNumChildComponents(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(pane->getChildComponent(i)->getName(), kPanels[i]);
        EXPECT_TRUE(pane->getChildComponent(i)->isVisible()) << kPanels[i];
    }
    EXPECT_EQ(pane->getBounds(), juce::Rectangle<int>(0, 0, 600, 400));
    EXPECT_EQ(delegate.eqPaneComponent, pane.get());
    pane.reset();
    EXPECT_EQ(delegate.eqPaneComponent, nullptr);
    delegate.callListeners(MEZDelegate::ChangeMixer); // reaches no deleted pane
}

TEST_F(Pane, StackAsAFunctionOfHeight)
{
    // 16 strips: the gain and delay panel wants 16 × 24 + 40 = 424 and needs
    // at least one strip, 24 + 40 = 64; the others are fixed at 40, 112, 164,
    // 86, 108 (510 together). So with H = h − 5 the gain and delay panel gets
    // clamp(H − 510, 64, 424) and the upmix panel max(108, H − its top).
    makePane(16);
    const struct
    {
        int height, gainDelay, upmix;
    } cases[] = {
        {939, 424, 108},       // exactly what all items want
        {1205, 424, 108 + 266}, // taller: the spare height goes to the upmix panel
        {715, 200, 108},       // between: the gain and delay panel shrinks
        {400, 64, 108},        // short: one strip, the stack runs past the bottom
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        pane->setSize(700, c.height);
        EXPECT_EQ(stack(), expectedStack({40, c.gainDelay, 112, 164, 86, c.upmix}));
        for (const char* name : kPanels) {
            EXPECT_EQ(panel(name).getX(), 5) << name;
            EXPECT_EQ(panel(name).getWidth(), 700 - 10) << name;
        }
    }
    // At its full height the gain and delay panel shows every strip unscrolled.
    pane->setSize(700, 939);
    auto* viewport = pagedriver::find<juce::Viewport>(*pane, "channels viewport");
    ASSERT_NE(viewport, nullptr);
    EXPECT_EQ(viewport->getViewHeight(), 16 * kStripHeight);
}

TEST_F(Pane, NoSizeTurnsNegativeAndTheRequiredWidthHolds)
{
    makePane(16);
    const int required = pane->getRequiredWidth();
    EXPECT_EQ(required, kStripWidth + kScrollBar + kFrameWidth + 10);
    pane->setSize(0, 0);
    for (const char* name : kPanels) {
        EXPECT_EQ(panel(name).getX(), 5) << name;
        EXPECT_EQ(panel(name).getWidth(), 0) << name;
        EXPECT_GE(panel(name).getHeight(), 0) << name;
    }
    EXPECT_EQ(stack(), expectedStack({40, kStripHeight + kFrameHeight, 112, 164, 86, 108}));
    // A pane laid out at no width still asks for the room of its strips.
    EXPECT_EQ(pane->getRequiredWidth(), required);
}

TEST_F(Pane, RequiredWidthFollowsTheStrips)
{
    // Without strips: the 300-pixel placeholder + 10 = 310, the scroll bar and the frame.
    makePane(0);
    EXPECT_EQ(pane->getRequiredWidth(), 310 + kScrollBar + kFrameWidth);
    pane->setSize(700, 1000);
    EXPECT_EQ(panel("Gain Delay").getHeight(), kStripHeight + kFrameHeight);

    // The measurement set-up applied with 16 loudspeakers rebuilds the strips
    // and lays the pane out again.
    delegate.project.measurement.nchan_spk = 16;
    delegate.setMeasurementSettings(delegate.project.measurement);
    EXPECT_EQ(pane->getRequiredWidth(), kStripWidth + kScrollBar + kFrameWidth + 10);
    EXPECT_EQ(panel("Gain Delay").getHeight(), 16 * kStripHeight + kFrameHeight);

    // The channel layout's change does the same.
    delegate.project.measurement.nchan_spk = 3;
    delegate.callListeners(MEZDelegate::ChangeChannelLayout);
    EXPECT_EQ(panel("Gain Delay").getHeight(), 3 * kStripHeight + kFrameHeight);
}

TEST_F(Pane, TwoOutputModelHasNoBassManagement)
{
    // Two strips: the gain and delay panel wants 2 × 24 + 40 = 88.
    makePane(2, 2000);
    pane->setSize(700, 600);
    EXPECT_FALSE(panel("BMGT & Crossovers").isVisible());
    EXPECT_EQ(stack(), expectedStack({40, 88, 112, 0, 86, 595 - (40 + 88 + 112 + 86)}));
    EXPECT_EQ(panel("Tone Control").getY(), 40 + 88 + 112);
}

TEST_F(Pane, MixerAndEqChangesReloadThePanels)
{
    makePane(4);
    const struct
    {
        int change;
        bool reloads;
    } cases[] = {
        {MEZDelegate::ChangeMixer, true},
        {MEZDelegate::ChangeEQ, true},
        {MEZDelegate::ChangeDisplay, false},
        {MEZDelegate::ChangeDisplayTab, false},
    };
    auto& bassGain = child<juce::Slider>(panel("Tone Control"), "bass gain slider");
    auto& upmix = child<juce::Button>(*pane, "corvastic toggle button");
    auto& subOverhead = child(*pane, "sub overhead value");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // The shown state, then a working state that differs from it.
        delegate.project.mixer.bass_gain = 0.0f;
        delegate.project.mixer.apply_corvastic = 0;
        setLoudspeakers(4, 0);
        pane->refreshPanels();
        ASSERT_FALSE(subOverhead.isEnabled());
        delegate.project.mixer.bass_gain = 5.0f;
        delegate.project.mixer.apply_corvastic = 1;
        setLoudspeakers(4, 1u << 3);

        listener.changes.clear();
        delegate.callListeners(c.change);
        EXPECT_EQ(bassGain.getValue(), c.reloads ? 5.0 : 0.0);
        EXPECT_EQ(upmix.getToggleState(), c.reloads);
        EXPECT_EQ(subOverhead.isEnabled(), c.reloads); // a subwoofer now
        // A reload applies nothing.
        EXPECT_EQ(listener.changes, std::vector<int>{c.change});
        EXPECT_EQ(currentMixer.bass_gain, 0.0f);
    }
}

TEST_F(Pane, LockedPaneIgnoresClicksUntilUnlocked)
{
    makePane(4);
    auto& toneToggle = child<juce::Button>(*pane, "tone control toggle button");
    const int32_t before = delegate.project.mixer.apply_tc;

    // "Before" shows the saved mixer and locks it.
    delegate.perform(juce::ApplicationCommandTarget::InvocationInfo(CommandIDs::beforeAfter));
    ASSERT_TRUE(delegate.mixerLocked);
    EXPECT_FALSE(pane->isEnabled());
    pagedriver::click(toneToggle);
    EXPECT_EQ(delegate.project.mixer.apply_tc, before);
    EXPECT_EQ(currentMixer.apply_tc, before);

    // "After": unlocked, and a click applies again.
    delegate.perform(juce::ApplicationCommandTarget::InvocationInfo(CommandIDs::beforeAfter));
    ASSERT_FALSE(delegate.mixerLocked);
    EXPECT_TRUE(pane->isEnabled());
    pagedriver::click(toneToggle);
    EXPECT_EQ(currentMixer.apply_tc, before != 0 ? 0 : 1);
}
