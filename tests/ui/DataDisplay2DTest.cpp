#include "plot_support.h"

#include "support/Screens.h"
#include "ui/LogTransformation.h"

#include <cmath>

using namespace plottest;

namespace {

const juce::Colour red { 0xffff0000 };

juce::MouseEvent mouseAt(juce::Component& c, int x, int y)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> p((float)x, (float)y);
    return juce::MouseEvent(source, p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, p, now, 1, false);
}

TEST(DataDisplay2DFunctions, CursorRounding)
{
    struct Case
    {
        double hz, expectedHz;
    };
    // Steps: 100 Hz above 5000, 50 above 2000, 20 above 1000, 10 above 500,
    // 5 above 300, 2 above 200, else 1; halves away from zero.
    const Case cases[] = {
        { 1234.6, 1240 }, { 456, 455 },  { 250.7, 250 }, { 5000, 5000 }, { 5024, 5000 }, { 5050, 5100 },
        { 2001, 2000 },   { 2026, 2050 }, { 503, 500 },  { 305, 305 },   { 199.5, 200 }, { 20.4, 20 },
    };
    for (const auto& k : cases)
        EXPECT_NEAR(DataDisplay2D::roundCursorX(k.hz / 1000.0) * 1000.0, k.expectedHz, 1e-9) << k.hz;
    EXPECT_DOUBLE_EQ(DataDisplay2D::roundCursorY(-3.46), -3.5);
    EXPECT_DOUBLE_EQ(DataDisplay2D::roundCursorY(-3.45), -3.5);
    EXPECT_DOUBLE_EQ(DataDisplay2D::roundCursorY(2.04), 2.0);
}

TEST(DataDisplay2DFunctions, TicksInRange)
{
    const double width = 100.0 - 20.0;
    struct Case
    {
        double value;
        bool drawn;
    };
    const Case cases[] = {
        { 100.0, true },                      // at the range end
        { 100.0 + width * 1e-6, true },       // 1e-6 of the width beyond
        { 100.0 + width * 2e-6, false },      // further out
        { 20.0 - width * 1e-6, true },
        { 20.0 - width * 2e-6, false },
        { 50.0, true },
    };
    for (const auto& k : cases) {
        EXPECT_EQ(DataDisplay2D::tickInRange(k.value, 20.0, 100.0), k.drawn) << k.value;
        EXPECT_EQ(DataDisplay2D::tickInRange(k.value, 100.0, 20.0), k.drawn) << k.value;
    }
}

TEST(DataDisplay2DFunctions, TickLabels)
{
    struct Case
    {
        double value;
        bool strip;
        const char* label;
    };
    const Case cases[] = {
        { 0.05, true, ".05" }, { 0.05, false, "0.05" }, { 20, true, "20" },     { 20, false, "20" },
        { 1000, false, "1000" }, { 1e6, false, "1e+06" }, { -0.5, true, "-0.5" }, { 0.1234567, false, "0.123457" },
    };
    for (const auto& k : cases)
        EXPECT_EQ(DataDisplay2D::tickLabel(k.value, k.strip), juce::String(k.label)) << k.value;
}

class DataDisplay2DTest : public PlotFixture
{
protected:
    void SetUp() override
    {
        PlotFixture::SetUp();
        linearAxes(plot);
    }

    GraphDisplay plot { &delegate, 3 };
};

TEST_F(DataDisplay2DTest, PointerReadingAndMargins)
{
    LogTransformation log;
    plot.xTransform = &log;
    plot.xMin = 0.02;
    plot.xMax = 20.0;
    plot.yMin = -20.0;
    plot.yMax = 10.0;
    plot.setXValueFormatter(OV_StringFormater("%7.0f [Hz]", 1000.0f));

    // The middle column of the log axis: sqrt(0.02 * 20) kHz = 632 Hz, step 10.
    const int midX = plotLeft + plotWidth / 2;
    const double expectedKHz = std::exp(std::log(0.02) + (double)(midX - plotLeft) / plotWidth * std::log(1000.0));
    plot.mouseMove(mouseAt(plot, midX, plotTop));
    EXPECT_NEAR(plot.cursorX, std::round(expectedKHz * 100.0) / 100.0, 1e-12);
    EXPECT_DOUBLE_EQ(plot.cursorY, 10.0);
    EXPECT_EQ(plot.cursorEqLevel, plot.cursorY);
    EXPECT_EQ(plot.mouseX, midX);

    // The margins, and the first pixel past the plot area, blank the reading.
    for (auto p : { juce::Point<int>(plotLeft - 1, 100), juce::Point<int>(plotLeft + plotWidth, 100),
                    juce::Point<int>(100, plotTop + plotHeight), juce::Point<int>(100, 0) }) {
        plot.mouseMove(mouseAt(plot, p.x, p.y));
        EXPECT_TRUE(std::isinf(plot.cursorX)) << p.toString();
        EXPECT_TRUE(std::isinf(plot.cursorY));
        EXPECT_TRUE(std::isinf(plot.cursorEqLevel));
        EXPECT_EQ(plot.xFormatter->format((float)plot.cursorX), juce::String());
    }
}

TEST_F(DataDisplay2DTest, GridLinesAtTicksInRange)
{
    const double ticks[] = { 50.0, 100.0, 100.0 + 100.0 * 1e-6, 100.0 + 100.0 * 1e-5 };
    for (int i = 0; i < 4; ++i) {
        plot.xTicks = &ticks[i];
        plot.numXTicks = 1;
        plot.gridColour = red;
        const auto image = render(plot);
        const int column = i == 0 ? (int)px(50) : plotLeft + plotWidth;
        EXPECT_EQ(image.getPixelAt(column, 100), i < 3 ? red : juce::Colour()) << ticks[i];

        // A grid colour with alpha 0 draws nothing, whatever its other components.
        plot.gridColour = juce::Colour(0x00ff0000);
        EXPECT_EQ(render(plot).getPixelAt(column, 100).getAlpha(), 0);
    }

    // Y ticks already in drawing space are not mapped again.
    LogTransformation log;
    plot.yTransform = &log;
    plot.yMin = 1.0;
    plot.yMax = std::exp(100.0);
    const double yTick = 25.0; // log(y) = 25
    plot.yTicks = &yTick;
    plot.numYTicks = 1;
    plot.yTicksTransformed = true;
    plot.numXTicks = 0;
    plot.gridColour = red;
    EXPECT_EQ(render(plot).getPixelAt(200, (int)py(25)), red);
}

TEST_F(DataDisplay2DTest, ScreenshotOfPlotWithCurvesLegendAndHandles)
{
    GraphDisplay display { &delegate, 0 };
    display.setSize(700, 400);
    display.marginLeft = 40;
    display.marginBottom = 34;
    LogTransformation log;
    display.xTransform = &log;
    display.xMin = 0.02;
    display.xMax = 20.0;
    display.yMin = -30.0;
    display.yMax = 10.0;
    const double xTicks[] = { 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 20 };
    const double yTicks[] = { -30, -20, -10, 0, 10 };
    display.xTicks = xTicks;
    display.numXTicks = 10;
    display.yTicks = yTicks;
    display.numYTicks = 5;
    display.stripLeadingZeroX = true;
    display.gridColour = juce::Colour(0x30ffffff);
    display.setXLabel("Frequency [kHz]");
    display.setYLabel("Level [dB]");
    display.setXValueFormatter(OV_StringFormater("%7.0f [Hz]", 1000.0f));
    display.setYValueFormatter(OV_StringFormater("%5.1f [dB]", 1.0f));

    setChannelSlot(0, 0, 5, 100.0f, 6.0f, 3);
    setChannelSlot(0, 2, 5, 2000.0f, -4.0f, 0);
    select(0, 2);
    std::vector<float> f(200), a(200), b(200), eq(200);
    for (int i = 0; i < 200; ++i) {
        f[(size_t)i] = 0.02f * std::pow(1000.0f, (float)i / 199.0f);
        a[(size_t)i] = -10.0f + 4.0f * std::sin((float)i / 9.0f);
        b[(size_t)i] = i > 90 && i < 110 ? std::numeric_limits<float>::quiet_NaN() : -18.0f + 3.0f * std::cos((float)i / 13.0f);
        const float l1 = std::log(f[(size_t)i] / 0.1f), l2 = std::log(f[(size_t)i] / 2.0f);
        eq[(size_t)i] = 6.0f * std::exp(-l1 * l1) - 4.0f * std::exp(-l2 * l2);
    }
    OwnedCurve handles({ 0.1f, 2.0f }, { 6.0f, -4.0f }, juce::Colours::white, 1.0f, 2);
    OwnedCurve response(f, eq, juce::Colours::white, 2.0f, 1, "EQ S1");
    OwnedCurve first(f, a, juce::Colour(0xffff8040), 1.5f, 0, "S1");
    OwnedCurve second(f, b, juce::Colour(0xff40c0ff), 1.5f, 0, "S2");
    for (auto* c : { &handles, &response, &first, &second })
        display.curves.add(&c->curve);

    display.mouseMove(mouseAt(display, 300, 150));
    display.hoverText = "Bell 6.0dB Q2.0";

    juce::Image image(juce::Image::ARGB, 700, 400, true);
    {
        juce::Graphics g(image);
        g.fillAll(juce::Colour(0xff303030));
        display.paintEntireComponent(g, true);
    }
    EXPECT_TRUE(screens::save(image, "graph-display"));
    // The hover box sits below and left of the pointer.
    EXPECT_EQ(image.getPixelAt(300 - 70 + 2, 150 + 20 + 1), juce::Colour(0xff808080));
}

} // namespace
