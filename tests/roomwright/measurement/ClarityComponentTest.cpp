// The Clarity view against the real controller: its controls, the axis
// ticks, the curves in dB and in linear mode with the negative part folded
// below zero, the band texts and the band change, the lock flag, the
// loudspeaker and position choices, the band parameters applied at the end
// of a drag, and the fit.
#include "roomwright/measurement/ClarityComponent.h"
#include "roomwright/measurement/CurvePalette.h"

#include "ThumbDrag.h"
#include "ViewChecks.h"
#include "ViewFixture.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
using namespace viewchecks;
using ClarityTest = ViewTest;

// Dereferences the result of the lookup without a check, so the view passed in has to contain a
// list with this very name. The reference points at a child of the view and must not outlive it.
MultiselectComboBox& speakerList(ClarityComponent& view)
{
    return *pagedriver::find<MultiselectComboBox>(view, "loudspeaker select combo box");
}

// The name has to match the component name character for character, "ER legnth" included, because
// the result of the lookup is dereferenced unchecked.
juce::Slider& slider(ClarityComponent& view, const char* name)
{
    return *pagedriver::find<juce::Slider>(view, name);
}

// The answer is queued before the popup opens, so that it is ready when the menu asks for it. The
// id is the item id, which starts at 1, and not the row. Choosing an item flips its tick, so the
// same call serves for ticking and for the attempt to untick.
void chooseInList(ScriptedDialogs& dialogs, MultiselectComboBox& list, int id)
{
    dialogs.expectMenu(id);
    list.showPopup();
    pagedriver::settle();
    pagedriver::settle();
}

// Copies the samples, because the curve only points at them and the tests compare them with what a
// later update() has produced.
std::vector<float> valuesOf(const GraphDisplay::Curve& c)
{
    return std::vector<float>(c.y, c.y + c.numPoints);
}

// No update() is called here, so this is the state the constructor leaves. That is why the band
// items still read "Band 1" to "Band 4" and not the texts with levels that update() puts in. The
// rectangles are x, y, width and height.
TEST_F(ClarityTest, ControlsInOrderWithTheirBounds)
{
    ClarityComponent view(&delegate);
    EXPECT_EQ(view.getBounds(), juce::Rectangle<int>(0, 0, 600, 500));
    expectLayout(view, {
        {"loudspeakers label", "Loudspeakers", {8, 4, 96, 24}},
        {"loudspeaker select combo box", "", {108, 4, 316, 24}},
        {"mic label", "Microphone", {8, 36, 96, 24}},
        {"mic combo box", "", {108, 36, 316, 24}},
        {"band label", "Band", {8, 68, 96, 24}},
        {"band combo box", "", {108, 68, 180, 24}},
        {"ER length label", "ER length", {428, 2, 84, 24}},
        {"ER legnth", "", {512, 2, 140, 24}},
        {"Reverb gain label", "Reverb gain", {428, 24, 84, 24}},
        {"Reverb gain", "", {512, 26, 140, 20}},
        {"Reverb time label", "RT60", {428, 44, 84, 24}},
        {"Reverb time", "", {512, 48, 140, 20}},
        {"optimize button", "", {468, 70, 64, 20}},
        {"sorting on toggle button", "Sort", {538, 69, 52, 20}},
        {"toggle button", "Linear", {592, 69, 64, 20}},
    });
    EXPECT_EQ(pagedriver::find<juce::TextButton>(view, "optimize button")->getButtonText(), "Optimize");
    // This flag goes with the refusal tested in TheLastTickedLoudspeakerStays: one loudspeaker has
    // to remain ticked.
    EXPECT_FALSE(speakerList(view).allowEmptySelection);
    EXPECT_EQ(speakerList(view).getExplicitFocusOrder(), 1);
    auto* band = pagedriver::find<juce::ComboBox>(view, "band combo box");
    ASSERT_EQ(band->getNumItems(), 4);
    EXPECT_EQ(band->getItemText(3), "Band 4");
    // Item ids are the band index plus one, since a combo box reserves id 0 for "nothing
    // selected".
    EXPECT_EQ(band->getItemId(3), 4);

    // name, minimum, maximum, step, suffix
    const struct
    {
        const char* name;
        double min, max, step;
        const char* suffix;
    } sliders[] = {
        {"ER legnth", 10.0, 100.0, 5.0, " ms"},
        {"Reverb gain", -20.0, 0.0, 0.1, " dB"},
        {"Reverb time", 100.0, 2000.0, 50.0, " ms"},
    };
    for (const auto& s : sliders) {
        SCOPED_TRACE(s.name);
        juce::Slider& sl = slider(view, s.name);
        EXPECT_DOUBLE_EQ(sl.getMinimum(), s.min);
        EXPECT_DOUBLE_EQ(sl.getMaximum(), s.max);
        EXPECT_DOUBLE_EQ(sl.getInterval(), s.step);
        EXPECT_EQ(sl.getTextValueSuffix(), s.suffix);
        EXPECT_EQ(sl.getSliderStyle(), juce::Slider::LinearHorizontal);
        EXPECT_EQ(sl.getTextBoxPosition(), juce::Slider::TextBoxRight);
        EXPECT_EQ(sl.getTextBoxWidth(), 55);
        EXPECT_EQ(sl.getTextBoxHeight(), 20);
    }
    const GraphDisplay& plot = *view.getGraph();
    EXPECT_EQ(plot.eqMode, 3);
    EXPECT_EQ(plot.marginLeft, 50);
    EXPECT_EQ(plot.xLabel, "time [ms]");
    EXPECT_EQ(plot.yLabel, "[dB]");
    // The range before any update is already the dB one, with the top at 0 and the bottom at -60.
    EXPECT_FLOAT_EQ(view.getTop(), 0.0f);
    EXPECT_FLOAT_EQ(view.getBottom(), -60.0f);
}

// The level ladder 20, 10, 5, 2, 1, 0.2 with more than seven steps; its
// ticks k * step between the truncated ends, at most 100.
TEST_F(ClarityTest, LevelTicks)
{
    // The step is the first of the ladder that divides the span into more than seven. Ends that
    // are no multiple of it are truncated towards zero: for 1.0 .. -1.3 with 0.2, k runs from -6
    // (-1.3 / 0.2 = -6.5) to 5, which makes 12 ticks from -1.2 to 1.0. For the span of a million a
    // step of 2000 would still give 501 ticks, while 20000 gives 51.
    const struct
    {
        double top, bottom, step, first, last;
        int count;
    } cases[] = {
        {0.0, -60.0, 5.0, -60.0, 0.0, 13},    // 60 / 5 = 12 > 7, 60 / 10 = 6 is not
        {0.0, -40.0, 5.0, -40.0, 0.0, 9},     // 40 / 5 = 8
        {1.0, -0.4, 0.2, -0.4, 1.0, 8},       // no step of the ladder above 7: 0.2
        {1.0, -1.3, 0.2, -1.2, 1.0, 12},      // 2.3 / 0.2 = 11.5
        {0.0, -400.0, 20.0, -400.0, 0.0, 21}, // 400 / 20 = 20
        {0.0, -1e6, 2e4, -1e6, 0.0, 51},      // widened until at most 100 ticks remain
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.top << " .. " << c.bottom);
        // decayTicks() writes into the caller's array, so the array needs room for kMaxTicks
        // values. The function returns how many it filled and hands back the step through the last
        // argument.
        double ticks[AnalysisView::kMaxTicks];
        double step = 0.0;
        const int n = AnalysisView::decayTicks(c.top, c.bottom, ticks, step);
        EXPECT_DOUBLE_EQ(step, c.step);
        // Stops the case on a wrong count, because n - 1 is used as an index below.
        ASSERT_EQ(n, c.count);
        // The ticks are products k * step, and in binary 6 * 0.2 is not exactly 1.2, hence the
        // tolerance.
        EXPECT_NEAR(ticks[0], c.first, 1e-9);
        EXPECT_NEAR(ticks[n - 1], c.last, 1e-9);
    }
}

TEST_F(ClarityTest, BeforeAnyMeasurementThePlotStaysEmpty)
{
    ClarityComponent view(&delegate);
    view.update();
    EXPECT_EQ(view.getNumCurves(), 0);
    EXPECT_TRUE(view.getGraph()->curves.isEmpty());
    // The controls are filled all the same.
    EXPECT_EQ(speakerList(view).getNumItems(), currentProject.measurement.nchan_spk);
    EXPECT_EQ(pagedriver::find<juce::ComboBox>(view, "band combo box")->getNumItems(), 4);
    // Filling the lists and sliders from the settings must not count as a choice by the user, so
    // update() announces nothing.
    EXPECT_TRUE(listener.changes.empty());
}

// dB mode: five curves over clarity:ir_y_range_dB .. 0; linear mode: the
// same curves as 10^(dB / 20), converted once, the last folded below zero
// into the one before it, four drawn, the axis at least -0.4 .. 1.
TEST_F(ClarityTest, DecibelAndLinearCurves)
{
    // The dB run comes first and serves as the reference: its five curves are copied, the view is
    // switched to linear, and each linear sample is then computed from the copies.
    measure(room(2, 1));
    // A reference into the controller's own project, so the edits below are already in place when
    // the same object is handed to setClarityView().
    ClaritySettings& cl = delegate.project.clarity;
    cl.dB_lin = 0;
    cl.ir_y_range_dB = -60.0f;
    delegate.setClarityView(cl, false);
    ClarityComponent view(&delegate);
    view.update();

    const GraphDisplay& plot = *view.getGraph();
    // Ends the test if the number or order of the curves differs, since everything below addresses
    // them by index: 3 is the response with clarity and 4 its negative part.
    ASSERT_EQ(namesOf(view), (std::vector<std::string> {"Room Response", "Schroeder Integral", "Room Model",
                                                        "Room Response with Clarity",
                                                        "Negative Room Response with Clarity"}));
    EXPECT_EQ(plot.curves.size(), 5);
    EXPECT_EQ(plot.yLabel, "[dB]");
    EXPECT_DOUBLE_EQ(plot.yMin, -60.0);
    EXPECT_DOUBLE_EQ(plot.yMax, 0.0);
    EXPECT_DOUBLE_EQ(plot.xMin, 0.0);
    EXPECT_DOUBLE_EQ(plot.xMax, 600.0);
    // The same rule as in LevelTicks: a span of 60 dB gives 12 steps of 5.
    EXPECT_DOUBLE_EQ(plot.yTicks[1] - plot.yTicks[0], 5.0);
    EXPECT_EQ(plot.legendFlags, cl.legend);
    // The point count of the first curve is the measure for the others. They must all have p
    // points, because the fold combines curves 3 and 4 sample by sample.
    const int p = view.getCurve(0).numPoints;
    ASSERT_GT(p, 1);
    EXPECT_FLOAT_EQ(view.getCurve(0).x[p - 1], 600.0f);
    for (int j = 0; j < 5; ++j) {
        SCOPED_TRACE(j);
        const GraphDisplay::Curve& c = view.getCurve(j);
        EXPECT_EQ(c.kind, 0);
        EXPECT_EQ(c.numPoints, p);
        // The response with clarity leaves the palette: it is drawn in yellow at half opacity and
        // four times as wide as the others.
        EXPECT_EQ(c.colour.getARGB(), j == 3 ? 0x80ffff00u : curvePalette::argb[j]);
        EXPECT_FLOAT_EQ(c.lineWidth, j == 3 ? 8.0f : 2.0f);
    }
    // These copies have to be taken before the click, as the next update() replaces the dB values
    // with linear ones.
    std::vector<std::vector<float>> dB;
    for (int j = 0; j < 5; ++j)
        dB.push_back(valuesOf(view.getCurve(j)));

    // The same computation in linear mode.
    pagedriver::click(*pagedriver::find<juce::ToggleButton>(view, "toggle button"));
    // The click stores the setting. The curves are converted by the update() that follows.
    EXPECT_EQ(currentProject.clarity.dB_lin, 1);
    view.update();
    EXPECT_EQ(plot.yLabel, "Amplitude");
    ASSERT_EQ(view.getNumCurves(), 4);
    EXPECT_EQ(plot.curves.size(), 4);
    EXPECT_DOUBLE_EQ(plot.yMax, 1.0);
    EXPECT_LE(plot.yMin, -0.4);
    float lowest = 0.0f;
    for (int j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        const GraphDisplay::Curve& c = view.getCurve(j);
        ASSERT_EQ(c.numPoints, p);
        for (int i = 0; i < p; ++i) {
            // -20 dB becomes 0.1 and 0 dB becomes 1. For the fourth curve this is only the value
            // where the negative part is too small to be folded in.
            float expected = std::pow(10.0f, dB[(size_t)j][(size_t)i] / 20.0f);
            const float negative = std::pow(10.0f, dB[4][(size_t)i] / 20.0f);
            // The limit 0.001 is -60 dB. A negative part of -6 dB, about 0.501, makes the fourth
            // curve -0.501 at that sample, whereas one of -80 dB, 0.0001, leaves the positive
            // value standing.
            if (j == 3 && negative > 0.001f)
                expected = -negative;
            // The tolerance is absolute up to an amplitude of 1 and relative above it.
            EXPECT_NEAR(c.y[i], expected, 1e-5f * std::max(1.0f, std::fabs(expected))) << i;
            lowest = std::min(lowest, c.y[i]);
        }
    }
    // The axis reaches at least down to -0.4 and further if a sample does: a lowest value of -0.2
    // gives -0.4, one of -0.55 gives -0.55.
    EXPECT_FLOAT_EQ((float)plot.yMin, std::min(lowest, -0.4f));
    EXPECT_EQ(view.getCurve(3).colour.getARGB(), 0x80ffff00u);

    // Nothing new: no second conversion.
    const std::vector<float> once = valuesOf(view.getCurve(0));
    // If the conversion ran again on linear data, a sample of 0.1 would turn into 10^(0.1 / 20),
    // about 1.012, so equal values show that it did not.
    view.update();
    EXPECT_EQ(valuesOf(view.getCurve(0)), once);
}

// The X step is the first of 1 .. 100 ms that keeps ticks 30 pixels apart.
TEST_F(ClarityTest, TimeTicks)
{
    measure(room(1, 1));
    ClarityComponent view(&delegate);
    // At 600 ms over 600 pixels a millisecond is one pixel, so 20 ms is too narrow and 50 ms is
    // taken. Twice the width makes 20 ms 40 pixels. At 100 ms over 600 pixels, 5 ms just reaches
    // 30. At 4000 ms even 100 ms is only 15 pixels, and no ticks are set. Otherwise the count is
    // 100 whatever the step, so the ticks may run past the end of the plot.
    const struct
    {
        float stopMs;
        int width;
        int ticks;
        double step;
    } cases[] = {{600.0f, 600, 100, 50.0}, {600.0f, 1200, 100, 20.0}, {100.0f, 600, 100, 5.0}, {4000.0f, 600, 0, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stopMs);
        // The width enters the choice of the step, so the size and the stop time both have to be
        // set before update().
        view.setSize(c.width, 500);
        delegate.project.clarity.ir_stop_ms = c.stopMs;
        delegate.setClarityView(delegate.project.clarity, false);
        view.update();
        ASSERT_GT(view.getNumCurves(), 0);
        const GraphDisplay& plot = *view.getGraph();
        EXPECT_DOUBLE_EQ(plot.xMax, c.stopMs);
        ASSERT_EQ(plot.numXTicks, c.ticks);
        if (c.ticks > 0) {
            EXPECT_DOUBLE_EQ(plot.xTicks[0], 0.0);
            EXPECT_DOUBLE_EQ(plot.xTicks[1] - plot.xTicks[0], c.step);
        }
    }
}

TEST_F(ClarityTest, BandTextsAndTheBandChangeShowTheNewBandFirst)
{
    measure(room(2, 1));
    // Each band gets values of its own, so that a slider showing the wrong band is noticed. Band
    // index 2 gets 40 ms, -4.5 dB and 500 ms, the numbers expected after the change.
    for (int b = 0; b < 4; ++b) {
        delegate.project.mixer.er_ms[b] = 20.0f + 10.0f * (float)b;
        delegate.project.mixer.r_gain_dB[b] = -2.5f - (float)b;
        delegate.project.mixer.r_rt60_ms[b] = 300.0f + 100.0f * (float)b;
    }
    // The levels are picked to show the rounding to one decimal: -3.04 reads -3.0, -12.26 reads
    // -12.3 and -7.96 reads -8.0.
    delegate.clarityBandLevels[0] = -3.04f;
    delegate.clarityBandLevels[1] = -12.26f;
    delegate.clarityBandLevels[2] = 0.0f;
    delegate.clarityBandLevels[3] = -7.96f;
    ClarityComponent view(&delegate);
    view.update();
    auto* band = pagedriver::find<juce::ComboBox>(view, "band combo box");
    // The three-letter names carry an extra blank, so that the bracket starts in the same column
    // in all four texts.
    const char* texts[] = {"Bass (st att -3.0 dB)", "Low  (st att -12.3 dB)", "Mid  (st att 0.0 dB)",
                           "High (st att -8.0 dB)"};
    ASSERT_EQ(band->getNumItems(), 4);
    for (int b = 0; b < 4; ++b) {
        EXPECT_EQ(band->getItemText(b), texts[b]);
        EXPECT_EQ(band->getItemId(b), b + 1);
    }
    EXPECT_EQ(band->getSelectedId(), 1);
    EXPECT_DOUBLE_EQ(slider(view, "ER legnth").getValue(), 20.0);

    // When the change is announced the sliders already show band 3.
    std::vector<double> shown;
    // Reads the sliders from inside the announcement, since looking after choose() returns could
    // not tell whether they were set before or after it.
    listener.onChange = [&](int) {
        shown = {slider(view, "ER legnth").getValue(), slider(view, "Reverb gain").getValue(),
                 slider(view, "Reverb time").getValue()};
    };
    listener.changes.clear();
    pagedriver::choose(dialogs, *band, 3);
    // Removed once the choice is made, because the callback holds references to the local view and
    // vector.
    listener.onChange = nullptr;
    EXPECT_EQ(currentProject.clarity.band, 2);
    EXPECT_EQ(listener.changes, (std::vector<int> {MEZDelegate::ChangeDisplay}));
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_DOUBLE_EQ(shown[0], 40.0);
    // The slider moves in steps of 0.1, which has no exact binary form, so the gain is compared
    // with a tolerance, unlike the two whole values.
    EXPECT_NEAR(shown[1], -4.5, 1e-9);
    EXPECT_DOUBLE_EQ(shown[2], 500.0);
    // The band change only marks the curves as out of date. The next update() computes them and
    // clears the mark.
    EXPECT_TRUE(delegate.recomputeClarity);
    view.update(); // as the host does on the broadcast
    EXPECT_FALSE(delegate.recomputeClarity);
    EXPECT_EQ(view.getNumCurves(), 4); // linear by default
}

TEST_F(ClarityTest, TheLockDisablesExactlyTheBandParameters)
{
    ClarityComponent view(&delegate);
    const std::vector<juce::String> locked = {"ER length label", "ER legnth",   "Reverb gain label", "Reverb gain",
                                              "Reverb time label", "Reverb time", "optimize button"};
    // Locking comes first and unlocking second, so the test also shows that the controls come
    // back.
    for (bool lock : {true, false}) {
        SCOPED_TRACE(lock);
        delegate.mixerLocked = lock;
        view.update();
        // Goes through all the children and not just the listed ones, so a control that is
        // disabled by mistake fails as well. The plot is left out.
        for (auto* c : view.getChildren()) {
            if (c == view.getGraph())
                continue;
            const bool parameter = std::find(locked.begin(), locked.end(), c->getName()) != locked.end();
            EXPECT_EQ(c->isEnabled(), !(lock && parameter)) << c->getName();
        }
    }
    delegate.mixerLocked = false;
}

TEST_F(ClarityTest, TheLastTickedLoudspeakerStays)
{
    measure(room(3, 1));
    // Bit 1 stands for the second loudspeaker, which is item id 2 with the text "S2".
    delegate.project.clarity.spk_include = 0b010;
    // Both copies of the project start out equal. The checks below look at the applied copy and at
    // the controller's own, which have to stay in step.
    currentProject = delegate.project;
    ClarityComponent view(&delegate);
    view.update();
    MultiselectComboBox& list = speakerList(view);
    ASSERT_EQ(list.getNumItems(), 3);
    EXPECT_EQ(list.getItemText(2), "S3");
    EXPECT_EQ(list.getText(), "S2");
    listener.changes.clear();

    // Tries to untick the only ticked item. The list keeps the tick, the mask stays as it was and
    // no change is announced.
    chooseInList(dialogs, list, 2);
    EXPECT_TRUE(list.isItemTicked(2));
    EXPECT_EQ(currentProject.clarity.spk_include, 0b010u);
    EXPECT_TRUE(listener.changes.empty());

    chooseInList(dialogs, list, 3);
    // Item 3 adds bit 2 to the mask, and 010 becomes 110.
    EXPECT_EQ(delegate.project.clarity.spk_include, 0b110u);
    EXPECT_EQ(currentProject.clarity.spk_include, 0b110u);
    EXPECT_EQ(listener.changes, (std::vector<int> {MEZDelegate::ChangeDisplay}));
    // Choosing loudspeakers is announced like other changes of the view but must not ask for a
    // fit.
    EXPECT_FALSE(delegate.clarityFitRequested);
}

TEST_F(ClarityTest, MeanFollowsTheOfferedPositions)
{
    measure(room(1, 3));
    // Offers the first and third of the three positions. The stored choice, index 1, is the second
    // one and so has no item in the list.
    delegate.project.display.mic_include = 0b101;
    delegate.project.clarity.mic = 1; // not offered
    ClarityComponent view(&delegate);
    view.update();
    auto* mic = pagedriver::find<juce::ComboBox>(view, "mic combo box");
    ASSERT_EQ(mic->getNumItems(), 3);
    // The ids follow the position and not the row, so M3 keeps id 3 in the second row. The mean
    // comes after all measured positions, offered or not: with three of them it has id 4.
    const std::pair<int, const char*> items[] = {{1, "M1"}, {3, "M3"}, {4, "Mean"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(mic->getItemId(i), items[i].first);
        EXPECT_EQ(mic->getItemText(i), items[i].second);
    }
    // A stored position that is not offered is shown as no selection, id 0 with an empty text, and
    // is not swapped for another item.
    EXPECT_EQ(mic->getSelectedId(), 0);
    EXPECT_EQ(mic->getText(), "");

    listener.changes.clear();
    pagedriver::choose(dialogs, *mic, 4);
    // The mean is stored as the index one past the last position, here 3, which is its id minus
    // one.
    EXPECT_EQ(currentProject.clarity.mic, 3);
    EXPECT_EQ(listener.changes, (std::vector<int> {MEZDelegate::ChangeDisplay}));
    view.update();
    EXPECT_EQ(mic->getText(), "Mean");
    EXPECT_GT(view.getNumCurves(), 0);
}

// A drag changes nothing until it ends; then the band's value goes into
// both mixer copies in the slider's whole steps, and the clarity curves are
// marked for recomputing.
TEST_F(ClarityTest, ADragAppliesAtItsEnd)
{
    measure(room(1, 1));
    delegate.project.clarity.band = 1;
    currentProject = delegate.project;
    ClarityComponent view(&delegate);
    view.setSize(600, 500);
    view.update();
    const struct
    {
        const char* name;
        double to;
    } drags[] = {{"ER legnth", 70.0}, {"Reverb gain", -9.0}, {"Reverb time", 1500.0}};
    // Reads index 1 throughout, which must agree with the band selected above.
    const auto bandValue = [](const MixerState& m, int which) {
        return which == 0 ? m.er_ms[1] : which == 1 ? m.r_gain_dB[1] : m.r_rt60_ms[1];
    };
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(drags[which].name);
        juce::Slider& s = slider(view, drags[which].name);
        const float before = bandValue(currentMixer, which);
        // No update() runs between the drags, so without this reset the mark left by the previous
        // drag would still be set.
        delegate.recomputeClarity = false;
        listener.changes.clear();
        // The constructor already presses and moves the thumb, and the drag then stays open until
        // release(). The checks in between therefore see a moved slider with both mixers
        // unchanged.
        ThumbDrag drag(s, s.getValue(), drags[which].to);
        EXPECT_NE(s.getValue(), (double)before);
        EXPECT_FLOAT_EQ(bandValue(currentMixer, which), before);
        EXPECT_FLOAT_EQ(bandValue(delegate.project.mixer, which), before);
        EXPECT_FALSE(delegate.recomputeClarity);
        drag.release();
        const double step = s.getInterval();
        const float after = bandValue(currentMixer, which);
        // Compared with what the slider shows and not with the target of the drag, so the test
        // does not depend on the thumb hitting the target exactly.
        EXPECT_FLOAT_EQ(after, (float)s.getValue());
        EXPECT_FLOAT_EQ(bandValue(delegate.project.mixer, which), after);
        // std::remainder measures the distance to the nearest multiple, so a value a hair below a
        // step gives a tiny negative number and not almost a whole step, as fmod would.
        EXPECT_NEAR(std::remainder(after - s.getMinimum(), step), 0.0, 1e-4);
        EXPECT_NE(after, before);
        EXPECT_TRUE(delegate.recomputeClarity);
    }
    // Band 0 is untouched.
    EXPECT_FLOAT_EQ(currentMixer.er_ms[0], 40.0f);
}

TEST_F(ClarityTest, OptimizeFitsAndTheNextUpdateShowsTheFit)
{
    measure(room(1, 1));
    ClaritySettings& cl = delegate.project.clarity;
    cl.band = 2;
    // The start values are the upper ends of both slider ranges, and they go into both mixers so
    // that the two copies agree before the fit.
    for (MixerState* m : {&delegate.project.mixer, &currentMixer}) {
        m->r_gain_dB[2] = 0.0f;
        m->r_rt60_ms[2] = 2000.0f;
    }
    delegate.setClarityView(cl, false);
    ClarityComponent view(&delegate);
    view.update();
    listener.changes.clear();

    pagedriver::click(*pagedriver::find<juce::TextButton>(view, "optimize button"));
    // The click only leaves a request and announces it. The fit itself runs in the next update(),
    // which writes the result to both mixers and clears the request.
    EXPECT_TRUE(delegate.clarityFitRequested);
    EXPECT_EQ(listener.changes, (std::vector<int> {MEZDelegate::ChangeDisplay}));
    view.update();
    EXPECT_FALSE(delegate.clarityFitRequested);
    const float gain = currentMixer.r_gain_dB[2], rt60 = currentMixer.r_rt60_ms[2];
    // It is enough that one of the two values moved, as a fit may well end at one of the start
    // values.
    EXPECT_FALSE(gain == 0.0f && rt60 == 2000.0f) << "the fit kept the start values";
    EXPECT_FLOAT_EQ(delegate.project.mixer.r_gain_dB[2], gain);
    EXPECT_FLOAT_EQ(delegate.project.mixer.r_rt60_ms[2], rt60);
    EXPECT_FLOAT_EQ(currentMixer.er_ms[2], 40.0f); // kept
    // The sliders show the fit at the next update.
    view.update();
    // A slider rounds to its interval, so agreement this close also means that the fitted values
    // lie on whole steps of 0.1 dB and 50 ms.
    EXPECT_NEAR(slider(view, "Reverb gain").getValue(), gain, 1e-4);
    EXPECT_NEAR(slider(view, "Reverb time").getValue(), rt60, 1e-4);
}

TEST_F(ClarityTest, SortAndLinearAreViewSettings)
{
    measure(room(1, 1));
    ClarityComponent view(&delegate);
    view.update();
    // Pointers to members let one loop check both switches, each with its own settings field.
    const struct
    {
        const char* name;
        int32_t ClaritySettings::*field;
    } toggles[] = {{"sorting on toggle button", &ClaritySettings::sort}, {"toggle button", &ClaritySettings::dB_lin}};
    for (const auto& t : toggles) {
        SCOPED_TRACE(t.name);
        auto* b = pagedriver::find<juce::ToggleButton>(view, t.name);
        const int32_t before = currentProject.clarity.*t.field;
        EXPECT_EQ(b->getToggleState(), before != 0);
        listener.changes.clear();
        pagedriver::click(*b);
        // The expected value is the opposite of the one found, so the test holds for either
        // default.
        EXPECT_EQ(currentProject.clarity.*t.field, before != 0 ? 0 : 1);
        EXPECT_EQ(listener.changes, (std::vector<int> {MEZDelegate::ChangeDisplay}));
        EXPECT_FALSE(delegate.clarityFitRequested);
    }
}
} // namespace
