#include "plot_support.h"

#include "support/FatalExitTrap.h"
#include "support/Screens.h"

#include <cmath>
#include <limits>

using namespace plottest;

namespace {

const float nan = std::numeric_limits<float>::quiet_NaN();
const juce::Colour red { 0xffff0000 }, green { 0xff00ff00 }, blue { 0xff0000ff };

class GraphDisplayTest : public PlotFixture
{
protected:
    void SetUp() override
    {
        PlotFixture::SetUp();
        linearAxes(plot);
    }

    GraphDisplay plot { &delegate, 0 };
};

TEST_F(GraphDisplayTest, NanBreaksTheLineAlsoAcrossChunks)
{
    // Points 0..1019 cover x 0..40, 1020..1023 are gaps at the end of the
    // first chunk, 1024..2047 cover x 60..100: the line must not jump the gap.
    std::vector<float> x(2048), y(2048, 50.0f);
    for (int i = 0; i < 2048; ++i)
        x[(size_t)i] = i < 1024 ? 40.0f * (float)i / 1019.0f : 60.0f + 40.0f * (float)(i - 1024) / 1023.0f;
    for (int i = 1020; i < 1024; ++i)
        y[(size_t)i] = nan;
    // A second curve with a gap in the middle of one chunk.
    std::vector<float> y2(2048, 25.0f);
    for (int i = 300; i < 700; ++i)
        y2[(size_t)i] = nan;
    OwnedCurve across(x, y, red, 3.0f), within(x, y2, green, 3.0f);
    plot.legendFlags = 0;
    plot.curves.add(&across.curve);
    plot.curves.add(&within.curve);

    const auto image = render(plot);
    EXPECT_EQ(at(image, px(20), py(50)), red);
    EXPECT_EQ(at(image, px(80), py(50)), red);
    EXPECT_EQ(at(image, px(50), py(50)).getAlpha(), 0);
    // Points 300..699 of the first chunk lie at x 11.8..27.4.
    EXPECT_EQ(at(image, px(5), py(25)), green);
    EXPECT_EQ(at(image, px(20), py(25)).getAlpha(), 0);
    EXPECT_EQ(at(image, px(35), py(25)), green);
}

TEST_F(GraphDisplayTest, DenseCurveKeepsItsExtremesInEveryColumn)
{
    // 20 000 points over 364 columns, alternating between 20 and 80.
    std::vector<float> x = ramp(20000), y(20000);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = i % 2 ? 80.0f : 20.0f;
    y[10001] = 95.0f; // one peak
    OwnedCurve dense(x, y, red, 1.0f);
    plot.legendFlags = 0;
    plot.curves.add(&dense.curve);

    // Every column reaches both levels; the one peak is kept.
    const auto image = render(plot);
    const auto reached = [&](float at, float level) {
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (image.getPixelAt((int)px(at) + dx, juce::roundToInt(py(level)) + dy).getAlpha() > 0)
                    return true;
        return false;
    };
    for (float at : { 5.0f, 33.3f, 50.0f, 77.7f, 95.0f })
        for (float level : { 20.0f, 80.0f })
            EXPECT_TRUE(reached(at, level)) << at << " " << level;
    EXPECT_TRUE(reached(x[10001], 94.0f));
    EXPECT_FALSE(reached(30.0f, 94.0f));
}

TEST_F(GraphDisplayTest, CurveOfNanDrawsNothingButKeepsItsLegendRow)
{
    OwnedCurve gaps(ramp(50), std::vector<float>(50, nan), red, 2.0f, 0, "Gaps");
    plot.curves.add(&gaps.curve);

    const auto image = render(plot);
    for (float x : { 10.0f, 50.0f, 90.0f })
        for (float y : { 10.0f, 50.0f, 90.0f })
            EXPECT_EQ(at(image, px(x), py(y)).getAlpha(), 0) << x << " " << y;
    // Default bits: one row, its top 12 + 5 pixels above the plot's bottom edge;
    // the line sample ends 5 pixels before the right edge.
    const float rowTop = plotTop + plotHeight - 12 - 5;
    EXPECT_EQ(at(image, plotLeft + plotWidth - 15, rowTop + 6), red);
}

TEST_F(GraphDisplayTest, ThreeLineCurvesStackBottomRight)
{
    OwnedCurve first(ramp(20), std::vector<float>(20, 80.0f), red, 2.0f, 0, "First");
    OwnedCurve second(ramp(20), std::vector<float>(20, 70.0f), green, 2.0f, 0, "Second");
    OwnedCurve third(ramp(20), std::vector<float>(20, 60.0f), blue, 2.0f, 0, "Third");
    for (auto* c : { &first, &second, &third })
        plot.curves.add(&c->curve);

    const auto image = render(plot);
    const float sampleX = plotLeft + plotWidth - 15;
    const float bottomRow = plotTop + plotHeight - 12 - 5;
    EXPECT_EQ(at(image, sampleX, bottomRow + 6), blue);
    EXPECT_EQ(at(image, sampleX, bottomRow - 12 + 6), green);
    EXPECT_EQ(at(image, sampleX, bottomRow - 24 + 6), red);
    // The first curve is drawn last, on top of the others where they cross.
    EXPECT_EQ(at(image, px(50), py(80)), red);
}

TEST(GraphDisplayLegend, RowTopsForTheVerticalBits)
{
    struct Case
    {
        int flags, c, s, e, expected;
    };
    // rowHeight 12, marginTop 5, plot top 5, plot height 271.
    const Case cases[] = {
        { 0x01, 3, 0, 0, 5 + 3 + 24 },   // the last curve's row is the lowest of three from the top
        { 0x01, 3, 0, 2, 5 + 3 },        // the first curve on top
        { 0x01, 4, 1, 0, 5 + 3 + 24 },   // a short curve takes no row
        { 0x04, 3, 0, 0, 276 - 12 - 5 }, // the last curve at the bottom
        { 0x04, 3, 0, 2, 276 - 36 - 5 },
        { 0x14, 3, 1, 1, 276 - 24 - 5 }, // horizontal bits do not matter
        { 0x00, 3, 0, 0, (int)(24 + 0.35 * 276 + 5 + 3) },
        { 0x10, 3, 0, 2, (int)(0 + 0.35 * 276 + 5 + 3) },
    };
    for (const auto& k : cases)
        EXPECT_EQ(GraphDisplay::legendRowTop(k.flags, 12, k.c, k.s, k.e, 5, 5, 271), k.expected)
            << k.flags << " " << k.c << " " << k.s << " " << k.e;
}

TEST_F(GraphDisplayTest, ShortLastCurveMakesEveryCurveALine)
{
    // The last curve has six points: the first short one is drawn as a line too.
    OwnedCurve few(ramp(4), std::vector<float>(4, 50.0f), red, 3.0f);
    OwnedCurve last(ramp(6), std::vector<float>(6, 20.0f), green, 3.0f);
    plot.legendFlags = 0;
    plot.curves.add(&few.curve);
    plot.curves.add(&last.curve);

    const auto image = render(plot);
    EXPECT_EQ(at(image, px(50), py(50)), red);
    EXPECT_EQ(at(image, px(50), py(20)), green);
}

// Handles: the channel's active slots 1 and 4, slot 1 linked, slot 4 selected.
class GraphDisplayHandles : public GraphDisplayTest
{
protected:
    void SetUp() override
    {
        GraphDisplayTest::SetUp();
        setChannelSlot(0, 1, 5, 250.0f, 3.0f, 7);
        setChannelSlot(0, 4, 5, 750.0f, -3.0f, 0);
        select(0, 4);
        plot.legendFlags = 0;
        plot.curves.add(&handles.curve);
        plot.curves.add(&response.curve);
    }

    OwnedCurve handles { { 25.0f, 75.0f }, { 50.0f, 50.0f }, red, 1.0f, 2 };
    OwnedCurve response { ramp(20), std::vector<float>(20, 10.0f), juce::Colours::white, 3.0f, 1, "EQ" };
};

TEST_F(GraphDisplayHandles, TwoPointsTakeTheLookOfSlotsOneAndFour)
{
    const auto image = render(plot);
    const auto linked = at(image, px(25), py(50));
    const auto selected = at(image, px(75), py(50));
    EXPECT_EQ(linked.getAlpha(), 204);
    EXPECT_EQ(selected.getAlpha(), 128);
    EXPECT_GT(linked.getAlpha(), selected.getAlpha());
    EXPECT_GE(linked.getRed(), 250);
    EXPECT_GE(linked.getBlue(), 250);
    // Widths across the centre, counting pixels at least half covered.
    const int row = juce::roundToInt(py(50));
    EXPECT_NEAR(countRow(image, row, (int)px(25) - 15, (int)px(25) + 15, 102), 12, 1);
    EXPECT_NEAR(countRow(image, row, (int)px(75) - 15, (int)px(75) + 15, 64), 18, 1);
}

TEST_F(GraphDisplayHandles, StaleHandleCurvePaintsWithoutEndingTheProgram)
{
    // A third point, but the channel has only two active slots: the curve is
    // older than the mixer.
    OwnedCurve stale { { 25.0f, 75.0f, 50.0f }, { 50.0f, 50.0f, 50.0f }, red, 1.0f, 2 };
    plot.curves.set(0, &stale.curve);
    FatalExitTrap trap;
    juce::Image image;
    EXPECT_NO_THROW(image = render(plot));
    EXPECT_EQ(at(image, px(25), py(50)).getAlpha(), 204);
    EXPECT_EQ(at(image, px(75), py(50)).getAlpha(), 128);
    EXPECT_EQ(at(image, px(50), py(50)).getAlpha(), 0);

    // No active slot at all.
    setChannelSlot(0, 1, 0, 250.0f, 3.0f, 0);
    setChannelSlot(0, 4, 0, 750.0f, -3.0f, 0);
    EXPECT_NO_THROW(image = render(plot));
    EXPECT_EQ(at(image, px(25), py(50)).getAlpha(), 0);
}

TEST_F(GraphDisplayHandles, SecondSectionsHaveNoHandle)
{
    // An 18 dB low shelf in slots 0 and 1, a linked Bell in slot 3, selected.
    setChannelSlot(0, 1, 0, 250.0f, 3.0f, 0);
    setChannelSlot(0, 4, 0, 750.0f, -3.0f, 0);
    setChannelSlot(0, 0, 9, 100.0f, 3.0f, 0);
    setChannelSlot(0, 1, 10, 100.0f, 3.0f, 0);
    setChannelSlot(0, 3, 5, 750.0f, -3.0f, 5);
    select(0, 3);

    const auto image = render(plot);
    EXPECT_EQ(at(image, px(25), py(50)).getAlpha(), 128);
    EXPECT_EQ(at(image, px(75), py(50)).getAlpha(), 204);
    EXPECT_NEAR(countRow(image, juce::roundToInt(py(50)), (int)px(75) - 15, (int)px(75) + 15, 102), 18, 1);
}

TEST_F(GraphDisplayHandles, ExportColours)
{
    OwnedCurve kind2Line(ramp(20), std::vector<float>(20, 80.0f), red, 3.0f, 2);
    plot.curves.insert(0, &kind2Line.curve);
    plot.whiteBackground = true;

    const auto image = render(plot);
    EXPECT_EQ(at(image, 2, 2), juce::Colours::white);
    // The white equaliser response is drawn black.
    EXPECT_EQ(at(image, px(50), py(10)), juce::Colours::black);
    // A kind-2 curve drawn as a line is blue at alpha 178 over white.
    const auto line = at(image, px(50), py(80));
    EXPECT_GE(line.getBlue(), 253);
    EXPECT_NEAR(line.getRed(), 255 - 178, 2);
    // Handles are blue: linked at alpha 230, unlinked at 178.
    const auto linked = at(image, px(25), py(50)), unlinked = at(image, px(75), py(50));
    EXPECT_GE(linked.getBlue(), 253);
    EXPECT_NEAR(linked.getRed(), 255 - 230, 2);
    EXPECT_GE(unlinked.getBlue(), 253);
    EXPECT_NEAR(unlinked.getRed(), 255 - 178, 2);
}

} // namespace

// ---- The kept layer and the overlay ----

namespace {

// Notes the area of every paint the window asks for.
class RecordingPlot : public GraphDisplay
{
public:
    using GraphDisplay::GraphDisplay;
    void paint(juce::Graphics& g) override
    {
        clips.push_back(g.getClipBounds());
        GraphDisplay::paint(g);
    }
    std::vector<juce::Rectangle<int>> clips;
};

// Runs the message loop until a paint came, for at most 10 s.
bool painted(RecordingPlot& plot)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (plot.clips.empty() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    return !plot.clips.empty();
}

// Runs the message loop until no paint has come for 300 ms, so that the
// window's own exposure (late on a loaded machine) is not taken for a
// repaint the test caused.
void settle(RecordingPlot& plot)
{
    size_t seen = plot.clips.size();
    auto quietSince = juce::Time::getMillisecondCounter();
    const auto deadline = quietSince + 10000;
    while (juce::Time::getMillisecondCounter() < deadline
           && juce::Time::getMillisecondCounter() - quietSince < 300) {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        if (plot.clips.size() != seen) {
            seen = plot.clips.size();
            quietSince = juce::Time::getMillisecondCounter();
        }
    }
}

} // namespace

TEST_F(GraphDisplayTest, PointerMoveRepaintsOnlyTheReadoutOverTheKeptLayer)
{
    RecordingPlot display(&delegate, 3);
    linearAxes(display);
    display.setXValueFormatter(OV_StringFormater("%5.1f", 1.0f));
    std::vector<float> y(2000, 40.0f);
    OwnedCurve dense(ramp(2000), y, red, 2.0f, 0, "Dense");
    display.curves.add(&dense.curve);
    PointerWindow pointer(display);
    ASSERT_TRUE(painted(display));
    settle(display);
    const int renders = display.layerRenders();
    EXPECT_GE(renders, 1);

    // The pointer moves: the readout's strip is repainted, over the kept layer.
    display.clips.clear();
    pointer.move({ 200, 150 });
    ASSERT_TRUE(painted(display));
    for (const auto& clip : display.clips)
        EXPECT_LE(clip.getHeight(), display.marginBottom) << clip.toString();
    EXPECT_EQ(display.layerRenders(), renders);
    EXPECT_GE(at(render(display), px(50), py(40)).getAlpha(), 128);

    // A curve changed in place and repainted by its owner: drawn again.
    dense.y[1000] = 80.0f;
    display.clips.clear();
    display.repaint();
    ASSERT_TRUE(painted(display));
    EXPECT_EQ(display.layerRenders(), renders + 1);
    // Changed with nobody told: the next paint, even the readout's, finds it.
    dense.y[1000] = 60.0f;
    display.clips.clear();
    pointer.move({ 210, 150 });
    ASSERT_TRUE(painted(display));
    EXPECT_EQ(display.layerRenders(), renders + 2);
    const auto image = render(display);
    EXPECT_EQ(display.layerRenders(), renders + 2);
    EXPECT_GE(at(image, px(50), py(59)).getAlpha(), 128);
    EXPECT_EQ(at(image, px(50), py(79)).getAlpha(), 0);
}
