// The loudspeaker compressor/limiter panel: its children as its table makes
// them, their start values, the "Strength" end texts, no effect outside.
#include "roomwright/testing/LimiterComponent.h"

#include "PanelFixture.h"

namespace
{
using LimiterTest = PanelTest<LimiterComponent>;
using panelprobe::Counts;
} // namespace

// Compares a new panel with literal tables of counts, sampled children, labels and slider ranges.
// Several children share plain names such as "label" and "slider", so the tables tell them apart
// by child index or by their position among children of the same name, and reordering the panel's
// controls changes what a row refers to.
TEST_F(LimiterTest, ChildrenByKindNameTextAndBounds)
{
    auto panel = make();
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(0, 0, 1200, 400));
    // groups, labels, toggles, combos, multiselects, sliders, end-point sliders
    EXPECT_EQ(panelprobe::count(*panel), (Counts{0, 20, 7, 1, 1, 15, 1}));
    // 20 + 7 + 1 + 1 + 15 + 1 = 45, with no groups and no child of a further kind.
    ASSERT_EQ(panel->getNumChildComponents(), 45);

    // The text tells apart what the name does not: "limiter toggle button" is the name of both
    // "Limiter" at 25 and "Sidechain" at 33. The space at the start of " on gain label" is part of
    // that name.
    expectSamples(*panel, {
                              {0, "limiter on toggle button", "On", {25, 21, 48, 24}},
                              {1, "modules combo box", "", {49, 54, 200, 24}},
                              {3, "label", "Level: -120 dB", {340, 52, 96, 24}},
                              {4, "spks label", "Loudspeakers", {61, 90, 96, 24}},
                              {5, "spk select combo box", "", {161, 90, 300, 24}},
                              {6, " on gain label", "On Gain", {101, 123, 60, 24}},
                              {7, "on gain slider", "0.0 dB", {160, 124, 296, 24}},
                              {18, "comp ratio slider", "1.0", {183, 258, 200, 24}},
                              {25, "limiter toggle button", "Limiter", {411, 186, 73, 20}},
                              {33, "limiter toggle button", "Sidechain", {720, 186, 88, 20}},
                              {40, "slider", "Off", {831, 282, 200, 24}},
                              {42, "slider", "20 Hz", {831, 306, 200, 24}},
                              {44, "slider", "0 dB", {831, 330, 200, 24}},
                          });

    const int right = juce::Justification::centredRight, left = juce::Justification::centredLeft;
    expectLabels(*panel, {
                             {"label", 0, "Level: -120 dB", 13.0f, left},
                             {"spks label", 0, "Loudspeakers", 15.0f, right},
                             {"label", 1, "Gain: 0 dB", 13.0f, left},
                             {"comp gain label", 0, "Gain", 13.0f, right},
                             {"label", 2, "Gain: 0 dB", 13.0f, left},
                             {"label", 7, "Thr Trim", 13.0f, right},
                         });
    // Editors of black text on a clear background.
    for (auto* l : panelprobe::childrenOf<juce::Label>(*panel))
    {
        // findColour gives the label's own colour or, where it has none, the one from the look and
        // feel, so this tests the colour that takes effect.
        EXPECT_EQ(l->findColour(juce::TextEditor::textColourId), juce::Colours::black) << l->getText();
        // Only the alpha is compared: with 0 nothing is painted, whatever the other components of
        // the colour are.
        EXPECT_EQ(l->findColour(juce::TextEditor::backgroundColourId).getAlpha(), 0) << l->getText();
    }

    // Position 2 among the children named "slider" is the strength, from -21 to 0 in steps of 1.
    // Its two ends are the values that read "Full" and "Off".
    expectSliders(*panel, {
                              {"thr trim slider", 0, 0, 20, 1, " dB", 60},
                              {"comp attack slider", 0, 1, 200, 0.1, " ms", 60},
                              {"lim attack slider", 0, 0, 100, 0.1, " ms", 60},
                              {"lim release slider", 0, 1, 200, 0.1, " ms", 60},
                              {"slider", 0, 0, 30, 1, " ms", 60},
                              {"slider", 2, -21, 0, 1, " dB", 60},
                              {"slider", 3, 20, 200, 1, " Hz", 60},
                          });
    EXPECT_FALSE(panel->isTimerRunning());
}

TEST_F(LimiterTest, StartsAtDefaultsWhateverTheController)
{
    auto panel = make();
    // Most rows are sliders that cannot start at 0 because their range begins at 1 or 20. The
    // strength is here for its text: it starts at 0, which is its maximum, and therefore reads
    // "Off".
    expectStartValues(*panel, {
                                  {"comp ratio slider", 0, 1, "1.0"},
                                  {"comp attack slider", 0, 1, "1.0 ms"},
                                  {"comp release slider", 0, 1, "1.0 ms"},
                                  {"lim release slider", 0, 1, "1.0 ms"},
                                  {"slider", 3, 20, "20 Hz"}, // "Spk Rolloff"
                                  {"slider", 2, 0, "Off"},    // "Strength"
                              });
    expectSameUnderOtherState();
}

TEST_F(LimiterTest, StrengthShowsAndTakesItsEndTexts)
{
    auto panel = make();
    // No position is given because the type is enough: the panel has a single end-point slider.
    // Searched as a plain slider, the same control is number 2 of that name.
    auto* strength = pagedriver::find<SliderWithEndPoints>(*panel, "slider");
    ASSERT_NE(strength, nullptr);
    EXPECT_EQ(pagedriver::textOf(*strength), "Off");
    strength->setValue(-21, juce::sendNotificationSync);
    EXPECT_EQ(pagedriver::textOf(*strength), "Full");
    strength->setValue(-7, juce::sendNotificationSync);
    EXPECT_EQ(pagedriver::textOf(*strength), "-7 dB");
    struct Typed
    {
        const char* text;
        double value;
    };
    // The order makes each entry change the value, from -7 to -21, 0, -3 and back to -21, so an
    // entry that was ignored would fail. "Full" comes twice to be tried from two different values.
    for (const auto& t : {Typed{"Full", -21}, Typed{"Off", 0}, Typed{"-3", -3}, Typed{"Full", -21}})
    {
        pagedriver::typeInto(*strength, t.text);
        EXPECT_DOUBLE_EQ(strength->getValue(), t.value) << t.text;
    }
}

TEST_F(LimiterTest, BoxesOfferNothing)
{
    auto panel = make();
    auto* modules = pagedriver::find<juce::ComboBox>(*panel, "modules combo box");
    ASSERT_NE(modules, nullptr);
    // The answer is set up before the popup opens, since JUCE shows a combo box's menu
    // asynchronously; settle() then comes before the menu is read. In JUCE a menu result of 0
    // means that nothing was picked.
    dialogs.expectMenu(0);
    modules->showPopup();
    pagedriver::settle();
    const auto menu = dialogs.last();
    // JUCE puts a single disabled entry into the popup of a combo box without items, so one entry
    // here means an empty box. The size is required first because items[0] is read next.
    ASSERT_EQ(menu.items.size(), 1u);
    EXPECT_EQ(menu.items[0].text, "(no choices)");
    EXPECT_FALSE(menu.items[0].enabled);
    // The multiselect is asked for its number of items directly, without opening a menu.
    EXPECT_EQ(pagedriver::find<MultiselectComboBox>(*panel, "spk select combo box")->getNumItems(), 0);
}

TEST_F(LimiterTest, MovingControlsChangesNothingOutside)
{
    auto panel = make();
    expectNoEffectOutside(*panel);
}

TEST_F(LimiterTest, ScreenshotWithBackgroundAndWhiteText)
{
    auto panel = make();
    // The strip checked for background begins at x 1060, right of the sliders in the last column,
    // which end at 831 + 200 = 1031. The white text is looked for in exactly the bounds of the
    // level label, child 3.
    const auto image = showAndSave(*panel, "hidden_limiter");
    EXPECT_EQ(countPixels(image, {1060, 20, 120, 360}, isBackground), 120 * 360);
    EXPECT_GT(countPixels(image, {340, 52, 96, 24}, isWhiteText), 0); // "Level: -120 dB"
}
