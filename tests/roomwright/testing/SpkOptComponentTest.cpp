// The loudspeaker optimiser panel: its children, their start values, the
// "Limit" end texts, no effect outside, and the enable rule its combo boxes
// run on the controller's test mode and lock flag.
#include "roomwright/testing/SpkOptComponent.h"

#include "PanelFixture.h"

namespace
{
using SpkOptTest = PanelTest<SpkOptComponent>;
using panelprobe::Counts;

// Builds the panel through the shared fixture and compares it with fixed tables of kinds, bounds,
// ranges and start values. It then drives the controls: the limit slider by value and by typed
// text, and the three combo boxes named here through their popups. The combo box test writes the
// mode and the lock flag into the fixture's controller before each choice, because the rule reads
// them at that moment, and then compares the enabled state and the untouched project.
const char* const kCombos[] = {"eq band combo box", "eq type combo box", "band combo box"};
} // namespace

TEST_F(SpkOptTest, ChildrenByKindNameTextAndBounds)
{
    auto panel = make();
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(0, 0, 1200, 400));
    // groups, labels, toggles, combos, multiselects, sliders, end-point sliders
    EXPECT_EQ(panelprobe::count(*panel), (Counts{0, 31, 15, 3, 0, 24, 1}));
    // The kinds add up to the total: 31 + 15 + 3 + 24 + 1 = 74. Another count ends the test here,
    // before the samples below, which go up to index 73.
    ASSERT_EQ(panel->getNumChildComponents(), 74);

    expectSamples(*panel, {
                              {0, "optimizer toggle button", "Loudspeaker Optimizer", {16, 8, 200, 22}},
                              {1, "crossovers label", "Crossovers", {16, 34, 150, 22}},
                              {3, "low mid slider", "20 Hz", {96, 58, 200, 22}},
                              {10, "eq type combo box", "", {466, 34, 224, 22}},
                              {12, "eq freq slider", "20 Hz", {400, 62, 224, 22}},
                              {16, "eq q slider", "0.1", {400, 110, 224, 22}},
                              {25, "level label", "Level: -120 dB", {208, 184, 110, 22}},
                              {43, "comp makeup slider", "0.0 dB", {96, 358, 200, 22}},
                              {54, "ref level label", "Ref Level: -120 dB", {1018, 8, 150, 22}},
                              {73, "limit slider", "Off", {818, 280, 200, 22}},
                          });

    // The band type's 33 items, then a separator; the band selectors'.
    auto* type = pagedriver::find<juce::ComboBox>(*panel, "eq type combo box");
    ASSERT_NE(type, nullptr);
    ASSERT_EQ(type->getNumItems(), 33);
    EXPECT_EQ(type->getItemText(0), "Off");
    EXPECT_EQ(type->getItemText(19), "Low Pass Lw-R (12dB/oct)");
    // Ids run one ahead of the index, so the last of the 33 items, at index 32, has id 33.
    EXPECT_EQ(type->getItemId(32), 33);
    EXPECT_EQ(type->getItemText(32), "High Shelving with Q (12dB/oct)");
    // getNumItems leaves separators out, so the menu behind the box is walked entry by entry to
    // count them.
    int separators = 0;
    for (juce::PopupMenu::MenuItemIterator it(*type->getRootMenu()); it.next();)
        separators += it.getItem().isSeparator ? 1 : 0;
    EXPECT_EQ(separators, 1);
    EXPECT_EQ(pagedriver::find<juce::ComboBox>(*panel, "eq band combo box")->getItemText(5), "EQ 6");
    EXPECT_EQ(pagedriver::find<juce::ComboBox>(*panel, "band combo box")->getItemText(0), "Low Input");

    expectSliders(*panel, {
                              {"mid high slider", 0, 100, 6000, 1, " Hz", 60},
                              {"eq freq slider", 0, 20, 1000, 1, " Hz", 55},
                              {"eq q slider", 0, 0.1, 10, 0.1, "", 60},
                              {"level trim slider", 0, -10, 20, 1, " dB", 60},
                              {"comp release slider", 0, 1, 4000, 1, " ms", 60},
                              {"ref max attack slider", 0, 1, 20, 1, "", 60},
                              {"hp slider", 0, 0, 1000, 10, " Hz", 60},
                              {"limit slider", 0, -21, 0, 1, " dB", 60},
                          });
    for (auto* l : panelprobe::childrenOf<juce::Label>(*panel))
    {
        // Font and alignment are separate rules: the two headings are larger and left-aligned,
        // while "Gain: 0 dB" is left-aligned at the normal height.
        const bool heading = l->getText() == "Crossovers" || l->getText() == "Reference Level";
        EXPECT_FLOAT_EQ(l->getFont().getHeight(), heading ? 15.0f : 13.0f) << l->getText();
        const bool left = heading || l->getText() == "Gain: 0 dB";
        EXPECT_EQ(l->getJustificationType().getFlags(),
                  left ? juce::Justification::centredLeft : juce::Justification::centredRight)
            << l->getText();
    }
    EXPECT_FALSE(panel->isTimerRunning());
}

TEST_F(SpkOptTest, StartsAtDefaultsWhateverTheController)
{
    auto panel = make();
    // Where the range is listed in the test above, the start value is the point of it nearest to
    // 0: 100 for the mid high slider in 100..6000, 0.1 for the eq q slider in 0.1..10. The limit
    // slider's range ends at 0, so it starts at its maximum and reads "Off".
    expectStartValues(*panel, {
                                  {"limit slider", 0, 0, "Off"},
                                  {"low mid slider", 0, 20, nullptr},
                                  {"eq freq slider", 0, 20, nullptr},
                                  {"rolloff slider", 0, 20, nullptr},
                                  {"mid high slider", 0, 100, nullptr},
                                  {"ref attack slider", 0, 100, nullptr},
                                  {"ref release slider", 0, 100, nullptr},
                                  {"comp ratio slider", 0, 1, nullptr},
                                  {"comp attack slider", 0, 1, nullptr},
                                  {"comp release slider", 0, 1, nullptr},
                                  {"lim attack slider", 0, 1, nullptr},
                                  {"lim release slider", 0, 1, nullptr},
                                  {"ref max attack slider", 0, 1, nullptr},
                                  {"eq q slider", 0, 0.1, nullptr},
                              });
    expectSameUnderOtherState();
}

TEST_F(SpkOptTest, LimitShowsAndTakesItsEndTexts)
{
    auto panel = make();
    auto* limit = pagedriver::find<SliderWithEndPoints>(*panel, "limit slider");
    ASSERT_NE(limit, nullptr);
    // The bottom of the range, -21, is shown as a word instead of a number.
    limit->setValue(-21, juce::sendNotificationSync);
    EXPECT_EQ(pagedriver::textOf(*limit), "Full");
    // Typing goes the other way, from word to value. Each typed word names the end the slider is
    // not at, so an ignored entry would leave the old value and fail.
    pagedriver::typeInto(*limit, "Off");
    EXPECT_DOUBLE_EQ(limit->getValue(), 0.0);
    EXPECT_EQ(pagedriver::textOf(*limit), "Off");
    pagedriver::typeInto(*limit, "Full");
    EXPECT_DOUBLE_EQ(limit->getValue(), -21.0);
}

// Each combo box applies the rule; the panel starts from the opposite state
// so each row shows a change.
TEST_F(SpkOptTest, ComboChangeEnablesByModeAndLock)
{
    struct Case
    {
        int mode;
        bool locked;
        bool enabled;
    };
    // Only mode 2 without the lock enables the panel; the lock wins even in mode 2, and modes 0
    // and 1 disable it with no lock set.
    const Case cases[] = {{2, false, true}, {0, false, false}, {1, false, false}, {2, true, false},
                          {0, true, false}};
    auto panel = make();
    for (const char* comboName : kCombos)
        for (const auto& c : cases)
        {
            SCOPED_TRACE(juce::String(comboName) + " mode " + juce::String(c.mode) + (c.locked ? " locked" : ""));
            auto* combo = pagedriver::find<juce::ComboBox>(*panel, comboName);
            ASSERT_NE(combo, nullptr);
            panel->setEnabled(!c.enabled);
            delegate.project.noise.mode = c.mode;
            delegate.mixerLocked = c.locked;
            const ProjectState before = delegate.project;
            // The same panel serves all rows, so item 2 is still selected from the row before.
            // Choosing it again would be no change and the rule would not run; the silent reset to
            // id 0 makes each choice a new one.
            combo->setSelectedId(0, juce::dontSendNotification);
            pagedriver::choose(dialogs, *combo, 2);
            EXPECT_EQ(combo->getSelectedId(), 2);
            EXPECT_EQ(panel->isEnabled(), c.enabled);
            // A component counts as enabled only if its parents are too, so a disabled panel
            // already disables its children. In the enabled row this shows that no child was left
            // switched off by itself.
            for (auto* child : panel->getChildren())
                EXPECT_EQ(child->isEnabled(), c.enabled) << child->getName();
            // The byte comparison covers the whole project, so a write to any field shows, not
            // just one to the mode.
            EXPECT_EQ(std::memcmp(&before, &delegate.project, sizeof before), 0);
            EXPECT_EQ(delegate.mixerLocked, c.locked);
        }
    // Covers all 15 runs together, three combo boxes with five cases each.
    EXPECT_TRUE(listener.changes.empty());
}

TEST_F(SpkOptTest, MovingControlsChangesNothingOutside)
{
    auto panel = make();
    expectNoEffectOutside(*panel);
}

TEST_F(SpkOptTest, ScreenshotWithBackgroundAndWhiteText)
{
    auto panel = make();
    const auto image = showAndSave(*panel, "hidden_spkopt");
    // The rectangle ends at x 1180 and y 390, inside the 1200 x 400 panel, and all 8400 of its
    // pixels must be background, so anything painted over that corner fails.
    EXPECT_EQ(countPixels(image, {1060, 320, 120, 70}, isBackground), 120 * 70);
    EXPECT_GT(countPixels(image, {730, 8, 130, 22}, isWhiteText), 0); // "Reference Level"
}
