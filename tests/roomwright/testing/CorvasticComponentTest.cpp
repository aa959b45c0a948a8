// The upmix panel: its children as its table makes them, their start values,
// the trims' "Mute" end text, no effect outside the panel, and its layout.
#include "roomwright/testing/CorvasticComponent.h"

#include "PanelFixture.h"

namespace
{
using CorvasticTest = PanelTest<CorvasticComponent>;
using panelprobe::Counts;
} // namespace

// Builds one panel and compares it with literal tables, from the whole inward: its size, the
// number of children of each kind, samples by child index, then texts, ranges, focus order and
// visibility. The expected values are written out here, so a deliberate change to the panel's
// layout has to be repeated in these tables.
TEST_F(CorvasticTest, ChildrenByKindNameTextAndBounds)
{
    auto panel = make();
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(0, 0, 1400, 500));
    // groups, labels, toggles, combos, multiselects, sliders, end-point sliders
    EXPECT_EQ(panelprobe::count(*panel), (Counts{3, 34, 16, 2, 14, 14, 6}));
    // The seven counts add up to this number, 3 + 34 + 16 + 2 + 14 + 14 + 6 = 89, so an end-point
    // slider is not counted again as a plain one and no child is of a further kind. A mismatch
    // ends the test here, because the samples below go by child index.
    ASSERT_EQ(panel->getNumChildComponents(), 89);

    // A row holds the child's index, name, text and bounds as x, y, width and height. The index is
    // needed since names repeat: "trim slider" stands at 55 and at 61. A control inserted in the
    // middle of the panel shifts the index of those after it.
    expectSamples(*panel, {
                              {0, "upmix group", "Corvastic Immersive Upmix", {16, 12, 844, 95}},
                              {1, "routing group", "Output Format & Routing", {16, 117, 844, 255}},
                              {2, "expert group", "Expert Settings", {872, 12, 356, 428}},
                              {3, "on toggle button", "On", {30, 28, 48, 24}},
                              {5, "center slider", "0", {146, 26, 198, 20}},
                              {18, "format combo box", "", {40, 136, 200, 24}},
                              {19, "mute toggle button", "Mute", {40, 164, 60, 24}},
                              {25, "channel label", "C", {94, 192, 40, 24}},
                              {26, "center loudspeakers combo box", "", {136, 192, 200, 24}},
                              {27, "channel label", "LFE", {341, 192, 40, 24}},
                              {28, "channel select combo box", "", {384, 192, 200, 24}},
                              {53, "channel select combo box", "", {384, 332, 200, 24}},
                              {55, "trim slider", "0.0 dB", {592, 187, 248, 20}},
                              {61, "trim slider", "0.0 dB", {592, 335, 248, 20}},
                              {88, "center xo slider", "20 Hz", {990, 410, 220, 22}},
                          });

    // The multiselects' names: one for the centre channel, the other thirteen alike.
    std::vector<MultiselectComboBox*> all;
    pagedriver::findAll<MultiselectComboBox>(*panel, "channel select combo box", all);
    EXPECT_EQ(all.size(), 13u);

    auto* format = pagedriver::find<juce::ComboBox>(*panel, "format combo box");
    ASSERT_NE(format, nullptr);
    ASSERT_EQ(format->getNumItems(), 10);
    EXPECT_EQ(format->getItemText(0), "Stereo");
    // Ids count from 1 while indexes count from 0, so index 9 carries id 10. JUCE keeps id 0 for
    // "nothing selected".
    EXPECT_EQ(format->getItemId(9), 10);
    EXPECT_EQ(format->getItemText(9), "7.1.6");
    auto* xo = pagedriver::find<juce::ComboBox>(*panel, "center xo combo box");
    ASSERT_NE(xo, nullptr);
    EXPECT_EQ(xo->getItemText(3), "24 dB/oct, bass inv");

    // Fonts, alignment and line feeds as the table gives them.
    const int right = juce::Justification::centredRight, left = juce::Justification::centredLeft;
    // The number after the name picks among children of the same name, counted from 0. The line
    // feed in "Depth\n" is part of the expected text.
    expectLabels(*panel, {
                             {"center label", 0, "Center", 15.0f, right},
                             {"lfe gain label", 0, "LFE Input Gain", 15.0f, left},
                             {"depth heading label", 0, "Depth\n", 15.0f, left},
                             {"depth trim label", 0, "Gain Trim", 13.0f, right},
                             {"c to rear trim label", 0, "C to Rear Trim", 15.0f, left},
                             {"height label", 0, "Height", 13.0f, right},
                         });

    // After the name and its count come minimum, maximum, step and unit. The trims' minimum of
    // -20.1 lies one step of 0.1 below -20.0, which leaves a position for "Mute" under the lowest
    // level shown as a number. The sixth trim (5) ends at 0 where the first ends at 12.
    expectSliders(*panel, {
                              {"rt60 slider", 0, 0, 26, 1, "", 30},
                              {"trim slider", 0, -20.1, 12, 0.1, " dB", 60},
                              {"trim slider", 5, -20.1, 0, 0.1, " dB", 60},
                              {"on gain slider", 0, -6, 6, 0.1, " dB", 60},
                              {"lfe gain slider", 0, -12, 12, 0.1, " dB", 60},
                              {"immersion trim slider", 0, -10, 10, 0.1, " dB", 60},
                              {"center xo slider", 0, 20, 400, 1, " Hz", 60},
                          });
    // Focus order 1 for the multiselects and three toggles, 2 for the amounts.
    for (auto* s : panelprobe::childrenOf<juce::Slider>(*panel))
        EXPECT_EQ(s->getExplicitFocusOrder(), s->getMaximum() == 26 ? 2 : 0) << s->getName();
    // The search by type takes in the centre channel's box too, which the search by name above
    // leaves out.
    for (auto* m : panelprobe::childrenOf<MultiselectComboBox>(*panel))
        EXPECT_EQ(m->getExplicitFocusOrder(), 1);
    for (const char* name : {"on toggle button", "tuning toggle button", "mono upmix toggle button"})
        EXPECT_EQ(pagedriver::find(*panel, name)->getExplicitFocusOrder(), 1) << name;
    for (auto* child : panel->getChildren())
        EXPECT_TRUE(child->isVisible()) << child->getName();
}

TEST_F(CorvasticTest, StartsAtDefaultsWhateverTheController)
{
    auto panel = make();
    // This slider's range is 20 to 400, so it cannot rest at 0 and starts at its minimum instead.
    expectStartValues(*panel, {{"center xo slider", 0, 20, "20 Hz"}});
    expectSameUnderOtherState();
}

TEST_F(CorvasticTest, TrimsShowAndTakeMute)
{
    auto panel = make();
    for (int nth = 0; nth < 6; ++nth)
    {
        SCOPED_TRACE(nth);
        auto* trim = pagedriver::find<SliderWithEndPoints>(*panel, "trim slider", nth);
        ASSERT_NE(trim, nullptr);
        EXPECT_DOUBLE_EQ(trim->getMinimum(), -20.1);
        trim->setValue(trim->getMinimum(), juce::sendNotificationSync);
        EXPECT_EQ(pagedriver::textOf(*trim), "Mute");
        // One step above the minimum the number has to come back: the word belongs to the end
        // point alone.
        trim->setValue(-20.0, juce::sendNotificationSync);
        EXPECT_EQ(pagedriver::textOf(*trim), "-20.0 dB");
        // The value is -20.0 at this point, so finding -20.1 afterwards shows that the typed word
        // was turned into the minimum and is not left over from the first setValue.
        pagedriver::typeInto(*trim, "Mute");
        EXPECT_DOUBLE_EQ(trim->getValue(), -20.1);
        EXPECT_EQ(pagedriver::textOf(*trim), "Mute");
    }
}

TEST_F(CorvasticTest, MovingControlsChangesNothingOutside)
{
    auto panel = make();
    expectNoEffectOutside(*panel);
    // The routing boxes offer nothing to tick of their own.
    auto fresh = make();
    // This second panel is used because the first has had its controls moved; the counts here are
    // what construction alone gives.
    for (auto* m : panelprobe::childrenOf<MultiselectComboBox>(*fresh))
        EXPECT_EQ(m->getNumItems(), 0);
}

TEST_F(CorvasticTest, ScreenshotWithBackgroundFramesAndWhiteText)
{
    auto panel = make();
    // The first area checked starts at x 1240, y 450, beyond the expert group, which ends at 872 +
    // 356 = 1228 and 12 + 428 = 440. The frame is looked for in the four pixels from x 15 because
    // the routing group's left edge is at 16.
    const auto image = showAndSave(*panel, "hidden_corvastic");
    // Outside every group: the panel's own colour.
    EXPECT_EQ(countPixels(image, {1240, 450, 150, 40}, isBackground), 150 * 40);
    // A group frame is drawn down its left edge.
    EXPECT_GT(countPixels(image, {15, 150, 4, 1}, [](juce::Colour c) { return !isBackground(c); }), 0);
    // Labels draw white text.
    EXPECT_GT(countPixels(image, {872 + 12, 30, 140, 22}, isWhiteText), 0);
}
