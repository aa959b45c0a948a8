// The Time Domain view against the real controller: its controls, which of
// them the filter and the long window enable, the long window's markers, the
// raised window start, the positions offered and the time ticks.
#include "roomwright/measurement/TimeDomainComponent.h"

#include "ViewChecks.h"
#include "ViewFixture.h"

#include <string>

namespace
{
using namespace viewchecks;
using TimeDomainTest = ViewTest;

TEST_F(TimeDomainTest, ControlsInOrderWithTheirBounds)
{
    TimeDomainComponent view(&delegate);
    EXPECT_EQ(view.getBounds(), juce::Rectangle<int>(0, 0, 600, 500));
    // Checks the children in construction order and then the plot as the last one, so inserting or
    // moving a control in the view means changing this table too.
    expectLayout(view, {
        {"mic label", "Microphone", {8, 4, 96, 24}},
        {"mic combo box", "", {108, 4, 316, 24}},
        {"large ir offset toggle button", "Distortion Positions", {476, 4, 156, 24}},
        {"filter combo box", "", {108, 36, 176, 24}},
        {"frequency slider", "", {292, 36, 160, 24}},
        {"octaves slider", "", {460, 36, 160, 24}},
    });
    const GraphDisplay& plot = *view.getGraph();
    EXPECT_EQ(plot.eqMode, 3);
    EXPECT_EQ(plot.marginLeft, 50);
    EXPECT_EQ(plot.xLabel, "time [ms]");
    EXPECT_EQ(plot.yLabel, "amplitude");
    // With no measurement loaded, the amplitude axis runs from 1 at the top to -1 at the bottom.
    EXPECT_FLOAT_EQ(view.getTop(), 1.0f);
    EXPECT_FLOAT_EQ(view.getBottom(), -1.0f);

    auto* filter = pagedriver::find<juce::ComboBox>(view, "filter combo box");
    // Stops the test on a wrong count, because the loop below reads four items by index.
    ASSERT_EQ(filter->getNumItems(), 4);
    const char* items[] = {"Filter Off", "Low Pass", "High Pass", "Band Pass"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(filter->getItemText(i), items[i]);
    auto* frequency = pagedriver::find<juce::Slider>(view, "frequency slider");
    EXPECT_DOUBLE_EQ(frequency->getMinimum(), 20.0);
    EXPECT_DOUBLE_EQ(frequency->getMaximum(), 20000.0);
    // Steps of 20 from a minimum of 20 put the slider on multiples of 20. The frequencies used in
    // the other tests, 840, 1000 and 1200, all lie on that grid.
    EXPECT_DOUBLE_EQ(frequency->getInterval(), 20.0);
    EXPECT_EQ(frequency->getTextValueSuffix(), " Hz");
    auto* octaves = pagedriver::find<juce::Slider>(view, "octaves slider");
    EXPECT_DOUBLE_EQ(octaves->getMinimum(), 0.2);
    EXPECT_DOUBLE_EQ(octaves->getMaximum(), 10.0);
    EXPECT_EQ(octaves->getTextValueSuffix(), " oct");
    EXPECT_EQ(octaves->getTextBoxPosition(), juce::Slider::TextBoxRight);
    EXPECT_EQ(octaves->getTextBoxWidth(), 55);
}

TEST_F(TimeDomainTest, FilterAndLongWindowEnableTheirControls)
{
    TimeDomainComponent view(&delegate);
    auto* filter = pagedriver::find<juce::ComboBox>(view, "filter combo box");
    auto* frequency = pagedriver::find<juce::Slider>(view, "frequency slider");
    auto* octaves = pagedriver::find<juce::Slider>(view, "octaves slider");
    const struct
    {
        // The first two columns are the input, the other three the expected enabled states. The
        // long window disables all three controls; otherwise the frequency needs some filter, and
        // the octaves need type 3, the band pass.
        int type, longWindow;
        bool filter, frequency, octaves;
    } cases[] = {
        {0, 0, true, false, false}, {1, 0, true, true, false}, {2, 0, true, true, false}, {3, 0, true, true, true},
        {0, 1, false, false, false}, {1, 1, false, false, false}, {3, 1, false, false, false},
    };
    TimeDomainSettings& td = delegate.project.timedomain;
    // 840 and 2.5 are exact in float, so the comparisons with doubles below need no tolerance.
    td.ir_filter_Hz = 840.0f;
    td.ir_filter_oct = 2.5f;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.longWindow);
        td.ir_filter = c.type;
        td.large_ir_offset = c.longWindow;
        // Reads the working copy just changed. The same view runs through every row, so controls
        // must also switch back off, as the octaves do after the fourth row.
        view.update();
        EXPECT_EQ(filter->isEnabled(), c.filter);
        EXPECT_EQ(frequency->isEnabled(), c.frequency);
        EXPECT_EQ(octaves->isEnabled(), c.octaves);
        // Disabled controls keep their values.
        EXPECT_EQ(filter->getSelectedId(), c.type + 1);
        EXPECT_DOUBLE_EQ(frequency->getValue(), 840.0);
        EXPECT_DOUBLE_EQ(octaves->getValue(), 2.5);
    }
    // Setting the controls from the project must not look like a user's change. The list starts
    // empty because the fixture adds the listener after start-up.
    EXPECT_TRUE(listener.changes.empty());
}

TEST_F(TimeDomainTest, FilterChoiceAppliesAndRedraws)
{
    measure(room(2, 1));
    TimeDomainComponent view(&delegate);
    view.update();
    ASSERT_EQ(namesOf(view), (std::vector<std::string> {"S1", "S2"}));

    // Drops what the measurement and the first update may have broadcast, so the list below holds
    // the choice alone.
    listener.changes.clear();
    // Id 2 is "Low Pass", stored as type 1.
    pagedriver::choose(dialogs, *pagedriver::find<juce::ComboBox>(view, "filter combo box"), 2);
    EXPECT_EQ(currentProject.timedomain.ir_filter, 1);
    EXPECT_EQ(listener.changes, (std::vector<int> {MEZDelegate::ChangeDisplay}));
    EXPECT_FALSE(delegate.recomputeTimeDomain); // the second updateGraph fetched the filtered curves
    // Filtered curves replace the unfiltered ones instead of joining them.
    EXPECT_EQ(view.getNumCurves(), 2);

    // A drag of the frequency slider applies at its end only.
    auto* frequency = pagedriver::find<juce::Slider>(view, "frequency slider");
    // The test has not called update() since the choice, and that is what sets the enabled state
    // from the filter type, so the slider is enabled by hand.
    frequency->setEnabled(true);
    listener.changes.clear();
    // Stands for a movement in the middle of a drag: the value changes and listeners run before
    // the call returns, but no drag end follows. The setting therefore stays at 200.
    frequency->setValue(1000.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(currentProject.timedomain.ir_filter_Hz, 200.0f);
    EXPECT_TRUE(listener.changes.empty());
    // JUCE wraps a value typed into the text box in a drag start and end, so typing applies the
    // value once, like letting go of the thumb.
    pagedriver::typeInto(*frequency, "1200");
    EXPECT_FLOAT_EQ(currentProject.timedomain.ir_filter_Hz, 1200.0f);
    EXPECT_EQ(listener.changes, (std::vector<int> {MEZDelegate::ChangeDisplay}));
}

TEST_F(TimeDomainTest, LongWindowBringsTheMarkersAfterTheLoudspeakers)
{
    measure(room(2, 1));
    TimeDomainComponent view(&delegate);
    view.update();
    listener.changes.clear();

    pagedriver::click(*pagedriver::find<juce::ToggleButton>(view, "large ir offset toggle button"));
    EXPECT_EQ(currentProject.timedomain.large_ir_offset, 1);
    EXPECT_EQ(listener.changes, (std::vector<int> {MEZDelegate::ChangeDisplay}));
    view.update(); // as the host does on the broadcast
    // The markers come after the loudspeakers, so the curve indices of the loudspeakers are the
    // same with and without the long window.
    EXPECT_EQ(namesOf(view), (std::vector<std::string> {"S1", "S2", "Fundamental", "Harmonic Distortions 2-7"}));
    const GraphDisplay& plot = *view.getGraph();
    // The long window has its own range in ir_lio_start_ms and ir_lio_stop_ms, apart from the
    // ir_start_ms and ir_stop_ms of the normal view.
    EXPECT_DOUBLE_EQ(plot.xMin, currentProject.timedomain.ir_lio_start_ms);
    EXPECT_DOUBLE_EQ(plot.xMax, currentProject.timedomain.ir_lio_stop_ms);
    EXPECT_FALSE(pagedriver::find<juce::ComboBox>(view, "filter combo box")->isEnabled());
}

TEST_F(TimeDomainTest, EarlyStartIsRaisedAndTheNextUpdateDrawsFromIt)
{
    measure(room(2, 2));
    TimeDomainComponent view(&delegate);
    view.update();
    // Written to the working copy after the first update, so the choice below is what carries it
    // into the applied project.
    delegate.project.timedomain.ir_start_ms = -1000.0f;

    pagedriver::choose(dialogs, *pagedriver::find<juce::ComboBox>(view, "mic combo box"), 2);
    EXPECT_EQ(currentProject.timedomain.mic, 1);
    const float limit = (float)currentProject.irStartMin;
    // These two bounds show that the limit lies strictly between the requested -1000 and zero.
    // Without them, the equalities below could hold although nothing had been raised.
    EXPECT_LT(limit, 0.0f);
    EXPECT_GT(limit, -1000.0f);
    EXPECT_FLOAT_EQ(currentProject.timedomain.ir_start_ms, limit);
    // The raised value must reach the working copy too, or the next change would apply -1000
    // again.
    EXPECT_FLOAT_EQ(delegate.project.timedomain.ir_start_ms, limit);
    // Raised by hand so that the update fetches the curves again; both the axis and the first
    // sample must then start at the limit.
    delegate.recomputeTimeDomain = true;
    view.update();
    EXPECT_DOUBLE_EQ(view.getGraph()->xMin, limit);
    EXPECT_FLOAT_EQ(view.getCurve(0).x[0], limit);
}

TEST_F(TimeDomainTest, OnlySelectedPositionsWithoutMean)
{
    measure(room(1, 3));
    delegate.project.display.mic_include = 0b101;
    // Position index 1 is the one the mask 0b101 leaves out. Its id 2 has no item, so the box ends
    // up without a selection.
    delegate.project.timedomain.mic = 1;
    TimeDomainComponent view(&delegate);
    view.update();
    auto* mic = pagedriver::find<juce::ComboBox>(view, "mic combo box");
    // Two positions and nothing else: the Overview list would add a "Mean" item here.
    ASSERT_EQ(mic->getNumItems(), 2);
    EXPECT_EQ(mic->getItemId(0), 1);
    EXPECT_EQ(mic->getItemText(0), "M1");
    EXPECT_EQ(mic->getItemId(1), 3);
    EXPECT_EQ(mic->getItemText(1), "M3");
    EXPECT_EQ(mic->getSelectedId(), 0);
    EXPECT_EQ(mic->getText(), "");
}

TEST_F(TimeDomainTest, TimeTicksThirtyPixelsApart)
{
    measure(room(1, 1));
    TimeDomainComponent view(&delegate);
    const struct
    {
        // The tick count is not cut to the range: 1000 ms holds 20 steps of 50, yet 100 ticks are
        // expected. At 5000 ms there are none, while the axis still ends at 5000.
        float stopMs;
        int ticks;
        double step;
    } cases[] = {{1000.0f, 100, 50.0}, {5000.0f, 0, 0.0}, {20.0f, 100, 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stopMs);
        delegate.project.timedomain.ir_start_ms = 0.0f;
        delegate.project.timedomain.ir_stop_ms = c.stopMs;
        // One view serves all rows, so each new range goes through the controller's setter before
        // update() draws it.
        delegate.setTimeDomainView(delegate.project.timedomain);
        view.update();
        ASSERT_GT(view.getNumCurves(), 0);
        const GraphDisplay& plot = *view.getGraph();
        EXPECT_DOUBLE_EQ(plot.xMax, c.stopMs);
        ASSERT_EQ(plot.numXTicks, c.ticks);
        // The step is the distance between the first two ticks, so it can't be read in the row
        // without ticks.
        if (c.ticks > 0)
            EXPECT_DOUBLE_EQ(plot.xTicks[1] - plot.xTicks[0], c.step);
    }
}

TEST_F(TimeDomainTest, Screenshot)
{
    measure(room(3, 1));
    delegate.project.timedomain.ir_start_ms = 0.0f;
    delegate.project.timedomain.ir_stop_ms = 10.0f;
    delegate.setTimeDomainView(delegate.project.timedomain);
    TimeDomainComponent view(&delegate);
    view.update();
    ASSERT_EQ(view.getNumCurves(), 3);
    const juce::Image image = showAndSave(view, "timedomain");
    // x = 2 lies inside the left margin of 50, where only the view's background shows. The
    // fixture's frame check does not fit here, as it looks for a 1 kHz grid line and a mean curve.
    EXPECT_EQ(image.getPixelAt(2, 300).getARGB(), 0xff333333u);
    // Searches the whole image for opaque red, so the check does not depend on where the curves
    // run.
    EXPECT_TRUE(screens::hasColour(image, juce::Colour(0xffff0000)));
}
} // namespace
