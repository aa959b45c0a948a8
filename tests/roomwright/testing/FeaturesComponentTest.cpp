// The sound features panel: its five groups and their controls, start
// values, the "Sidechain Lowcut" end text and no effect outside the panel.
#include "roomwright/testing/FeaturesComponent.h"

#include "PanelFixture.h"

namespace
{
using FeaturesTest = PanelTest<FeaturesComponent>;
using panelprobe::Counts;
} // namespace

// Checks the built panel against literal tables and then two rules that hold across its children:
// a control lies in exactly one group's frame, and a label's alignment follows from its text or
// name. The tables sample the children, while the rules run over all the children they concern, so
// they also catch a misplaced control that has no row.
TEST_F(FeaturesTest, ChildrenByKindNameTextAndBounds)
{
    auto panel = make();
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(0, 0, 1200, 400));
    // groups, labels, toggles, combos, multiselects, sliders, end-point sliders
    EXPECT_EQ(panelprobe::count(*panel), (Counts{5, 36, 8, 2, 0, 36, 1}));
    // 5 + 36 + 8 + 2 + 0 + 36 + 1 = 88: the kinds counted above account for the whole panel. The
    // rows that follow rely on the child order, with the groups first at 0 to 4.
    ASSERT_EQ(panel->getNumChildComponents(), 88);

    expectSamples(*panel, {
                              {0, "loudness group", "Loudness", {16, 12, 632, 200}},
                              {1, "bass emphasis group", "Bass Emphasis", {16, 219, 340, 145}},
                              {2, "tone group", "Tone Control", {364, 220, 284, 144}},
                              {3, "dynamic gain group", "Dynamic Input Gain", {656, 12, 312, 352}},
                              {4, "bass compressor group", "Bass Compressor", {976, 12, 272, 216}},
                              {7, "loudness strength slider", "0.0", {122, 32, 230, 17}},
                              {13, "low shelving combo box", "", {506, 30, 128, 20}},
                              {19, "high shelving freq slider", "500 Hz", {384, 140, 250, 17}},
                              {31, "bass boost q slider", "1.0 Q", {72, 307, 250, 17}},
                              {48, "sidechain lowcut slider", "Off", {766, 76, 190, 17}},
                              {72, "bass compressor readout", "0", {1050, 30, 60, 20}},
                              {75, "bc xo slider", "20 Hz", {1036, 53, 150, 17}},
                          });

    // Every child but the groups inside its group's frame (the panel cuts
    // the last frame at its right edge).
    const auto groups = panelprobe::childrenOf<juce::GroupComponent>(*panel);
    for (auto* child : panel->getChildren())
    {
        // The groups are children of the panel themselves, and a frame's bounds contain its own
        // bounds, so they are left out of the count.
        if (dynamic_cast<juce::GroupComponent*>(child) != nullptr)
            continue;
        int inside = 0;
        for (auto* g : groups)
            inside += g->getBounds().contains(child->getBounds()) ? 1 : 0;
        // Exactly 1 rules out both a control outside the frames and one where two frames overlap.
        // The panel's own bounds are tested as well because the last frame runs to 976 + 272 =
        // 1248, past the width of 1200: a control could lie in that frame and still be cut off.
        // The "bc xo slider" ends at 1036 + 150 = 1186 and passes both.
        EXPECT_EQ(inside, 1) << child->getName();
        EXPECT_TRUE(panel->getLocalBounds().contains(child->getBounds())) << child->getName();
    }

    auto* slope = pagedriver::find<juce::ComboBox>(*panel, "high shelving combo box");
    ASSERT_NE(slope, nullptr);
    ASSERT_EQ(slope->getNumItems(), 2);
    EXPECT_EQ(slope->getItemText(0), "6d B/oct");
    EXPECT_EQ(slope->getItemText(1), "12 dB/oct");

    // The low cut's minimum of 19 is one step below 20 and is the position that reads "Off"; the
    // values above it carry the unit.
    expectSliders(*panel, {
                              {"loudness strength slider", 0, 0, 1, 0.1, "", 60},
                              {"speed max slider", 0, 0, 240, 10, "", 70},
                              {"bass boost q slider", 0, 1, 10, 0.1, " Q", 70},
                              {"sidechain lowcut slider", 0, 19, 200, 1, " Hz", 70},
                              {"dyn comp gain slider", 0, 0, 20, 1, " dB", 70},
                              {"dyn lim rel slider", 0, 0, 100, 0.1, " ms", 70},
                              {"bc rel slider", 0, 0, 1000, 0.1, " ms", 70},
                          });

    // Alignment: headings and readouts left or centred, captions right.
    const juce::StringArray left {"Max Low Shelving", "Max High Shelving", "Speed Gain", "0"};
    const juce::StringArray centred {"Max Bass Boost", "Bass", "Treble"};
    for (auto* l : panelprobe::childrenOf<juce::Label>(*panel))
    {
        // Right alignment is the default and the two tests below override it, the later one
        // winning. StringArray::contains compares whole strings, so "Bass" does not match "Max
        // Bass Boost". A new label that is not right-aligned needs its text in one of the two
        // lists.
        int expectedFlags = juce::Justification::centredRight;
        if (left.contains(l->getText()) || l->getName() == "loudness strength label")
            expectedFlags = juce::Justification::centredLeft;
        if (centred.contains(l->getText()))
            expectedFlags = juce::Justification::centred;
        EXPECT_EQ(l->getJustificationType().getFlags(), expectedFlags) << l->getName();
        EXPECT_FLOAT_EQ(l->getFont().getHeight(), 13.0f);
    }
    // Construction alone must not leave the panel's timer running.
    EXPECT_FALSE(panel->isTimerRunning());
}

TEST_F(FeaturesTest, StartsAtDefaultsWhateverTheController)
{
    auto panel = make();
    // The rows are sliders whose range leaves out 0, so they start at their minimum: 500 for the
    // high shelving frequency, 1 for a ratio. A row with nullptr gives no text to compare.
    expectStartValues(*panel, {
                                  {"sidechain lowcut slider", 0, 19, "Off"},
                                  {"low shelving freq slider", 0, 20, "20 Hz"},
                                  {"bass boost freq slider", 0, 20, nullptr},
                                  {"tone bass freq slider", 0, 20, nullptr},
                                  {"bc xo slider", 0, 20, nullptr},
                                  {"high shelving freq slider", 0, 500, nullptr},
                                  {"tone treble freq slider", 0, 500, nullptr},
                                  {"dyn comp ratio slider", 0, 1, "1.0"},
                                  {"bc ratio slider", 0, 1, nullptr},
                                  {"bass boost q slider", 0, 1, nullptr},
                              });
    expectSameUnderOtherState();
}

TEST_F(FeaturesTest, SidechainLowcutShowsAndTakesOff)
{
    auto panel = make();
    auto* lowcut = pagedriver::find<SliderWithEndPoints>(*panel, "sidechain lowcut slider");
    ASSERT_NE(lowcut, nullptr);
    EXPECT_EQ(pagedriver::textOf(*lowcut), "Off");
    // The number is typed without its unit, and the slider adds " Hz" when it shows the value.
    pagedriver::typeInto(*lowcut, "80");
    EXPECT_DOUBLE_EQ(lowcut->getValue(), 80.0);
    EXPECT_EQ(pagedriver::textOf(*lowcut), "80 Hz");
    // Typed from 80, so the word itself has to move the value down to the minimum.
    pagedriver::typeInto(*lowcut, "Off");
    EXPECT_DOUBLE_EQ(lowcut->getValue(), 19.0);
    // Only the lower end has a word; the maximum of 200 is shown as a number.
    EXPECT_FALSE(lowcut->textAtMaximum.has_value());
}

TEST_F(FeaturesTest, MovingControlsChangesNothingOutside)
{
    auto panel = make();
    expectNoEffectOutside(*panel);
}

// Moving one control leaves every other control of the panel as it was.
TEST_F(FeaturesTest, MovingOneControlLeavesTheOthers)
{
    auto panel = make();
    // The descriptions are taken before and after and compared position by position, so nothing
    // may add, remove or reorder children in between.
    const auto before = panelprobe::describeAll(*panel);
    auto* strength = pagedriver::find<juce::Slider>(*panel, "dynamic strength slider");
    ASSERT_NE(strength, nullptr);
    strength->setValue(0.7, juce::sendNotificationSync);
    pagedriver::click(*pagedriver::find<juce::ToggleButton>(*panel, "tone toggle button"));
    const auto after = panelprobe::describeAll(*panel);
    // Equal sizes are required first, since the loop uses one index for both lists.
    ASSERT_EQ(after.size(), before.size());
    int changed = 0;
    for (size_t i = 0; i < after.size(); ++i)
        changed += after[i] != before[i] ? 1 : 0;
    // One for the slider and one for the toggle button. A third difference would mean that a
    // control is tied to one of these two.
    EXPECT_EQ(changed, 2);
}

TEST_F(FeaturesTest, ScreenshotWithBackgroundFramesAndWhiteText)
{
    auto panel = make();
    // The area checked for background starts at x 980, y 240: right of the dynamic gain group,
    // which ends at 656 + 312 = 968, and below the bass compressor group, which ends at 12 + 216 =
    // 228. The second area straddles the left edge of the loudness group at x 16.
    const auto image = showAndSave(*panel, "hidden_features");
    EXPECT_EQ(countPixels(image, {980, 240, 210, 150}, isBackground), 210 * 150);
    EXPECT_GT(countPixels(image, {15, 100, 4, 1}, [](juce::Colour c) { return !isBackground(c); }), 0);
}
