// The frame every analysis view shares, through the Overview view and its
// known answers: level ticks, frequency label masks, curve styles and the
// palette, the X range, the hand-over only on change, the bounds of the
// record and tick arrays, and the time-domain axis rules.
#include "roomwright/measurement/AnalysisView.h"
#include "roomwright/measurement/CurvePalette.h"
#include "roomwright/measurement/OverviewComponent.h"

#include "ViewFixture.h"

#include <cmath>
#include <set>
#include <string>

namespace
{
using Labels = std::vector<std::string>;

struct LevelCase
{
    double top, bottom;
    double step;
    double first, last; // the tick list runs first .. last by step
};

TEST(AnalysisViewTicks, LevelTicksKnownAnswers)
{
    const LevelCase cases[] = {
        {0.0, -30.0, 2.0, -30.0, 0.0},   // 30/5 is not above 7, 30/2 is
        {3.5, -46.5, 5.0, -45.0, 0.0},
        {-3.0, -33.0, 2.0, -32.0, -2.0}, // a negative top truncates toward zero
        {20.0, 10.0, 1.0, 10.0, 20.0},   // 10/1 is the first above 7
        {2.0, -2.0, 1.0, -2.0, 2.0},     // no step gives more than 7: 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.top) + " .. " + std::to_string(c.bottom));
        double ticks[AnalysisView::kMaxTicks];
        double step = 0.0;
        const int n = AnalysisView::levelTicks(c.top, c.bottom, ticks, step);
        EXPECT_DOUBLE_EQ(step, c.step);
        ASSERT_EQ(n, (int)std::lround((c.last - c.first) / c.step) + 1);
        for (int i = 0; i < n; ++i)
            EXPECT_DOUBLE_EQ(ticks[i], c.first + i * c.step);
    }
}

TEST(AnalysisViewTicks, LevelTicksNeverExceedTheirArray)
{
    // Spans a loaded range can reach; the step widens until the ticks fit.
    const double spans[] = {1960.0, 2000.0, 5000.0, 123456.0, 1e12};
    for (double span : spans) {
        SCOPED_TRACE(span);
        double ticks[AnalysisView::kMaxTicks];
        double step = 0.0;
        const int n = AnalysisView::levelTicks(10.0, 10.0 - span, ticks, step);
        EXPECT_GT(n, 1);
        EXPECT_LE(n, AnalysisView::kMaxTicks);
        EXPECT_LE(ticks[0] - step, 10.0 - span); // the ticks still cover the axis
        EXPECT_GE(ticks[n - 1] + step, 10.0);
    }
    double ticks[AnalysisView::kMaxTicks];
    double step = 0.0;
    EXPECT_EQ(AnalysisView::levelTicks(std::nan(""), -30.0, ticks, step), 0);
    EXPECT_EQ(AnalysisView::levelTicks(0.0, -INFINITY, ticks, step), 0);
}

struct StyleCase
{
    int kind;
    juce::uint32 colour;
    float width;
};

TEST(AnalysisViewTicks, CurveStylesByKindAndPaletteOrder)
{
    // Kinds 1..4 leave the palette where it is; the other kinds take it in order.
    const StyleCase cases[] = {
        {1, 0x800000ff, 6.0f}, {0, 0xffffffff, 2.0f}, {2, 0x80ffffff, 6.0f}, {0, 0xffff0000, 2.0f},
        {3, 0x80ffff00, 8.0f}, {4, 0x80ff4500, 8.0f}, {0, 0xff00ff00, 2.0f}, {7, 0xff0000ff, 2.0f},
    };
    int palette = 0;
    for (const auto& c : cases) {
        const auto style = AnalysisView::curveStyle(c.kind, palette);
        EXPECT_EQ(style.colour.getARGB(), c.colour) << "kind " << c.kind;
        EXPECT_FLOAT_EQ(style.width, c.width);
    }
    EXPECT_EQ(palette, 4);
    // The 17th ordinary curve is white again.
    palette = 16;
    EXPECT_EQ(AnalysisView::curveStyle(0, palette).colour.getARGB(), 0xffffffffu);
}

struct TimeStepCase
{
    double start, stop;
    int width;
    double step; // 0: no X ticks
};

TEST(AnalysisViewTicks, TimeAxisSteps)
{
    const TimeStepCase cases[] = {
        {0, 1000, 600, 50}, {0, 5000, 600, 0}, {0, 20, 600, 1}, {-500, 20, 600, 50}, {0, 100, 600, 5},
        {0, 2000, 600, 100},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(AnalysisView::timeStep(c.start, c.stop, c.width), c.step) << c.stop - c.start;

    double ticks[AnalysisView::kMaxTicks];
    double step = 0.0;
    int n = AnalysisView::amplitudeTicks(1.0, -1.0, ticks, step);
    EXPECT_DOUBLE_EQ(step, 0.2); // 2 / 0.5 = 4 is not above 5
    ASSERT_EQ(n, 11);
    EXPECT_NEAR(ticks[0], -1.0, 1e-12);
    EXPECT_NEAR(ticks[10], 1.0, 1e-12);
    n = AnalysisView::amplitudeTicks(1e6, -1e6, ticks, step);
    EXPECT_DOUBLE_EQ(step, 0.5);
    EXPECT_EQ(n, AnalysisView::kMaxTicks);
}

// ---- Through a view ----

using FrameTest = ViewTest;

// The X labels a plot shows, as it writes them.
Labels xLabels(const GraphDisplay& plot)
{
    Labels out;
    for (int i = 0; i < plot.numXTicks; ++i)
        if (plot.xTickLabelled == nullptr || plot.xTickLabelled[i])
            out.push_back(DataDisplay2D::tickLabel(plot.xTicks[i], plot.stripLeadingZeroX).toStdString());
    return out;
}

TEST_F(FrameTest, FrequencyLabelsThinOutWithTheViewWidth)
{
    OverviewComponent view(&delegate);
    const Labels all = {".02", ".03", ".04", ".05", ".06", ".07", ".08", ".09", ".1", ".2",
                        ".3",  ".4",  ".5",  ".6",  ".7",  ".8",  ".9",  "1",   "2",  "3",
                        "4",   "5",   "6",   "7",   "8",   "9",   "10",  "20"};
    Labels no79 = all;
    no79.erase(std::remove_if(no79.begin(), no79.end(), [](const std::string& s) { return s == ".07" || s == ".09"; }),
               no79.end());
    const Labels few = {".02", ".04", ".06", ".08", ".1", ".2", ".4", ".6", ".8", "1", "2", "4", "6", "8", "10", "20"};
    const struct
    {
        int width;
        const Labels& labels;
    } cases[] = {{1400, all}, {1000, all}, {999, no79}, {750, no79}, {749, few}, {600, few}};
    for (const auto& c : cases) {
        view.setSize(c.width, 500);
        EXPECT_EQ(xLabels(*view.getGraph()), c.labels) << c.width;
        EXPECT_EQ(view.getGraph()->numXTicks, 28); // every tick keeps its grid line
    }
    EXPECT_EQ(view.getGraph()->getBounds(), juce::Rectangle<int>(8, 88, 592, 404));
}

TEST_F(FrameTest, BeforeAMeasurementOnlyTheAxesAreSet)
{
    OverviewComponent view(&delegate);
    view.update();
    const GraphDisplay& plot = *view.getGraph();
    EXPECT_TRUE(plot.curves.isEmpty());
    EXPECT_EQ(view.getNumCurves(), 0);
    EXPECT_EQ(plot.yLabel, "gain [dB]");
    EXPECT_EQ(plot.xLabel, "X"); // the plot's own until curves arrive
    ASSERT_EQ(plot.numYTicks, 16);
    EXPECT_DOUBLE_EQ(plot.yTicks[0], -30.0);
    EXPECT_DOUBLE_EQ(plot.yTicks[15], 0.0);
    EXPECT_EQ(plot.numXTicks, 28);
    EXPECT_EQ(plot.marginTop, 10);
    EXPECT_EQ(plot.marginLeft, 40);
    EXPECT_EQ(plot.marginRight, 10);
    EXPECT_EQ(plot.marginBottom, 30);
    ASSERT_NE(plot.xFormatter, nullptr);
    EXPECT_EQ(plot.xFormatter->format(0.5f), "    500 [Hz]");
    ASSERT_NE(plot.yFormatter, nullptr);
    EXPECT_EQ(plot.yFormatter->format(-3.04f), " -3.0 [dB]");

    delegate.project.display.spl = 1;
    view.setSize(700, 500);
    EXPECT_EQ(plot.yLabel, "SPL [dB]");
}

TEST_F(FrameTest, ASecondUpdateWithoutAChangeHandsNothing)
{
    measure(room(3, 1));
    OverviewComponent view(&delegate);
    view.update();
    GraphDisplay& plot = *view.getGraph();
    ASSERT_EQ(plot.curves.size(), 3);
    EXPECT_EQ(plot.xLabel, "frequency [kHz]");
    EXPECT_EQ(plot.gridColour.getARGB(), 0xff808080u);
    // Nothing changed: the getter brings nothing and the plot keeps its list.
    plot.curves.clearQuick();
    view.update();
    EXPECT_TRUE(plot.curves.isEmpty());
    // A change brings the curves again.
    delegate.setOverviewView(delegate.project.overview);
    view.update();
    EXPECT_EQ(plot.curves.size(), 3);
}

TEST_F(FrameTest, RecordsPointIntoTheControllersBuffersAndTakeTheAxisFromTheFirstLine)
{
    measure(room(2, 1));
    addBell(0, 1000.0f);
    delegate.project.overview.eq_show = 1;
    delegate.project.display.spk_select = 0;
    currentProject = delegate.project;
    OverviewComponent view(&delegate);
    view.update();
    ASSERT_EQ(view.getNumCurves(), 4);
    const auto& handles = view.getCurve(0);
    const auto& eq = view.getCurve(1);
    ASSERT_EQ(handles.kind, 2);
    EXPECT_EQ(handles.numPoints, 1);
    EXPECT_EQ(handles.x, handles.y + 100); // the frequencies follow the levels
    EXPECT_FLOAT_EQ(handles.x[0], 1.0f);
    EXPECT_EQ(eq.kind, 1);
    EXPECT_EQ(eq.name, "EQ S1");
    // The range runs over curve 1's points, not the one handle of curve 0.
    const GraphDisplay& plot = *view.getGraph();
    EXPECT_DOUBLE_EQ(plot.xMin, eq.x[0]);
    EXPECT_DOUBLE_EQ(plot.xMax, eq.x[eq.numPoints - 1]);
    EXPECT_GT(plot.xMax, 10.0);
    // Levels from the top down over the display's span, rounded outwards.
    EXPECT_DOUBLE_EQ(plot.yMax, std::ceil(view.getTop()));
    EXPECT_DOUBLE_EQ(plot.yMin, std::floor(view.getTop() - currentProject.display.range_dB));
    EXPECT_FLOAT_EQ(view.getBottom(), view.getTop() - currentProject.display.range_dB);
    // The list is the records in order: curve 0 is drawn last, on top.
    for (int i = 0; i < view.getNumCurves(); ++i)
        EXPECT_EQ(plot.curves[i], &view.getCurve(i));
}

TEST_F(FrameTest, AHugeLoadedSpanKeepsTheTicksInTheirArray)
{
    measure(room(2, 1));
    delegate.project.display.range_dB = 5000.0f;
    currentProject.display.range_dB = 5000.0f;
    delegate.setOverviewView(delegate.project.overview);
    OverviewComponent view(&delegate);
    view.update();
    const GraphDisplay& plot = *view.getGraph();
    ASSERT_EQ(plot.curves.size(), 2);
    EXPECT_GT(plot.numYTicks, 1);
    EXPECT_LE(plot.numYTicks, AnalysisView::kMaxTicks);
    const double step = plot.yTicks[1] - plot.yTicks[0];
    EXPECT_LE(plot.yTicks[0] - step, view.getBottom());
    EXPECT_GE(plot.yTicks[plot.numYTicks - 1] + step, view.getTop());
}

// The frame's time-domain member, as the Time Domain view will use it.
class TimeProbe : public AnalysisView
{
public:
    explicit TimeProbe(MEZDelegate* controller)
        : AnalysisView(controller, 3, MEZDelegate::kMaxTimeDomainCurves, Axis::time)
    {
        addPlot(600, 500);
    }
    void update() override { updateGraph(); }
    void updateGraph() override { updateTimeDomainGraph(); }
};

TEST_F(FrameTest, TimeDomainAxisAndTicks)
{
    measure(room(2, 1));
    TimeDomainSettings& td = delegate.project.timedomain;
    td.ir_start_ms = 0.0f;
    td.ir_stop_ms = 1000.0f;
    td.large_ir_offset = 0;
    td.ir_lio_start_ms = -500.0f;
    td.ir_lio_stop_ms = 4500.0f;
    delegate.setTimeDomainView(td);
    TimeProbe view(&delegate);
    view.update();
    const GraphDisplay& plot = *view.getGraph();
    ASSERT_EQ(view.getNumCurves(), 2);
    EXPECT_EQ(plot.marginLeft, 50);
    EXPECT_EQ(plot.xTransform, nullptr);
    for (int i = 0; i < 2; ++i) {
        const auto& c = view.getCurve(i);
        EXPECT_EQ(c.kind, 0);
        EXPECT_EQ(c.colour.getARGB(), curvePalette::argb[i]);
        EXPECT_FLOAT_EQ(c.lineWidth, 2.0f);
        EXPECT_FLOAT_EQ(c.x[0], 0.0f);
        EXPECT_NEAR(c.x[c.numPoints - 1], 1000.0f, 1e-3);
        EXPECT_EQ(c.x, view.getCurve(0).x); // one axis for all
    }
    EXPECT_DOUBLE_EQ(plot.xMin, 0.0);
    EXPECT_DOUBLE_EQ(plot.xMax, 1000.0);
    EXPECT_GT(plot.yMax, 0.0);
    EXPECT_DOUBLE_EQ(plot.yMin, -plot.yMax);
    // 1000 ms over 600 pixels: a tick every 50 ms, 100 of them.
    ASSERT_EQ(plot.numXTicks, 100);
    EXPECT_DOUBLE_EQ(plot.xTicks[0], 0.0);
    EXPECT_DOUBLE_EQ(plot.xTicks[99], 4950.0);
    EXPECT_GT(plot.numYTicks, 5);
    EXPECT_LE(plot.numYTicks, AnalysisView::kMaxTicks);
    EXPECT_EQ(plot.gridColour.getARGB(), 0xff808080u);

    // The long window of 5000 ms leaves no step that fits: no X ticks.
    td.large_ir_offset = 1;
    delegate.setTimeDomainView(td);
    view.update();
    ASSERT_GE(view.getNumCurves(), 2); // with the long window's markers
    EXPECT_NEAR(view.getCurve(0).x[0], -500.0f, 1e-3);
    EXPECT_DOUBLE_EQ(plot.xMax, 4500.0);
    EXPECT_EQ(plot.numXTicks, 0);
}

// Sixteen loudspeakers, two of them subwoofers: every loudspeaker, the
// equaliser of one, "Sum", "Sum SUB" and the mean fill the 21 records.
TEST_F(FrameTest, TheLargestOverviewFillsEveryRecord)
{
    const uint64_t subs = (uint64_t(1) << 14) | (uint64_t(1) << 15);
    measure(room(16, 1, subs));
    addBell(0, 500.0f);
    OverviewSettings& ov = delegate.project.overview;
    ov.eq_show = 1;
    ov.phantom = 1;
    ov.mean = 1;
    ov.mean_type = 0;
    delegate.project.display.spk_select = 0;
    currentProject = delegate.project;
    delegate.setOverviewView(ov);

    OverviewComponent view(&delegate);
    view.setSize(1400, 800);
    view.update();
    ASSERT_EQ(view.getNumCurves(), MEZDelegate::kMaxOverviewCurves);
    const GraphDisplay& plot = *view.getGraph();
    ASSERT_EQ(plot.curves.size(), 21);
    std::set<const GraphDisplay::Curve*> distinct(plot.curves.begin(), plot.curves.end());
    EXPECT_EQ(distinct.size(), 21u);

    // Handles and EQ first, 16 loudspeakers, the sums, the mean last; the
    // 17th ordinary curve ("Sum") is white again, "Sum SUB" red.
    EXPECT_EQ(view.getCurve(0).kind, 2);
    EXPECT_EQ(view.getCurve(1).kind, 1);
    for (int i = 2; i < 18; ++i) {
        EXPECT_EQ(view.getCurve(i).kind, 0);
        EXPECT_EQ(view.getCurve(i).colour.getARGB(), curvePalette::argb[i - 2]);
        EXPECT_FLOAT_EQ(view.getCurve(i).lineWidth, 2.0f);
    }
    EXPECT_EQ(view.getCurve(18).name, "Sum");
    EXPECT_EQ(view.getCurve(18).colour.getARGB(), 0xffffffffu);
    EXPECT_EQ(view.getCurve(19).name, "Sum SUB");
    EXPECT_EQ(view.getCurve(19).colour.getARGB(), 0xffff0000u);
    EXPECT_EQ(view.getCurve(20).name, "Power Mean");
    EXPECT_EQ(view.getCurve(20).kind, 3);
    for (int i = 0; i < 21; ++i) {
        EXPECT_NE(view.getCurve(i).y, nullptr);
        EXPECT_GT(view.getCurve(i).numPoints, 0);
    }

    // All of them drawn: each changes the image.
    const auto paint = [&view] {
        juce::Image image(juce::Image::ARGB, 1400, 800, true, juce::SoftwareImageType());
        juce::Graphics g(image);
        view.paintEntireComponent(g, true);
        return image;
    };
    const juce::Image all = paint();
    GraphDisplay& drawnPlot = *view.getGraph();
    for (int leftOut : {0, 2, 17, 18, 19, 20}) {
        drawnPlot.curves.remove(leftOut);
        const juce::Image without = paint();
        drawnPlot.curves.insert(leftOut, const_cast<GraphDisplay::Curve*>(&view.getCurve(leftOut)));
        int differing = 0;
        for (int y = 0; y < 800; ++y)
            for (int x = 0; x < 1400; ++x)
                differing += all.getPixelAt(x, y) != without.getPixelAt(x, y) ? 1 : 0;
        EXPECT_GT(differing, 0) << "curve " << leftOut;
    }
}
} // namespace
