// The Distortion view against the real controller: its controls, the curves
// of each mode, the window's limits, when each slider applies, and a plot on
// which no equaliser can be edited; its screenshot with the THD and noise
// curves probed.
#include "roomwright/measurement/DistortionComponent.h"

#include "ThumbDrag.h"
#include "ViewChecks.h"
#include "ViewFixture.h"
#include "ui/DoubleSlider.h"
#include "ui/plot_support.h"

#include <string>

namespace
{
using namespace viewchecks;
using DistortionTest = ViewTest;

// Pins what the view shows before any measurement exists: no update() is called, so texts, ranges
// and styles have to come from the constructor alone.
TEST_F(DistortionTest, ControlsInOrderWithTheirBounds)
{
    DistortionComponent view(&delegate);
    EXPECT_EQ(view.getBounds(), juce::Rectangle<int>(0, 0, 600, 400));
    // Two labels share the name "amplitude scale label", so a name alone does not tell them apart;
    // each row also gives the text and the bounds.
    expectLayout(view, {
        {"spk label", "Loudspeaker", {8, 8, 96, 24}},
        {"spk combo box", "", {108, 4, 316, 24}},
        {"mic label", "Microphone", {8, 32, 96, 24}},
        {"mic combo box", "", {108, 32, 316, 24}},
        {"direct sound label", "Fundamental", {12, 60, 92, 24}},
        {"Direct Sound Range", "", {108, 60, 278, 24}},
        {"amplitude scale label", "scale", {388, 60, 40, 24}},
        {"amplitude scale slider", "", {428, 60, 200, 24}},
        {"amplitude scale label", "Number of harmonics", {428, 6, 140, 24}},
        {"number of harmonics slider", "", {568, 4, 92, 24}},
        {"distortion combo box", "", {428, 32, 228, 24}},
        {"normalize toggle button", "Normalize", {16, 80, 88, 24}},
    });
    auto* type = pagedriver::find<juce::ComboBox>(view, "distortion combo box");
    ASSERT_EQ(type->getNumItems(), 5);
    EXPECT_EQ(type->getItemText(0), "Spectra and Impulse Response");
    EXPECT_EQ(type->getItemText(4), "Perceptual Simultaneous Distortion");
    auto* harmonics = pagedriver::find<juce::Slider>(view, "number of harmonics slider");
    EXPECT_EQ(harmonics->getSliderStyle(), juce::Slider::IncDecButtons);
    EXPECT_EQ(harmonics->getTextBoxPosition(), juce::Slider::TextBoxLeft);
    EXPECT_DOUBLE_EQ(harmonics->getMinimum(), 1.0);
    EXPECT_DOUBLE_EQ(harmonics->getMaximum(), 6.0);
    auto* scale = pagedriver::find<juce::Slider>(view, "amplitude scale slider");
    EXPECT_DOUBLE_EQ(scale->getMinimum(), -100.0);
    EXPECT_DOUBLE_EQ(scale->getMaximum(), 6.0);
    EXPECT_EQ(scale->getTextValueSuffix(), " dB");
    // The plot edits no equaliser; its level axis is always a gain.
    EXPECT_EQ(view.getGraph()->eqMode, 3);
    // Only the working project's spl flag is set. updateTicks() rebuilds the axis from it and must
    // still leave the label a gain.
    delegate.project.display.spl = 1;
    view.updateTicks();
    EXPECT_EQ(view.getGraph()->yLabel, "gain [dB]");
}

// The Normalize button stays in the component tree and keeps its toggle state, but must not be
// visible.
TEST_F(DistortionTest, ListsEveryLoudspeakerAndPositionAndNeverShowsNormalize)
{
    measure(room(3, 3));
    // The display masks admit only loudspeaker 0 and position 0, yet both lists must have all
    // three entries. The stored choices count from 0 and the names from 1, so spk 2 reads "S3" and
    // mic 1 reads "M2".
    delegate.project.display.spk_include = 0b001;
    delegate.project.display.mic_include = 0b001;
    delegate.project.distortion.spk = 2;
    delegate.project.distortion.mic = 1;
    DistortionComponent view(&delegate);
    view.update();
    auto* spk = pagedriver::find<juce::ComboBox>(view, "spk combo box");
    auto* mic = pagedriver::find<juce::ComboBox>(view, "mic combo box");
    EXPECT_EQ(spk->getNumItems(), 3);
    EXPECT_EQ(mic->getNumItems(), 3);
    EXPECT_EQ(spk->getText(), "S3");
    EXPECT_EQ(mic->getText(), "M2");
    auto* normalize = pagedriver::find<juce::ToggleButton>(view, "normalize toggle button");
    EXPECT_FALSE(normalize->isVisible());
    EXPECT_EQ(normalize->getToggleState(), currentProject.distortion.normalize != 0);
    showAndSave(view, "distortion-lists");
    // Asked again after showAndSave(), so that putting the view on screen does not bring the
    // button back.
    EXPECT_FALSE(normalize->isVisible());
}

// Runs each mode with one or two harmonics and compares the curve names in their order. The total
// appears only from two harmonics on, and mode 3 leaves it out even then.
TEST_F(DistortionTest, CurvesOfEachModeAndHarmonicCount)
{
    measure(room(1, 1));
    DistortionComponent view(&delegate);
    view.update();
    // The name carries the window's limits, so this text also fixes the start-up window at 0 to 3
    // ms.
    const std::string ir = "Impulse Response of Fundamental 0.0 - 3.0 ms";
    const struct
    {
        // harmonics counts those above the fundamental: 2 means the second and the third.
        int type, harmonics;
        std::vector<std::string> names;
    } cases[] = {
        {0, 1, {"Fundamental", ir, "Harmonic Distortion 2", "Noise"}},
        {0, 2, {"Fundamental", ir, "Harmonic Distortion 2", "Harmonic Distortion 3", "Total Harmonic Distortion (THD)",
                "Noise"}},
        {1, 1, {"Harmonic Distortion 2", "Noise"}},
        {1, 2, {"Harmonic Distortion 2", "Harmonic Distortion 3", "Total Harmonic Distortion (THD)", "Noise"}},
        {2, 2, {"Harmonic Distortion 2", "Harmonic Distortion 3", "Total Harmonic Distortion (THD)"}},
        {3, 2, {"Harmonic Distortion 2", "Harmonic Distortion 3", "Audibility Threshold"}},
        {4, 1, {"Harmonic Distortion 2", "Audibility Threshold"}},
        {4, 2, {"Harmonic Distortion 2", "Harmonic Distortion 3", "Total Harmonic Distortion (THD)",
                "Audibility Threshold"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.harmonics);
        // The count goes in through the controller, while the mode is chosen in the combo box.
        // That way the box's own path into currentProject is tested with each count.
        delegate.project.distortion.n_harmonics = c.harmonics;
        delegate.setDistortionView(delegate.project.distortion);
        view.update(); // as the host does on the broadcast
        // The box's choices count from 1 and the stored type from 0, so type 3 is chosen as 4.
        pagedriver::choose(dialogs, *pagedriver::find<juce::ComboBox>(view, "distortion combo box"), c.type + 1);
        EXPECT_EQ(currentProject.distortion.type, c.type);
        EXPECT_EQ(namesOf(view), c.names);
    }
}

// Nothing here calls view.update() after a click, so the click itself has to store the count,
// recompute and rebuild the curves.
TEST_F(DistortionTest, HarmonicsApplyAtEveryStep)
{
    measure(room(1, 1));
    DistortionComponent view(&delegate);
    view.update();
    auto* harmonics = pagedriver::find<juce::Slider>(view, "number of harmonics slider");
    juce::Button* up = nullptr;
    // A slider in the IncDecButtons style holds its two buttons as children. The one that counts
    // up is recognised by its text.
    for (auto* c : harmonics->getChildren())
        if (auto* b = dynamic_cast<juce::Button*>(c); b != nullptr && b->getButtonText() == "+")
            up = b;
    ASSERT_NE(up, nullptr);
    // The first click must give 3, so the start-up count has to be 2; the fourth click reaches the
    // slider's maximum of 6.
    for (int n = 3; n <= 6; ++n) {
        SCOPED_TRACE(n);
        pagedriver::click(*up);
        EXPECT_EQ(currentProject.distortion.n_harmonics, n);
        EXPECT_FALSE(delegate.recomputeDistortion);
        // Fundamental and impulse response come first, then n harmonics, then the total and the
        // noise. For n = 3 that makes 7 curves, and the last harmonic, at index 1 + 3 = 4, is
        // "Harmonic Distortion 4".
        EXPECT_EQ(view.getNumCurves(), 2 + n + 2);
        EXPECT_EQ(view.getCurve(1 + n).name, "Harmonic Distortion " + juce::String(n + 1));
    }
}

TEST_F(DistortionTest, WindowStaysInsideItsLimitsAndApart)
{
    // The upper end is the smaller of 200 ms and the longest impulse response: 500 gives 200, 150
    // gives 150.
    const struct
    {
        float irLenMaxMs;
        double upper;
    } cases[] = {{500.0f, 200.0}, {150.0f, 150.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.irLenMaxMs);
        // Set before the view is built, and a new view is made for each case, so the slider's
        // range starts from this value.
        delegate.project.display.ir_len_max_ms = c.irLenMaxMs;
        DistortionComponent view(&delegate);
        view.update();
        auto& window = windowOf(view);
        EXPECT_DOUBLE_EQ(window.slider.getMinimum(), -20.0);
        EXPECT_DOUBLE_EQ(window.slider.getMaximum(), c.upper);
        // Typing beyond the ends keeps the values inside.
        pagedriver::typeInto(window.upperLabel, "900");
        EXPECT_FLOAT_EQ(currentProject.distortion.ds_stop_ms, (float)c.upper);
        pagedriver::typeInto(window.lowerLabel, "-50");
        EXPECT_FLOAT_EQ(currentProject.distortion.ds_start_ms, -20.0f);
        // Dragging the lower thumb onto the upper one keeps them 1 ms apart.
        pagedriver::typeInto(window.upperLabel, "3");
        listener.changes.clear();
        // The lower value is at -20 after the typing above, so the drag crosses the whole gap up
        // to the upper thumb at 3.
        ThumbDrag drag(window.slider, window.slider.getMinValue(), 3.0);
        // Nothing is broadcast while the thumb is held; the new window applies on release.
        EXPECT_TRUE(listener.changes.empty());
        drag.release();
        pagedriver::settle();
        // The upper thumb was pushed along.
        EXPECT_GT(currentProject.distortion.ds_start_ms, 2.0f);
        // If the lower thumb ends at 3.0, the upper one has to be at 4.0 or beyond. The small
        // allowance covers float rounding of the two stored values.
        EXPECT_GE(currentProject.distortion.ds_stop_ms - currentProject.distortion.ds_start_ms, 1.0f - 1e-4f);
        EXPECT_LE(currentProject.distortion.ds_stop_ms, (float)c.upper);
    }
}

TEST_F(DistortionTest, ScaleAppliesAtTheEndOfADrag)
{
    measure(room(1, 1));
    DistortionComponent view(&delegate);
    view.update();
    auto* scale = pagedriver::find<juce::Slider>(view, "amplitude scale slider");
    listener.changes.clear();
    scale->setValue(-40.0, juce::sendNotificationSync); // moving, not yet let go
    // The applied range still has its start value of 0, because a change of value without the end
    // of a drag is not stored.
    EXPECT_FLOAT_EQ(currentProject.distortion.ds_y_range_dB, 0.0f);
    // JUCE treats a typed value as a complete drag with a start and an end, so this one applies at
    // once.
    pagedriver::typeInto(*scale, "-30");
    EXPECT_FLOAT_EQ(currentProject.distortion.ds_y_range_dB, -30.0f);
    EXPECT_FALSE(delegate.recomputeDistortion);
}

// The Overview's equaliser shown, with a bell of the selected loudspeaker: a
// hover or a press on the distortion plot along the level where that curve
// would lie offers nothing and changes no equaliser.
TEST_F(DistortionTest, PlotEditsNoEqualiser)
{
    measure(room(2, 1));
    addBell(0, 1000.0f);
    // Working and applied project get the same settings, so the equaliser counts as shown
    // whichever of the two is read.
    for (ProjectState* p : {&delegate.project, &currentProject}) {
        p->overview.eq_show = 1;
        p->display.spk_select = 0;
    }
    delegate.updateCalibrationParams(false);
    DistortionComponent view(&delegate);
    view.update();
    ASSERT_GT(view.getNumCurves(), 0);
    GraphDisplay& plot = *view.getGraph();
    plot.setSize(600, 300);
    // A copy of the whole mixer state, compared byte by byte at the end, so that a change to any
    // band would be noticed.
    const MixerState before = currentMixer;
    listener.changes.clear();
    // Where the pointer goes: a grid over the plot fine enough to meet the
    // equaliser curve, as a plot of the Overview's mode shows.
    std::vector<juce::Point<int>> points;
    // Four columns of points, 2 pixels apart vertically. Pixel rows grow downwards, so yMax gives
    // the first row and yMin the last.
    for (double kHz : {0.1, 0.5, 1.0, 2.0})
        for (int y = (int)plot.yToPixel(plot.yMax) + 1; y < (int)plot.yToPixel(plot.yMin); y += 2)
            points.emplace_back(juce::roundToInt(plot.xToPixel(kHz)), y);
    {
        // The block ends this pointer window before the second plot below gets its own.
        plottest::PointerWindow pointer(plot);
        for (auto at : points) {
            pointer.move(at);
            EXPECT_EQ(plot.hintText, "");
            EXPECT_EQ(plot.hoverText, "");
            pointer.press(at);
            pointer.release(at);
        }
    }
    EXPECT_TRUE(dialogs.requests().empty());
    EXPECT_TRUE(mixertest::sameBytes(before, currentMixer));
    EXPECT_TRUE(listener.changes.empty());

    // The same places on a plot of the Overview's mode with the same axes
    // meet the equaliser curve.
    GraphDisplay overviewMode(&delegate, MEZDelegate::EqPlotOverview);
    // The counter-check: without it the test would also pass if the points simply missed the
    // equaliser curve. Size, axes and margins are copied so that each pixel stands for the same
    // frequency and level on both plots.
    overviewMode.setSize(plot.getWidth(), plot.getHeight());
    overviewMode.xTransform = plot.xTransform;
    overviewMode.xMin = plot.xMin;
    overviewMode.xMax = plot.xMax;
    overviewMode.yMin = plot.yMin;
    overviewMode.yMax = plot.yMax;
    overviewMode.marginLeft = plot.marginLeft;
    overviewMode.marginTop = plot.marginTop;
    overviewMode.marginRight = plot.marginRight;
    overviewMode.marginBottom = plot.marginBottom;
    plottest::PointerWindow pointer(overviewMode);
    int hints = 0;
    for (auto at : points) {
        pointer.move(at);
        // Only a few of the points lie near the curve, so hints are counted and one is enough. The
        // pointer only moves here and never presses, which is why no change may be broadcast.
        hints += overviewMode.hintText == "Click to add a new EQ" ? 1 : 0;
    }
    EXPECT_GT(hints, 0);
    EXPECT_TRUE(listener.changes.empty());
}

TEST_F(DistortionTest, ScreenshotWithThdAndNoise)
{
    measure(room(1, 1));
    // The synthetic room adds no distortion and no noise: harmonics and
    // noise lie 130 .. 170 dB down.
    delegate.project.distortion.n_harmonics = 3;
    // The range has to reach below the 170 dB mentioned above, or the curves would fall under the
    // plot's lower edge.
    delegate.project.distortion.range_dB = 180.0f;
    delegate.setDistortionView(delegate.project.distortion);
    DistortionComponent view(&delegate);
    view.setSize(800, 400);
    view.update();
    ASSERT_EQ(namesOf(view).back(), "Noise");
    const juce::Image image = showAndSave(view, "distortion");
    // Half-transparent yellow (THD) and orangered (noise) over 0xff333333,
    // in the plot's left half, away from the legend.
    auto area = view.getGraph()->plotArea() + view.getGraph()->getPosition();
    area = area.withWidth(area.getWidth() / 2);
    // Half of 255 plus half of the background's 51 is 153, or 0x99; a channel at 0 gives 25, or
    // 0x19. The allowance of 3 takes up rounding in the blending.
    auto near = [](juce::Colour c, int r, int g, int b) {
        return std::abs(c.getRed() - r) <= 3 && std::abs(c.getGreen() - g) <= 3 && std::abs(c.getBlue() - b) <= 3;
    };
    int yellow = 0, orangered = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x) {
            const auto c = image.getPixelAt(x, y);
            yellow += near(c, 0x99, 0x99, 0x19) ? 1 : 0;
            orangered += near(c, 0x99, 0x3b, 0x19) ? 1 : 0;
        }
    EXPECT_GT(yellow, 100);
    EXPECT_GT(orangered, 100);
}
} // namespace
