// The Decay view against the real controller: its controls, the window
// slider's range and when its edits apply, the slice names the controller
// gives, normalisation, and its screenshot.
#include "roomwright/measurement/WaterfallComponent.h"

#include "ThumbDrag.h"
#include "ViewChecks.h"
#include "ViewFixture.h"
#include "roomwright/measurement/CurvePalette.h"
#include "ui/DoubleSlider.h"

#include <string>

namespace
{
using namespace viewchecks;
// Drives the Decay view through its own controls and compares what it shows with what reaches the
// project. Tests set up delegate.project first, then build the view on the delegate; those that
// read curves also measure a room and call update() before doing so. Edits made through the
// controls are read back from currentProject, and notifications from listener.changes. With the
// equaliser off, curve 0 is the direct sound and seven slices follow it, which the curve counts
// and indices below rely on.
class DecayTest : public ViewTest
{
protected:
    // The measurement with the Decay view's equaliser off.
    void measureDecay(const SyntheticRoom& r)
    {
        measure(r);
        // Both copies are cleared: the view is built on the delegate, while tests read results
        // from currentProject.
        for (ProjectState* p : {&delegate.project, &currentProject})
            p->waterfall.eq = 0;
    }
};

TEST_F(DecayTest, ControlsInOrderWithTheirBounds)
{
    WaterfallComponent view(&delegate);
    EXPECT_EQ(view.getBounds(), juce::Rectangle<int>(0, 0, 600, 500));
    // Two entries share the name "show label"; only their texts, Show and Range, and their bounds
    // tell them apart.
    expectLayout(view, {
        {"mic label", "Microphone", {8, 32, 96, 24}},
        {"mic combo box", "", {108, 32, 316, 24}},
        {"show eq toggle button", "Equalizer", {540, 4, 80, 24}},
        {"show label", "Show", {456, 4, 80, 24}},
        {"spk label", "Loudspeaker", {8, 4, 96, 24}},
        {"spk combo box", "", {108, 4, 316, 24}},
        {"direct sound label", "Direct Sound", {8, 60, 96, 24}},
        {"Direct Sound Range", "", {108, 60, 272, 24}},
        {"normalize toggle button", "Normalize", {386, 62, 90, 20}},
        {"show label", "Range", {456, 32, 80, 24}},
        {"range", "", {540, 32, 120, 24}},
    });
    EXPECT_EQ(view.getGraph()->eqMode, 2);
    auto* range = pagedriver::find<juce::ComboBox>(view, "range");
    ASSERT_EQ(range->getNumItems(), 6);
    const char* items[] = {"100 ms", "200 ms", "300 ms", "400 ms", "600 ms", "1000 ms"};
    for (int i = 0; i < 6; ++i) {
        // Ids start at 1 because JUCE uses id 0 for "nothing selected".
        EXPECT_EQ(range->getItemId(i), i + 1);
        EXPECT_EQ(range->getItemText(i), items[i]);
    }
    EXPECT_EQ(pagedriver::find<juce::ComboBox>(view, "spk combo box")->getTooltip(), "Loudspeaker Position to show");
    EXPECT_EQ(pagedriver::find<juce::ComboBox>(view, "mic combo box")->getTooltip(), "Microphone Position to show");
    auto& window = windowOf(view);
    // A skew below 1 gives the low end more of the track: over -20 to 200 ms, 0 ms sits about 38 %
    // along instead of 9 %.
    EXPECT_DOUBLE_EQ(window.slider.getSkewFactor(), 0.4);
    EXPECT_DOUBLE_EQ(window.thumbGap, 1.0);
    // Keeps the text from the first space on, so the unit is checked whatever the number is.
    EXPECT_EQ(window.lowerLabel.getText().fromFirstOccurrenceOf(" ", true, false), " ms");
}

TEST_F(DecayTest, WindowStopsAtTheLongestResponseWindowAndAt200Ms)
{
    // The upper limit is the smaller of ir_len_max_ms and 200: 500 gives 200, 150 stays 150, and
    // 200 is the boundary itself.
    const struct
    {
        float irLenMaxMs;
        double upper;
    } cases[] = {{500.0f, 200.0}, {150.0f, 150.0}, {200.0f, 200.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.irLenMaxMs);
        // Set before construction, as the range is checked without a call to update().
        delegate.project.display.ir_len_max_ms = c.irLenMaxMs;
        WaterfallComponent built(&delegate);
        auto& window = windowOf(built);
        EXPECT_DOUBLE_EQ(window.slider.getMinimum(), -20.0);
        EXPECT_DOUBLE_EQ(window.slider.getMaximum(), c.upper);
        EXPECT_DOUBLE_EQ(window.lowerMin, -20.0);
        // One thumbGap above the lowest start: -20 + 1 = -19.
        EXPECT_DOUBLE_EQ(window.upperMin, -19.0);
        EXPECT_DOUBLE_EQ(window.upperMax, c.upper);
        EXPECT_DOUBLE_EQ(window.upperInterval, 0.1);
    }
    // update follows a changed longest window.
    delegate.project.display.ir_len_max_ms = 150.0f;
    // Built with a limit of 150, so the 200 expected below can only come from update(), which must
    // move the slider's range and upperMax together.
    WaterfallComponent view(&delegate);
    delegate.project.display.ir_len_max_ms = 500.0f;
    view.update();
    EXPECT_DOUBLE_EQ(windowOf(view).slider.getMaximum(), 200.0);
    EXPECT_DOUBLE_EQ(windowOf(view).upperMax, 200.0);
}

TEST_F(DecayTest, TypedWindowAppliesAtOnceADragAtItsEnd)
{
    measureDecay(room(2, 1));
    WaterfallComponent view(&delegate);
    view.update();
    ASSERT_EQ(view.getNumCurves(), 8);
    auto& window = windowOf(view);

    // Drops the notifications of the setup, so that only the edit's own are compared.
    listener.changes.clear();
    pagedriver::typeInto(window.upperLabel, "2.5");
    EXPECT_FLOAT_EQ(currentProject.waterfall.ds_stop_ms, 2.5f);
    EXPECT_FLOAT_EQ(delegate.project.waterfall.ds_stop_ms, 2.5f);
    EXPECT_EQ(listener.changes, (std::vector<int> {MEZDelegate::ChangeDisplay}));
    EXPECT_FALSE(delegate.recomputeWaterfall); // redrawn at once
    // The name carries whole milliseconds: 2.5 appears as 2.
    EXPECT_EQ(view.getCurve(0).name, "0 - 2 ms (direct)");

    // A drag of the lower thumb: nothing until it ends.
    listener.changes.clear();
    ThumbDrag drag(window.slider, window.slider.getMinValue(), -10.0);
    // JUCE numbers the lower thumb 1 and the upper one 2.
    EXPECT_EQ(window.getThumbBeingDragged(), 1);
    // The slider has already moved while the project still holds 0. The drag need not land exactly
    // on -10, so the test asks for less than -5 and later compares the project with the slider
    // itself.
    EXPECT_LT(window.slider.getMinValue(), -5.0);
    EXPECT_FLOAT_EQ(currentProject.waterfall.ds_start_ms, 0.0f);
    EXPECT_TRUE(listener.changes.empty());
    drag.release();
    pagedriver::settle();
    EXPECT_FLOAT_EQ(currentProject.waterfall.ds_start_ms, (float)window.slider.getMinValue());
    EXPECT_LT(currentProject.waterfall.ds_start_ms, -5.0f);
    EXPECT_EQ(count(MEZDelegate::ChangeDisplay), 1);
    EXPECT_FALSE(delegate.recomputeWaterfall);
}

TEST_F(DecayTest, RangeNamesTheSlicesAsTheControllerGivesThem)
{
    measureDecay(room(2, 1));
    delegate.project.display.ir_len_max_ms = 300.0f;
    delegate.setDisplayState(delegate.project.display);
    delegate.project.waterfall.ds_start_ms = 0.0f;
    delegate.project.waterfall.ds_stop_ms = 3.0f;
    delegate.setWaterfallView(delegate.project.waterfall);
    WaterfallComponent view(&delegate);
    view.update();

    // 4 is the item id of "400 ms"; range_idx counts from 0 and so becomes 3.
    pagedriver::choose(dialogs, *pagedriver::find<juce::ComboBox>(view, "range"), 4);
    EXPECT_EQ(currentProject.waterfall.range_idx, 3);
    // The number after the dash is ir_len_max_ms, 300 here, and not the 400 ms just chosen.
    EXPECT_EQ(namesOf(view), (std::vector<std::string> {"0 - 3 ms (direct)", "0 - 300 ms", "50 - 300 ms",
                                                         "100 - 300 ms", "150 - 300 ms", "200 - 300 ms",
                                                         "300 - 300 ms", "400 - 300 ms"}));
    for (int i = 0; i < view.getNumCurves(); ++i)
        EXPECT_EQ(view.getCurve(i).colour, curvePalette::colour(i));
}

TEST_F(DecayTest, NormalizeDrawsTheFirstSliceFlatAtZero)
{
    measureDecay(room(2, 1));
    addBell(0, 1000.0f);
    WaterfallComponent view(&delegate);
    view.update();

    // slice1 is the index of the first slice after the direct sound. Switching the equaliser on
    // puts two more curves in front, so it moves from 1 to 3 and the total from 8 to 10.
    const struct
    {
        bool eq;
        int slice1;
    } cases[] = {{false, 1}, {true, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eq);
        auto* eq = pagedriver::find<juce::ToggleButton>(view, "show eq toggle button");
        // One view serves both cases, so a button is clicked only when its state differs; a second
        // click on Normalize would turn it off again.
        if (eq->getToggleState() != c.eq)
            pagedriver::click(*eq);
        auto* normalize = pagedriver::find<juce::ToggleButton>(view, "normalize toggle button");
        if (!normalize->getToggleState())
            pagedriver::click(*normalize);
        EXPECT_EQ(currentProject.waterfall.normalize, 1);
        EXPECT_EQ(currentProject.waterfall.eq, c.eq ? 1 : 0);
        ASSERT_EQ(view.getNumCurves(), c.slice1 + 7);
        const auto& flat = view.getCurve(c.slice1);
        EXPECT_EQ(flat.name, "0 - " + juce::String((int)currentProject.display.ir_len_max_ms) + " ms");
        // The comparison has no tolerance, and ASSERT stops at the first point off zero.
        for (int b = 0; b < flat.numPoints; ++b)
            ASSERT_EQ(flat.y[b], 0.0f) << b;
        // The direct sound is not flat.
        const auto& direct = view.getCurve(c.slice1 - 1);
        // Guards against a normalisation that flattens every curve. One point unlike the first is
        // enough.
        bool varies = false;
        for (int b = 1; b < direct.numPoints; ++b)
            varies = varies || direct.y[b] != direct.y[0];
        EXPECT_TRUE(varies);
    }
}

TEST_F(DecayTest, Screenshot)
{
    measureDecay(room(2, 1));
    WaterfallComponent view(&delegate);
    view.setSize(800, 500);
    view.update();
    ASSERT_EQ(view.getNumCurves(), 8);
    const juce::Image image = showAndSave(view, "decay");
    // x = 2 lies left of the labels, which start at 8, so this samples the background.
    EXPECT_EQ(image.getPixelAt(2, 300).getARGB(), 0xff333333u);
    // Slice 1 in red crosses the plot.
    EXPECT_TRUE(screens::hasColour(image, juce::Colour(0xffff0000)));
}
} // namespace
