// The gain and delay panel offline against the real controller: linked gain
// with its mute rules, the delay gesture's power curve, polarity and size
// edits, the link combo, colours and the two-output layout.
#include "GainDelayPanelFixture.h"

#include <cmath>

using namespace mixerpanels;
using namespace gaindelay;

namespace
{
using GainDelay = GainDelayFixture;
// As a float this is -12.1000003815, which is why stored gains are compared with it and not with
// the double -12.1.
const float kMin = -12.1f;
constexpr double kSliderMin = ZEQCompactChannelComponent::gainMinimum;
} // namespace

// Channel 0 is clicked at dragTo and the whole group is read back. The partner receives the step
// channel 0 made, not its new value, unless one of the two was muted, which is stored as -120.
TEST_F(GainDelay, GainEditsFollowTheLinkRules)
{
    struct Case
    {
        const char* what;
        int mode;
        std::vector<int> groups;
        std::vector<float> before;
        double dragTo; // on channel 0
        // Gains of the four channels once the mouse is released, in channel order.
        std::vector<float> after;
    };
    // The first case moves channel 0 from 0 to 2, a step of +2, so the partner goes from -3 to -1.
    // In the clamp cases the partner would reach -10 - 5 = -15 and 10 + 5 = 15, and stops at -12.1
    // and 12 while channel 0 keeps the value asked for.
    const Case cases[] = {
        {"a linked partner moves by the step", 1, {1, 1, 2, 2}, {0, -3, 1, 1}, 2.0, {2, -1, 1, 1}},
        {"a muted partner takes the value", 1, {1, 1, 0, 0}, {0, -120, 1, 1}, 3.0, {3, 3, 1, 1}},
        {"the minimum mutes the group", 1, {1, 1, 1, 2}, {0, 4, -6, 5}, kSliderMin, {-120, -120, -120, 5}},
        {"a partner is clamped at -12.1", 1, {1, 1, 0, 0}, {0, -10, 1, 1}, -5.0, {-5, kMin, 1, 1}},
        {"a partner is clamped at +12", 1, {1, 1, 0, 0}, {0, 10, 1, 1}, 5.0, {5, 12, 1, 1}},
        {"mode 0 links nothing", 0, {1, 1, 1, 1}, {0, 0, 0, 0}, 2.0, {2, 0, 0, 0}},
        {"mode 11 links nothing", 11, {1, 1, 1, 1}, {0, 0, 0, 0}, 2.0, {2, 0, 0, 0}},
        {"mode 12 links nothing", 12, {1, 1, 1, 1}, {0, 0, 0, 0}, 2.0, {2, 0, 0, 0}},
        {"group 0 links nothing", 1, {0, 0, 1, 1}, {0, 0, 0, 0}, 2.0, {2, 0, 0, 0}},
        // Leaving "Mute": partners that play keep their level, muted ones take the value.
        {"unmuting keeps playing partners", 1, {1, 1, 1, 0}, {-120, 2, -120, 0}, 1.0, {1, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new panel for each case, so no slider or link state carries over from the case before.
        makePanel(4);
        setLinks(delegate, c.mode, c.groups);
        setGains(c.before);
        // With a single value the drag is a press and a release at the same place, with no move
        // between them.
        SliderMouse(gainSlider(0)).drag({c.dragTo});
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(gain(i), c.after[i], 1e-5) << "channel " << i;
        // What the panel stored is what the controller applied.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(currentMixer.gain_trim[i], gain(i)) << "channel " << i;
    }
}

// The text "Mute" has to appear for both stored forms of "off": -120 and the slider's own minimum.
TEST_F(GainDelay, MutedChannelShowsMuteAndTheMinimumIsSinglePrecision)
{
    makePanel(2);
    // The exact double that the float -12.1f widens to. A minimum set from the double literal
    // -12.1 would differ from it, and a stored -12.1f would then lie just below the slider's
    // range.
    EXPECT_EQ(gainSlider(0).getMinimum(), -12.100000381469727);
    setGains({-120.0f, 0.0f});
    EXPECT_EQ(pagedriver::textOf(gainSlider(0)), "Mute");
    EXPECT_EQ(pagedriver::textOf(gainSlider(1)), "0.0 dB");
    setGains({kMin, 0.0f}); // -12.1 as stored is the same "off"
    EXPECT_EQ(pagedriver::textOf(gainSlider(0)), "Mute");
}

// The curve is called directly, without a panel, for starts in the middle and at both ends of the
// range.
TEST_F(GainDelay, DelayCurveTable)
{
    struct Case
    {
        // The span runs from the start to the end of the range on the side the mouse moves to.
        // From 10 to 30 it is 50 - 10 = 40, half of it is covered, and 0.5^3.5 is about 0.0884, so
        // the result is 10 + 3.54 = 13.54. From 50 down to 0 the span is 100 and the result is
        // 41.16.
        float start, raw, expected; // expected: s ± span × (|v − s| / span)^3.5
    };
    const Case cases[] = {
        {0, 25, 50 * std::pow(0.5f, 3.5f)},   {0, -25, -50 * std::pow(0.5f, 3.5f)},
        {0, 50, 50},                          {0, -50, -50},
        {10, 30, 10 + 40 * std::pow(0.5f, 3.5f)}, {10, 10, 10},
        {50, 50, 50},                         {-50, -50, -50},
        {50, 0, 50 - 100 * std::pow(0.5f, 3.5f)},
    };
    for (const Case& c : cases) {
        const float d = ZEQCompactChannelComponent::curvedDelay(c.start, c.raw);
        // Starting at 50 and staying there leaves a span of 0, where the formula's division would
        // be 0 / 0. The result must still be a number, here the start itself.
        EXPECT_TRUE(std::isfinite(d));
        EXPECT_NEAR(d, c.expected, 1e-4) << c.start << " -> " << c.raw;
    }
}

// Three ways to change a delay are run in turn on the same pair: a drag goes through the curve,
// while a click without movement and typed text store the value as given.
TEST_F(GainDelay, DelayDragCurvesAndAClickSetsExactly)
{
    makePanel(3);
    setLinks(delegate, 1, {1, 1, 0});
    // Channels 0 and 1 are linked and start 2 apart. Channel 2 is in group 0, so its 7 must
    // survive the drag.
    setDelays({0, 2, 7});

    SliderMouse mouse(delaySlider(0));
    mouse.press(0.0);
    // The curve is measured from where the gesture began, so the stops at 10 and 20 leave no
    // trace: the end depends on the start 0 and the last position 25.
    for (double v : {10.0, 20.0, 25.0})
        mouse.moveTo(v);
    mouse.release(25.0);
    const float expected = 50.0f * std::pow(0.5f, 3.5f); // 4.419
    EXPECT_NEAR(delay(0), expected, 1e-3);
    EXPECT_NEAR(delay(1), 2 + delay(0), 1e-5);
    EXPECT_EQ(delay(2), 7.0f);
    // The slider ends on the curved 4.419, not on the 25 under the mouse.
    EXPECT_NEAR(delaySlider(0).getValue(), expected, 0.005);

    // On to the right end in one gesture reaches +50; the partner is clamped.
    mouse.press(delaySlider(0).getValue());
    // The start is now 4.419. At 50 the whole span is covered and 1^3.5 is 1, so the end of the
    // range is reachable. The partner would go from 6.419 to 52 and stops at 50.
    for (double v : {30.0, 40.0, 50.0})
        mouse.moveTo(v);
    mouse.release(50.0);
    EXPECT_EQ(delay(0), 50.0f);
    EXPECT_EQ(delay(1), 50.0f);

    // A click on the track: exactly the clicked value, the partner by the same step.
    setDelays({0, 2, 7});
    // No move comes between press and release, so the curve stays out of it. The step is 12.34 and
    // the partner goes from 2 to 14.34.
    mouse.drag({12.34});
    EXPECT_NEAR(delay(0), 12.34f, 1e-5);
    EXPECT_NEAR(delay(1), 14.34f, 1e-4);
    EXPECT_NEAR(delaySlider(0).getValue(), 12.34, 1e-9);
    EXPECT_EQ(currentMixer.delay_trim[0], delay(0));

    // A typed value is exact too.
    pagedriver::typeInto(delaySlider(0), "-3.5");
    // The step from 12.34 to -3.5 is -15.84, which takes the partner from 14.34 to -1.5.
    EXPECT_NEAR(delay(0), -3.5f, 1e-6);
    EXPECT_NEAR(delay(1), -1.5f, 1e-4);
}

// The gesture begins at the right end, moves away and comes back, so its last position equals its
// start and the span to that side is 0.
TEST_F(GainDelay, GestureAtTheEndStoresTheEndNeverNaN)
{
    makePanel(2);
    setLinks(delegate, 1, {1, 1});
    setDelays({50, 40});
    SliderMouse mouse(delaySlider(0));
    mouse.press(50.0);
    for (double v : {30.0, 40.0, 50.0})
        mouse.moveTo(v);
    mouse.release(50.0);
    EXPECT_EQ(delay(0), 50.0f);
    // Moving away and back adds up to a step of 0, so the partner must return to its own 40 and
    // not drift.
    EXPECT_NEAR(delay(1), 40.0f, 1e-4);
    EXPECT_FALSE(std::isnan(currentMixer.delay_trim[0]));
    EXPECT_FALSE(std::isnan(currentMixer.delay_trim[1]));
}

// Partners do not copy the clicked channel's state, they flip their own: 0, 1, 0 becomes 1, 0, 1.
// Channel 3 is in group 0 and stays as it was.
TEST_F(GainDelay, PolarityInvertsEachPartner)
{
    makePanel(4);
    setLinks(delegate, 1, {3, 3, 3, 0});
    MixerState& m = delegate.project.mixer;
    m.polarity[0] = 0;
    m.polarity[1] = 1;
    m.polarity[2] = 0;
    m.polarity[3] = 0;
    // The states were written straight into the mixer, so the buttons have to be refreshed before
    // one is clicked.
    panel->refresh();
    pagedriver::click(polarityButton(0));
    EXPECT_EQ(m.polarity[0], 1);
    EXPECT_EQ(m.polarity[1], 0);
    EXPECT_EQ(m.polarity[2], 1);
    EXPECT_EQ(m.polarity[3], 0);
    EXPECT_EQ(currentMixer.polarity[2], 1);
}

// All three channels share group 1, yet a size is not passed on to the partners as gain, delay and
// polarity are.
TEST_F(GainDelay, SizeEditStaysOnItsChannelAndBroadcasts)
{
    makePanel(3);
    setLinks(delegate, 1, {1, 1, 1});
    // Drops the codes recorded so far, since the list is compared whole at the end.
    listener.changes.clear();
    // The item's id is the stored size plus one, so id 3 stores 2.
    pagedriver::choose(dialogs, sizeCombo(1), 3);
    EXPECT_EQ(delegate.project.mixer.spk_size[1], 2);
    EXPECT_EQ(delegate.project.mixer.spk_size[0], 0);
    EXPECT_EQ(delegate.project.mixer.spk_size[2], 0);
    EXPECT_EQ(currentMixer.spk_size[1], 2);
    // The full apply's pair, then the strip's own.
    const std::vector<int> expected {MEZDelegate::ChangeDisplay, MEZDelegate::ChangeMixer, MEZDelegate::ChangeDisplay,
                                     MEZDelegate::ChangeMixer};
    EXPECT_EQ(listener.changes, expected);
}

TEST_F(GainDelay, SizeComboModes)
{
    // Channel 2 is a subwoofer; channel 4 copies source 3.
    for (MeasurementSettings* m : {&delegate.project.measurement, &currentProject.measurement}) {
        // The mask holds the source, bit 3, as well as its copy, bit 4. The source keeps its
        // combo, and the copy's is filled but hidden.
        m->ch_cp_src[0] = 3;
        m->ch_cp[0] = (1u << 3) | (1u << 4);
    }
    makePanel(6, 1u << 2);
    EXPECT_EQ(sizeCombo(2).getNumItems(), 0);
    EXPECT_FALSE(sizeCombo(2).isVisible());
    EXPECT_TRUE(sizeCombo(3).isVisible());
    EXPECT_FALSE(sizeCombo(4).isVisible());
    EXPECT_EQ(sizeCombo(4).getNumItems(), 3);
    EXPECT_TRUE(sizeCombo(0).isVisible() && sizeCombo(0).isEnabled());
    EXPECT_EQ(sizeCombo(0).getItemText(1), "Small 1");
}

// Channel 1 is a subwoofer here, yet its combo has its three items, unlike the subwoofer's empty
// combo in SizeComboModes.
TEST_F(GainDelay, TwoOutputModelHasNoSizeCombo)
{
    // Set before makePanel, because the layout expected below belongs to this model.
    delegate.project.software_type = 2000;
    makePanel(2, 1u << 1);
    for (int c = 0; c < 2; ++c) {
        EXPECT_FALSE(sizeCombo(c).isVisible());
        EXPECT_EQ(sizeCombo(c).getNumItems(), 3); // built with -1: items, never shown
        EXPECT_EQ(polarityButton(c).getBounds(), juce::Rectangle<int>(52, 2, 32, 20));
        EXPECT_EQ(gainSlider(c).getBounds(), juce::Rectangle<int>(92, 2, 218, 24));
        EXPECT_EQ(delaySlider(c).getBounds(), juce::Rectangle<int>(310, 2, 218, 24));
    }
}

// Under a preset the group decides the colour; in the cases for modes 0 and 11 a selected channel
// is light blue instead. Group colours repeat after 16, so 17 is red like 1, and groups of 0 or
// below are white.
TEST_F(GainDelay, NameColours)
{
    struct Case
    {
        int mode;
        int group;
        bool selected;
        juce::uint32 argb;
    };
    const Case cases[] = {
        {1, 1, false, 0xffff0000},  {1, 2, false, 0xff00ff00}, {1, 16, false, 0xffffffff},
        {1, 17, false, 0xffff0000}, {1, 0, true, 0xffffffff},  {1, -3, false, 0xffffffff},
        {0, 5, true, 0xffadd8e6},   {0, 5, false, 0xffffffff}, {11, 5, true, 0xffadd8e6},
        {12, 5, false, 0xffffffff},
    };
    makePanel(2);
    for (const Case& c : cases) {
        setLinks(delegate, c.mode, {c.group, 0});
        // Bit 0 stands for channel 0. The value 2 selects channel 1 instead, so the label under
        // test is unselected while the mask is not empty.
        delegate.project.display.spk_include = c.selected ? 1 : 2;
        panel->refresh();
        EXPECT_EQ(nameLabel(0).findColour(juce::Label::backgroundColourId).getARGB(), c.argb)
            << c.mode << " " << c.group;
    }
}

// An item's id is the link mode plus one, and the preset at index i is mode i + 1. "Rears" at
// index 2 is therefore mode 3 and id 4.
TEST_F(GainDelay, LinkComboListsShownPresetsAndAppliesTheMode)
{
    makePanel(4);
    DisplayState& display = delegate.project.display;
    setLinks(delegate, 0, {1, 1});
    std::snprintf(display.spk_auto_link_name[2], kNameSize, "%s", "Rears");
    display.spk_auto_link_show[2] = 1;
    std::snprintf(display.spk_auto_link_name[3], kNameSize, "%s", "Hidden");
    display.spk_auto_link_show[3] = 0;
    display.spk_auto_link_name[4][0] = 0;
    display.spk_auto_link_show[4] = 1;
    panel->refresh();

    auto& combo = child<juce::ComboBox>(*panel, "link combo box");
    std::vector<int> ids;
    for (int i = 0; i < combo.getNumItems(); ++i)
        ids.push_back(combo.getItemId(i));
    // Ids 5 and 6 are absent: the preset at index 3 is not marked as shown, and the one at index 4
    // is marked but has an empty name.
    EXPECT_EQ(ids, (std::vector<int> {1, 2, 4, 12, 13, 14}));
    EXPECT_EQ(combo.getItemText(1), "Fronts");
    EXPECT_EQ(combo.getSelectedId(), 1);

    pagedriver::choose(dialogs, combo, 4);
    EXPECT_EQ(currentProject.display.spk_auto_link_on, 3);
    // A mode whose preset is not listed shows nothing.
    display.spk_auto_link_on = 4;
    panel->refresh();
    EXPECT_EQ(combo.getSelectedId(), 0);
    EXPECT_EQ(combo.getText(), "");
}

TEST_F(GainDelay, TogglesAndLimiterApply)
{
    makePanel(2);
    pagedriver::click(child<juce::Button>(*panel, "apply gain/delay toggle button"));
    EXPECT_EQ(currentMixer.apply_trim, delegate.project.mixer.apply_trim);
    // Read before the click, so the check holds whether the switch starts at 0 or 1.
    const int sync = delegate.project.mixer.ch2_uses_ch1_del;
    pagedriver::click(child<juce::Button>(*panel, "LR delay sync toggle button"));
    EXPECT_EQ(currentMixer.ch2_uses_ch1_del, 1 - sync);
    pagedriver::choose(dialogs, child<juce::ComboBox>(*panel, "limiter combo box"), 3);
    EXPECT_EQ(currentMixer.limiter, 2);
}

// The label must let clicks through to the strip beneath it, because the strip's own mouseUp does
// the toggling.
TEST_F(GainDelay, MouseUpOnAStripTogglesTheChannelInModeEleven)
{
    makePanel(3);
    setLinks(delegate, 11, {});
    currentProject.display.spk_include = delegate.project.display.spk_include = 0x7;
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    ZEQCompactChannelComponent& s = strip(1);
    bool self = true, children = true;
    nameLabel(1).getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    s.mouseUp(juce::MouseEvent(source, {20.0f, 10.0f}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &s, &s, now, {20.0f, 10.0f},
                               now, 1, false));
    // Bit 1 is cleared from 0x7, and channels 0 and 2 stay selected.
    EXPECT_EQ(currentProject.display.spk_include, 0x5u);
}

// The panel is given more height than it asks for, and the strips still take 24 each and do not
// stretch. The minimum height is that of one strip plus the same 40.
TEST_F(GainDelay, SizeQueries)
{
    makePanel(5);
    panel->setSize(600, 400);
    EXPECT_EQ(panel->getRequiredWidth(), 528 + 10 + 16);
    EXPECT_EQ(panel->getRequiredHeight(), 5 * 24 + 40);
    EXPECT_EQ(panel->getMinimumHeight(), 24 + 40);
    EXPECT_EQ(panel->getStrips().getBounds().getHeight(), 5 * 24);
}

TEST_F(GainDelay, EditPresetsRebuildsAndReselectsTheMode)
{
    makePanel(4);
    setLinks(delegate, 1, {1, 1});
    panel->refresh();
    // Changed behind the built panel, so a count of 3 strips afterwards shows that the panel was
    // really rebuilt.
    delegate.project.measurement.nchan_spk = 3;
    auto& combo = child<juce::ComboBox>(*panel, "link combo box");
    // The menu choice and the answer to the alert are queued before the popup opens, in the order
    // they will be asked for.
    dialogs.expectMenu(GainDelayPanel::editPresetsId).expectAlert("Edit Presets", 0);
    combo.showPopup();
    pagedriver::settle();
    EXPECT_EQ(dialogs.pending(), 0);
    EXPECT_EQ(panel->getStrips().getNumStrips(), 3);
    // Picking the menu item must not leave it selected: the combo goes back to id 2, which is mode
    // 1.
    EXPECT_EQ(combo.getSelectedId(), 2);
    EXPECT_EQ(combo.getText(), "Fronts");
}
