// The mid/side panel: its children, all hidden by its constructor, their
// start values, plain numbers at the ends, and no effect outside the panel.
#include "roomwright/testing/MidSideComponent.h"

#include "PanelFixture.h"

namespace
{
using MidSideTest = PanelTest<MidSideComponent>;
using panelprobe::Counts;
} // namespace

// Compares a new panel with literal tables by child index and by position among equal names. It
// reads properties only and draws nothing, so it works although the constructor hides the
// children; what the shown panel looks like is left to the screenshot test.
TEST_F(MidSideTest, ChildrenByKindNameTextAndBounds)
{
    auto panel = make();
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(0, 0, 900, 400));
    // groups, labels, toggles, combos, multiselects, sliders, end-point sliders
    EXPECT_EQ(panelprobe::count(*panel), (Counts{0, 11, 2, 0, 0, 2, 17}));
    // 11 + 2 + 2 + 17 = 32. The plain and the end-point sliders together make 19, which the range
    // table below numbers from 0 to 18.
    ASSERT_EQ(panel->getNumChildComponents(), 32);

    expectSamples(*panel, {
                              {0, "toggle button", "On", {25, 21, 70, 24}},
                              {1, "label", "Trim", {61, 53, 40, 15}},
                              {2, "slider", "0.0", {101, 53, 439, 15}},
                              {3, "label", "L/R\n", {57, 92, 48, 15}},
                              {4, "slider", "0.0", {101, 80, 200, 15}},
                              {5, "slider", "0.0", {101, 104, 200, 15}},
                              {9, "label", "LsC/Rsc", {39, 207, 66, 19}},
                              {18, "label", "LsCH/RsCH", {323, 207, 89, 19}},
                              {20, "slider", "0.0", {408, 221, 200, 15}},
                              {22, "slider", "1000", {685, 47, 200, 15}},
                              {23, "slider", "0.0", {686, 71, 200, 15}},
                              {29, "toggle button", "Side = Amazing Corvastic Signal", {637, 194, 231, 24}},
                              {30, "label", "Direct Gain", {653, 217, 76, 15}},
                              {31, "slider", "0", {725, 219, 200, 15}},
                          });
    // The children share just three names, which is why the tests here have to find a slider by
    // its position. Adding one in the middle renumbers those after it.
    for (auto* child : panel->getChildren())
    {
        const auto name = child->getName();
        EXPECT_TRUE(name == "label" || name == "slider" || name == "toggle button") << name;
    }

    // Label heights by row: 15 for single words, 14 for the pairs, 13 for "Direct Gain".
    const std::pair<int, float> heights[] = {{1, 15.0f}, {3, 14.0f}, {18, 14.0f}, {21, 15.0f}, {30, 13.0f}};
    // The index is the child's place in the whole panel, not among the labels: 18 is "LsCH/RsCH"
    // and 30 is "Direct Gain".
    for (const auto& [index, height] : heights)
        EXPECT_FLOAT_EQ(dynamic_cast<juce::Label*>(panel->getChildComponent(index))->getFont().getHeight(), height)
            << index;

    // Ranges: the trim, the pairs' upper and lower sliders, the right column.
    expectSliders(*panel, {
                              {"slider", 0, -10, 10, 0.1, "", 55},
                              {"slider", 1, -20.1, 6, 0.1, "", 60},
                              {"slider", 2, 0, 30, 0.1, "", 60},
                              {"slider", 11, -20.1, 6, 0.1, "", 60},
                              {"slider", 13, 1000, 10000, 10, "", 60},
                              {"slider", 14, -12, 0, 0.1, "", 60},
                              {"slider", 15, 20, 1000, 10, "", 60},
                              {"slider", 16, -12, 0, 0.1, "", 60},
                              {"slider", 17, 20, 1000, 10, "", 60},
                              {"slider", 18, -20, 0, 1, "", 60},
                          });
}

TEST_F(MidSideTest, EveryChildHiddenRightAfterConstruction)
{
    auto panel = make();
    // isVisible() returns the child's own flag, so the result does not depend on the panel being
    // on screen.
    for (auto* child : panel->getChildren())
        EXPECT_FALSE(child->isVisible()) << child->getName();
}

TEST_F(MidSideTest, StartsAtDefaultsWhateverTheController)
{
    auto panel = make();
    // Sliders by their order: the treble's upper (13th), the bass's upper and the low cut.
    expectStartValues(*panel, {{"slider", 13, 1000, "1000"}, {"slider", 15, 20, "20"}, {"slider", 17, 20, "20"}});
    expectSameUnderOtherState();
}

TEST_F(MidSideTest, UpperPairSliderShowsTheNumberAtItsMinimum)
{
    auto panel = make();
    // Position 0 counts end-point sliders only. Among all sliders this one is number 1, after the
    // trim, which is a plain slider from -10 to 10.
    auto* upper = pagedriver::find<SliderWithEndPoints>(*panel, "slider", 0); // L/R upper
    ASSERT_NE(upper, nullptr);
    EXPECT_DOUBLE_EQ(upper->getMinimum(), -20.1);
    upper->setValue(-20.1, juce::sendNotificationSync);
    EXPECT_EQ(pagedriver::textOf(*upper), "-20.1");
    // The value is already -20.1, so this shows that the typed number is taken back as it stands,
    // not rounded to -20.0.
    pagedriver::typeInto(*upper, "-20.1");
    EXPECT_DOUBLE_EQ(upper->getValue(), -20.1);
    // Without a text for either end, the slider shows its number there as it does in between.
    EXPECT_FALSE(upper->textAtMinimum.has_value());
    EXPECT_FALSE(upper->textAtMaximum.has_value());
}

TEST_F(MidSideTest, MovingControlsChangesNothingOutside)
{
    auto panel = make();
    // The constructor hides the children, so they are shown first and the check then works on
    // visible controls.
    for (auto* child : panel->getChildren())
        child->setVisible(true);
    expectNoEffectOutside(*panel);
}

TEST_F(MidSideTest, ShownPanelIsOnlyItsBackground)
{
    auto panel = make();
    const auto image = showAndSave(*panel, "hidden_midside");
    // The whole image has to match, 900 * 400 = 360000 pixels, so a single pixel drawn by a child
    // fails the test, and so does an image of another size.
    EXPECT_EQ(countPixels(image, image.getBounds(), isBackground), 900 * 400);
}
