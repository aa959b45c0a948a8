#include "plot_support.h"

#include "support/InlineTaskRunner.h"
#include "support/ScriptedDialogs.h"
#include "support/Screens.h"
#include "support/SyntheticMeasurement.h"
#include "ui/LogTransformation.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>

using namespace plottest;

namespace {

const juce::Colour plotRed { 0xffff0000 };

// Titles, grid and readout of a frequency response plot, as the views set them.
void frequencyPlotLook(DataDisplay2D& plot)
{
    plot.stripLeadingZeroX = true;
    plot.gridColour = juce::Colour(0x30ffffff);
    plot.setXLabel("Frequency [kHz]");
    plot.setYLabel("Level [dB]");
    plot.setXValueFormatter(OV_StringFormater("%7.0f [Hz]", 1000.0f));
    plot.setYValueFormatter(OV_StringFormater("%5.1f [dB]", 1.0f));
}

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

TEST(DataDisplay2DFunctions, LabelsThatWouldTouchAreDropped)
{
    // Centres 10 px apart, each label 8 px long, a gap of 4 px: every other
    // label fits, the round ones first.
    struct Case
    {
        std::vector<double> values;
        std::vector<float> centres;
        std::vector<bool> shown;
        const char* why;
    };
    const Case cases[] = {
        { { 0.7, 0.8, 0.9, 1.0 }, { 0, 10, 20, 30 }, { true, false, false, true }, "1 first, then .7; .8 and .9 touch" },
        { { 0.06, 0.07, 0.08, 0.09, 0.1 }, { 0, 10, 20, 30, 40 }, { true, false, true, false, true }, ".1 first" },
        { { 3, 4, 5, 6 }, { 0, 10, 20, 30 }, { true, false, true, false }, "5 first, then 3; 4 and 6 touch" },
        { { 3, 4, 5, 6 }, { 0, 13, 26, 39 }, { true, true, true, true }, "all keep 5 px" },
        { { 20, 30 }, { 0, 11 }, { true, false }, "3 px apart: 30 touches" },
        { { 0, 10, 20 }, { 0, 5, 100 }, { true, false, true }, "0 counts as round" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(DataDisplay2D::labelsThatFit(c.values, c.centres, std::vector<float>(c.values.size(), 8.0f), 4.0f),
                  c.shown)
            << c.why;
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
        plot.gridColour = plotRed;
        const auto image = render(plot);
        const int column = i == 0 ? (int)px(50) : plotLeft + plotWidth;
        EXPECT_EQ(image.getPixelAt(column, 100), i < 3 ? plotRed : juce::Colour()) << ticks[i];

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
    plot.gridColour = plotRed;
    EXPECT_EQ(render(plot).getPixelAt(200, (int)py(25)), plotRed);
}

// The frequency axis of the analysis views: a tick at every 1..9 of each
// decade, labelled. Where labels would run together (".07.08.09.1" read as
// one number) some are dropped: every run of ink along the label row is at
// most one label wide, and the round values (.1, 1, 10) keep theirs.
TEST_F(DataDisplay2DTest, FrequencyLabelsNeverRunTogether)
{
    LogTransformation log;
    plot.xTransform = &log;
    plot.xMin = 0.02;
    plot.xMax = 20.0;
    plot.stripLeadingZeroX = true;
    plot.setXLabel("");
    plot.numYTicks = 0;
    std::vector<double> ticks;
    for (double decade : { 0.01, 0.1, 1.0 })
        for (int k = 1; k <= 9; ++k)
            if (k * decade >= 0.02)
                ticks.push_back(k * decade);
    ticks.push_back(10.0);
    ticks.push_back(20.0);
    plot.xTicks = ticks.data();
    plot.numXTicks = (int)ticks.size();

    const juce::Colour background(0xff303030);
    for (const int width : { 1000, 1400, 700 }) {
        SCOPED_TRACE(width);
        plot.setSize(width, 300);
        juce::Image image(juce::Image::ARGB, plot.getWidth(), plot.getHeight(), true);
        {
            juce::Graphics g(image);
            g.fillAll(background);
            plot.paintEntireComponent(g, true);
        }
        EXPECT_TRUE(screens::save(image, "plot-frequency-labels-" + juce::String(width)));

        // Columns with ink in the rows of the tick labels, below the frame.
        const int top = plot.getHeight() - plot.marginBottom + 1, bottom = plot.getHeight() - plot.marginBottom / 2;
        std::vector<bool> ink((size_t)plot.getWidth(), false);
        for (int x = 0; x < plot.getWidth(); ++x)
            for (int y = top; y < bottom; ++y)
                if (std::abs(image.getPixelAt(x, y).getBrightness() - background.getBrightness()) > 0.15f)
                    ink[(size_t)x] = true;
        // Runs of ink, split by three or more empty columns (labels keep half
        // a font height apart).
        const juce::Font font(plot.fontHeight);
        const float widest = font.getStringWidthFloat(".09");
        int runStart = -1, lastInk = -10;
        for (int x = 0; x <= plot.getWidth(); ++x) {
            const bool here = x < plot.getWidth() && ink[(size_t)x];
            if (here && x - lastInk > 3)
                runStart = x;
            if (!here && runStart >= 0 && x - lastInk == 3) {
                EXPECT_LE(lastInk - runStart + 1, widest + 1) << "labels run together at x " << runStart;
                runStart = -1;
            }
            if (here)
                lastInk = x;
        }
        for (const double kept : { 0.1, 1.0, 10.0 }) {
            const int at = juce::roundToInt(plot.xToPixel(kept));
            bool near = false;
            for (int x = at - 4; x <= at + 4; ++x)
                near = near || ink[(size_t)x];
            EXPECT_TRUE(near) << kept << " keeps its label";
        }
    }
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
    frequencyPlotLook(display);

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
    display.hoverText = "Bell 1000Hz 6.0dB Q2.0";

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

// ---- Equaliser editing with synthesized mouse events, controller offline ----

namespace {

constexpr int speakers = 3;
const char* const speakerNames[speakers] = { "FL", "FR", "SUB" };
constexpr int bell = 5, lowShelf = 3, lowShelf18 = 9, lowShelf24 = 11;

class PlotEqEditing : public PlotFixture
{
protected:
    void SetUp() override
    {
        PlotFixture::SetUp();
        initLibrary(speakers);
        for (ProjectState* p : { &delegate.project, &currentProject }) {
            p->measurement.nchan_spk = speakers;
            for (int i = 0; i < speakers; ++i)
                std::strcpy(p->measurement.names_spk[i], speakerNames[i]);
            p->overview.eq_show = 1;
        }
        eqClipboard = {};
        select(0, -1);
        configure(plot);
        // A Bell at 1 kHz, +6 dB, Q 2 in loudspeaker 0.
        delegate.addEQ(0, bell, 1.0f);
        bellSlot = currentProject.display.eq_select;
        delegate.setEQFreqGain(0, 1000.0f, 6.0f, bellSlot, true);
        ASSERT_EQ(currentMixer.eq[0][bellSlot].type, bell);
        sync();
    }

    // What the views do when they recompute their curves after an edit: the
    // applied mixer goes into the calibration library, which the hit tests read.
    void sync() { delegate.updateCalibrationParams(false); }

    // The overview's axes: 20 Hz .. 20 kHz on a log axis, -20 .. +10 dB.
    void configure(DataDisplay2D& p)
    {
        p.setSize(width, height);
        p.xTransform = &log;
        p.xMin = 0.02;
        p.xMax = 20.0;
        p.yMin = -20.0;
        p.yMax = 10.0;
    }

    juce::Point<int> pixelOf(const DataDisplay2D& p, double kHz, double dB) const
    {
        return { juce::roundToInt(p.xToPixel(kHz)), juce::roundToInt(p.yToPixel(dB)) };
    }
    // The level of loudspeaker 0's curve at the slot, as the plot shows it.
    juce::Point<int> handle(const DataDisplay2D& p, int slot, double offset = 0.0) const
    {
        const auto& s = currentMixer.eq[0][slot];
        return pixelOf(p, s.freq / 1000.0, s.gain + offset);
    }

    static std::vector<ScriptedDialogs::MenuItem> itemsOf(const juce::PopupMenu& menu)
    {
        return ScriptedDialogs::itemsOf(menu);
    }
    static const ScriptedDialogs::MenuItem* item(const std::vector<ScriptedDialogs::MenuItem>& items, int id,
                                                 int depth = -1)
    {
        for (const auto& i : items)
            if (i.id == id && (depth < 0 || i.depth == depth) && !i.separator)
                return &i;
        return nullptr;
    }

    LogTransformation log;
    GraphDisplay plot { &delegate, 0 };
    PointerWindow pointer { plot };
    int bellSlot = -1;
};

TEST_F(PlotEqEditing, HoverTextAndHint)
{
    pointer.move(handle(plot, bellSlot));
    EXPECT_EQ(plot.hoverText, "Bell 1000Hz 6.0dB Q2.0") << "type, frequency, gain and Q";
    EXPECT_EQ(plot.hintText, "Click to add a new EQ");

    // The pointer leaves the plot: the box, the hint and the reading go.
    const juce::Point<int> boxPixel(plot.mouseX - 70 + 1, plot.mouseY + 20 + 1);
    EXPECT_EQ(render(plot).getPixelAt(boxPixel.x, boxPixel.y), juce::Colour(0xff808080));
    pointer.move({ -5, -5 });
    EXPECT_EQ(plot.hoverText + plot.hintText, "");
    EXPECT_TRUE(std::isinf(plot.cursorX));
    EXPECT_NE(render(plot).getPixelAt(boxPixel.x, boxPixel.y), juce::Colour(0xff808080));
    pointer.move(handle(plot, bellSlot));
    EXPECT_EQ(plot.hoverText, "Bell 1000Hz 6.0dB Q2.0");

    // On the curve, away from the handle: the hint alone.
    pointer.move(pixelOf(plot, 0.1, 0.0));
    EXPECT_EQ(plot.hoverText, "");
    EXPECT_EQ(plot.hintText, "Click to add a new EQ");

    // Off the curve, and in the margins: nothing.
    pointer.move(pixelOf(plot, 0.1, -10.0));
    EXPECT_EQ(plot.hoverText, "");
    EXPECT_EQ(plot.hintText, "");
    pointer.move({ 5, 100 });
    EXPECT_EQ(plot.hoverText + plot.hintText, "");

    // The view's level offset: the curve is shown 4 dB higher.
    delegate.eqDisplayOffset[0] = 4.0f;
    pointer.move(handle(plot, bellSlot, 4.0));
    EXPECT_NEAR(plot.cursorEqLevel, plot.cursorY - 4.0, 1e-9);
    EXPECT_EQ(plot.hoverText, "Bell 1000Hz 6.0dB Q2.0");

    // The hover box is drawn below and left of the pointer.
    const auto image = render(plot);
    EXPECT_EQ(image.getPixelAt(plot.mouseX - 70 + 1, plot.mouseY + 20 + 1), juce::Colour(0xff808080));

    // A longer text widens the box to hold it whole.
    plot.hoverText = "Low Shelving with Q (12dB/oct) 12500Hz -10.5dB Q0.7";
    plot.mouseX = 100;
    const int wide = plot.hoverBoxWidthFor(plot.hoverText);
    EXPECT_GT(wide, (int)juce::Font(1.2f * plot.fontHeight).getStringWidthFloat(plot.hoverText));
    ASSERT_LT(plot.mouseX - 70 + wide, plot.getWidth());
    EXPECT_EQ(render(plot).getPixelAt(plot.mouseX - 70 + wide - 2, plot.mouseY + 20 + 1), juce::Colour(0xff808080));
}

TEST_F(PlotEqEditing, PressOnTheCurveOffersNewEqAndAddsTheChoice)
{
    ScriptedDialogs dialogs;
    dialogs.expectMenu(lowShelf);
    const auto at = pixelOf(plot, 0.1, 0.0);
    pointer.press(at);
    const double reading = plot.cursorX;

    ASSERT_EQ(dialogs.requests().size(), 1u);
    const auto items = dialogs.last().items;
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[0].text, "New EQ");
    EXPECT_EQ(item(items, bell, 1)->text, "Bell");
    EXPECT_EQ(item(items, lowShelf18, 1)->text, "Low Shelving (18dB/oct)");
    EXPECT_TRUE(item(items, lowShelf18, 1)->enabled);
    EXPECT_FALSE(item(items, 40)->enabled); // nothing copied
    EXPECT_EQ(items.back().id, 10000);
    EXPECT_EQ(items.back().text, "Cancel");

    const int added = currentProject.display.eq_select;
    ASSERT_NE(added, bellSlot);
    EXPECT_EQ(currentMixer.eq[0][added].type, lowShelf);
    EXPECT_NEAR(currentMixer.eq[0][added].freq, reading * 1000.0, 1e-3);
    EXPECT_EQ(plot.grabbedEq, -1);
    EXPECT_EQ(plot.dragStartX, -1.0);
}

TEST_F(PlotEqEditing, NewEqMenuWithOneOrNoFreeSlot)
{
    // Leave one free slot: the two-section types are disabled.
    const int neq = currentMixer.neq;
    for (int s = 0; s < neq - 1; ++s)
        if (currentMixer.eq[0][s].type == 0)
            setChannelSlot(0, s, bell, 5000.0f + 100.0f * s, 0.0f, 0);
    delegate.copyEQ(0, bellSlot);
    auto items = itemsOf(plot.buildNewEqMenu());
    EXPECT_FALSE(item(items, lowShelf18, 1)->enabled);
    EXPECT_TRUE(item(items, bell, 1)->enabled);
    EXPECT_TRUE(item(items, 40)->enabled);

    setChannelSlot(0, neq - 1, bell, 9000.0f, 0.0f, 0);
    items = itemsOf(plot.buildNewEqMenu());
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].id, 10000);
    EXPECT_EQ(items[0].text, "New EQ");
    EXPECT_FALSE(items[0].enabled);
    EXPECT_EQ(items[1].id, 10001);
    EXPECT_FALSE(items[1].enabled);
    EXPECT_EQ(items[2].id, 40);
    EXPECT_FALSE(items[2].enabled);
}

TEST_F(PlotEqEditing, DraggingAHandleSetsFrequencyAndGainAtTheRelease)
{
    delegate.eqDisplayOffset[0] = 2.0f;
    pointer.press(handle(plot, bellSlot, 2.0));
    EXPECT_TRUE(plot.dragActive);
    EXPECT_EQ(plot.grabbedEq, bellSlot);
    EXPECT_NEAR(plot.grabbedEqFrequency, 1.0f, 1e-6);

    pointer.drag(pixelOf(plot, 1.5, 5.0));
    EXPECT_TRUE(plot.dragActive);
    const auto target = pixelOf(plot, 2.0, 4.0);
    pointer.drag(target);
    // Nothing changes before the release.
    EXPECT_FLOAT_EQ(currentMixer.eq[0][bellSlot].freq, 1000.0f);

    const double freqHz = plot.cursorX * 1000.0;
    const float gain = delegate.getEQGainForLevel(0, (float)plot.cursorEqLevel, bellSlot);
    pointer.release(target);
    EXPECT_FALSE(plot.dragActive);
    EXPECT_EQ(plot.grabbedEq, -1);
    EXPECT_NEAR(freqHz, 2000.0, 60.0);
    EXPECT_FLOAT_EQ(currentMixer.eq[0][bellSlot].freq, (float)freqHz);
    EXPECT_FLOAT_EQ(currentMixer.eq[0][bellSlot].gain, gain);
    // The handle's new peak: 4 dB shown, 2 dB of which is the view's offset.
    EXPECT_NEAR(currentMixer.eq[0][bellSlot].gain, 2.0f, 0.3f);
}

TEST_F(PlotEqEditing, ReleaseOutsideTheAreaChangesNothing)
{
    const MixerState before = currentMixer;
    pointer.press(handle(plot, bellSlot));
    pointer.drag(pixelOf(plot, 3.0, 0.0));
    const juce::Point<int> margin { 10, plottest::plotTop + 50 };
    pointer.drag(margin);
    pointer.release(margin);
    EXPECT_TRUE(mixertest::sameBytes(before, currentMixer));
    EXPECT_FALSE(plot.dragActive);
    EXPECT_EQ(plot.grabbedEq, -1);
}

TEST_F(PlotEqEditing, PressInTheMarginsDoesNothing)
{
    ScriptedDialogs dialogs; // any popup fails the test
    const MixerState before = currentMixer;
    pointer.press({ 10, plottest::plotTop + 50 });
    pointer.release({ 10, plottest::plotTop + 50 });
    EXPECT_EQ(plot.grabbedEq, -1);
    EXPECT_FALSE(plot.dragActive);
    EXPECT_TRUE(mixertest::sameBytes(before, currentMixer));
    EXPECT_TRUE(dialogs.requests().empty());
}

TEST_F(PlotEqEditing, ClickOnAHandleOpensTheEqMenu)
{
    select(0, -1);
    ScriptedDialogs dialogs;
    dialogs.expectMenu(110); // Q "2.5"
    const auto at = handle(plot, bellSlot);
    pointer.press(at);
    pointer.release(at);

    ASSERT_EQ(dialogs.requests().size(), 1u);
    EXPECT_EQ(currentProject.display.eq_select, bellSlot); // selected first
    EXPECT_FLOAT_EQ(currentMixer.eq[0][bellSlot].qfct, 2.5f);
    EXPECT_EQ(plot.grabbedEq, -1);
    EXPECT_FALSE(plot.dragActive);

    const auto items = dialogs.last().items;
    struct Expected
    {
        int id;
        const char* text;
        bool enabled, ticked;
        int depth;
    };
    // An unlinked Bell with room everywhere.
    const Expected expected[] = {
        { 300, "FL", false, true, 1 },  { 201, "FR", true, false, 1 },  { 202, "SUB", true, false, 1 },
        { 350, "Unlink All", false, false, 1 }, { 351, "Link All Channels", true, false, 1 },
        { 101, "0.5", true, false, 1 }, { 120, "16.0", true, false, 1 },
        { 7005, "Bell", true, false, 1 }, { 7009, "Low Shelving (18dB/oct)", true, false, 1 },
        { 7036, "High Shelving with Q (12dB/oct)", true, false, 1 },
        { 401, "Copy", true, false, 0 }, { 400, "Delete", true, false, 0 }, { 402, "Cancel", true, false, 0 },
    };
    for (const auto& e : expected) {
        const auto* i = item(items, e.id, e.depth);
        ASSERT_NE(i, nullptr) << e.id;
        EXPECT_EQ(i->text, e.text) << e.id;
        EXPECT_EQ(i->enabled, e.enabled) << e.id;
        EXPECT_EQ(i->ticked, e.ticked) << e.id;
    }
    EXPECT_EQ(items[0].text, "Bell FL"); // the link text as heading
    int qEntries = 0, typeEntries = 0;
    for (const auto& i : items) {
        qEntries += i.id >= 101 && i.id <= 120;
        typeEntries += i.id > 7000 && i.id <= 7036;
    }
    EXPECT_EQ(qEntries, 20);
    EXPECT_EQ(typeEntries, 26);
    bool qTitle = false;
    for (const auto& i : items)
        qTitle |= i.text == "Q (2.00)";
    EXPECT_TRUE(qTitle);
}

// The loudspeakers' names, read from a project, reach the plot's link menu
// through the one safe conversion: UTF-8 shows as written and bytes that are
// not UTF-8 as U+FFFD. Before, the menu took the bytes one by one as if each
// were a character ("K\xC3\xBC" showed as "KÃ¼").
TEST_F(PlotEqEditing, NamesFromAFileShowAsTextInTheLinkMenu)
{
    for (ProjectState* p : { &delegate.project, &currentProject }) {
        std::snprintf(p->measurement.names_spk[1], kNameSize, "%s", "K\xC3\xBC" "che");
        std::snprintf(p->measurement.names_spk[2], kNameSize, "%s", "S\xC0\xAF");
    }
    const auto items = itemsOf(plot.buildEqMenu(bellSlot));
    ASSERT_NE(item(items, 201, 1), nullptr);
    ASSERT_NE(item(items, 202, 1), nullptr);
    EXPECT_EQ(item(items, 201, 1)->text, juce::String(juce::CharPointer_UTF8("K\xC3\xBC" "che")));
    EXPECT_EQ(item(items, 202, 1)->text, juce::String(juce::CharPointer_UTF8("S\xEF\xBF\xBD\xEF\xBF\xBD")));
}

TEST_F(PlotEqEditing, EqMenuWithoutQAndTypesWithoutRoom)
{
    // A low shelf has no Q; linked to loudspeaker 1 whose slots are all used,
    // a change to a two-section type would be refused: those types are disabled.
    delegate.changeEQType(0, lowShelf, bellSlot);
    delegate.linkEQToChannel(0, bellSlot, 1);
    ASSERT_EQ(delegate.isEQLinkedToChannel(0, bellSlot, 1), 1);
    auto items = itemsOf(plot.buildEqMenu(bellSlot));
    EXPECT_FALSE(item(items, 9999)->enabled);
    EXPECT_EQ(item(items, 9999)->text, "Q");
    EXPECT_TRUE(item(items, 7000 + lowShelf18)->enabled);

    for (int s = 0; s < currentMixer.neq; ++s)
        if (currentMixer.eq[1][s].type == 0)
            setChannelSlot(1, s, bell, 5000.0f + 100.0f * s, 0.0f, 0);
    items = itemsOf(plot.buildEqMenu(bellSlot));
    EXPECT_FALSE(item(items, 7000 + lowShelf18)->enabled);
    EXPECT_TRUE(item(items, 7000 + bell)->enabled);
    // Linked: both channels ticked and enabled, "Unlink All" enabled.
    EXPECT_TRUE(item(items, 300)->ticked);
    EXPECT_TRUE(item(items, 300)->enabled);
    EXPECT_TRUE(item(items, 301)->ticked);
    EXPECT_TRUE(item(items, 350)->enabled);

    // An 18 dB shelf keeps its second sections when it becomes a 24 dB one:
    // the full loudspeaker 1 is no reason to refuse, and the change is made.
    const int own = bellSlot == 0 ? 1 : 0;
    setChannelSlot(0, bellSlot, lowShelf18, 1000.0f, 3.0f, 7);
    setChannelSlot(0, own, lowShelf18 + 1, 1000.0f, 3.0f, 0);
    setChannelSlot(1, 0, lowShelf18, 1000.0f, 3.0f, 7);
    setChannelSlot(1, 1, lowShelf18 + 1, 1000.0f, 3.0f, 0);
    ASSERT_EQ(delegate.countFreeEQSlots(1), 0);
    items = itemsOf(plot.buildEqMenu(bellSlot));
    ASSERT_TRUE(item(items, 7000 + lowShelf24)->enabled);
    delegate.changeEQType(0, lowShelf24, bellSlot);
    EXPECT_EQ(currentMixer.eq[0][bellSlot].type, lowShelf24);
    EXPECT_EQ(currentMixer.eq[0][own].type, lowShelf24 + 1);
    EXPECT_EQ(currentMixer.eq[1][0].type, lowShelf24);
    EXPECT_EQ(currentMixer.eq[1][1].type, lowShelf24 + 1);
}

TEST_F(PlotEqEditing, LinkChoiceForAnotherChannelUnlinksThatChannelsSlot)
{
    // Loudspeaker 1's first slot holds an unrelated equaliser, so the linked
    // copy lands in a later slot there.
    delegate.addEQ(1, bell, 5.0f);
    const int unrelated = currentProject.display.eq_select;
    select(0, bellSlot);
    delegate.linkEQToChannel(0, bellSlot, 1);
    delegate.linkEQToChannel(0, bellSlot, 2);
    const int group = currentMixer.grps[0][bellSlot];
    ASSERT_NE(group, 0);
    int copy = -1;
    for (int s = 0; s < currentMixer.neq; ++s)
        if (currentMixer.grps[1][s] == group)
            copy = s;
    ASSERT_GE(copy, 0);
    ASSERT_NE(copy, bellSlot);
    sync();

    ScriptedDialogs dialogs;
    dialogs.expectMenu(301);
    const auto at = handle(plot, bellSlot);
    pointer.press(at);
    pointer.release(at);

    EXPECT_EQ(currentMixer.grps[1][copy], 0);
    EXPECT_EQ(currentMixer.eq[1][unrelated].type, bell);
    EXPECT_EQ(currentMixer.grps[0][bellSlot], group);
    EXPECT_EQ(delegate.isEQLinkedToChannel(0, bellSlot, 2), 1);
    EXPECT_EQ(delegate.isEQLinkedToChannel(0, bellSlot, 1), 0);
}

TEST_F(PlotEqEditing, NoEqEditingInEqMode3)
{
    GraphDisplay timeDomain { &delegate, 3 };
    configure(timeDomain);
    PointerWindow timeDomainPointer { timeDomain };
    ScriptedDialogs dialogs; // any popup fails the test
    const MixerState before = currentMixer;
    const auto at = handle(timeDomain, bellSlot);
    timeDomainPointer.move(at);
    EXPECT_EQ(timeDomain.hoverText + timeDomain.hintText, "");
    timeDomainPointer.press(at);
    EXPECT_FALSE(timeDomain.dragActive);
    timeDomainPointer.release(at);
    timeDomainPointer.press(pixelOf(timeDomain, 0.1, 0.0));
    timeDomainPointer.drag(pixelOf(timeDomain, 0.2, 0.0));
    EXPECT_FALSE(timeDomain.dragActive);
    timeDomainPointer.release(pixelOf(timeDomain, 0.2, 0.0));
    EXPECT_TRUE(dialogs.requests().empty());
    EXPECT_TRUE(mixertest::sameBytes(before, currentMixer));
}

TEST_F(PlotEqEditing, EqDisplayOffHidesEverything)
{
    for (ProjectState* p : { &delegate.project, &currentProject })
        p->overview.eq_show = 0;
    ScriptedDialogs dialogs;
    const auto at = handle(plot, bellSlot);
    pointer.move(at);
    EXPECT_EQ(plot.hoverText + plot.hintText, "");
    pointer.press(at);
    pointer.release(at);
    EXPECT_TRUE(dialogs.requests().empty());
}

} // namespace

// ---- Editing a measurement's overview as the overview view shows it ----

namespace {

// What the overview view does with the controller's curves: after each
// broadcast it asks for them again and hands the plot one record per curve,
// with the level range the controller gives.
class OverviewCurves : public MEZDelegate::Listener
{
public:
    OverviewCurves(MEZDelegate& d, GraphDisplay& p) : delegate(d), plot(p)
    {
        delegate.addListener(this);
        delegate.recomputeOverview = true;
        refresh();
    }
    ~OverviewCurves() override { delegate.removeListener(this); }
    void delegateChanged(int) override { refresh(); }

    // The equaliser handles of the last refresh; null when there are none.
    const GraphDisplay::Curve* handles() const
    {
        for (const auto* c : plot.curves)
            if (c->kind == MEZDelegate::CurveEqHandles)
                return c;
        return nullptr;
    }

    int refreshes = 0;

private:
    void refresh()
    {
        const float* axis = nullptr;
        const float* second = nullptr;
        const float* data[MEZDelegate::kMaxOverviewCurves] {};
        const char* names[MEZDelegate::kMaxOverviewCurves] {};
        const int* points = nullptr;
        const int* kinds = nullptr;
        int count = 0;
        float maxDb = 0.0f;
        delegate.getOverviewCurves(axis, second, data, count, points, kinds, names, maxDb);
        plot.yMax = maxDb;
        plot.yMin = maxDb - currentProject.display.range_dB;
        if (count == 0)
            return;
        plot.curves.clear();
        for (int i = 0; i < count; ++i) {
            GraphDisplay::Curve& c = records[(size_t)i];
            c.kind = kinds[i];
            c.numPoints = points[i];
            c.x = kinds[i] == MEZDelegate::CurveEqHandles ? data[i] + MEZDelegate::kEqHandleX : axis;
            c.y = data[i];
            c.colour = kinds[i] == MEZDelegate::CurveMeasured ? palette[(size_t)i % std::size(palette)]
                                                              : juce::Colours::white;
            c.lineWidth = kinds[i] == MEZDelegate::CurveEq ? 2.0f : 1.5f;
            c.name = names[i];
            plot.curves.add(&c);
        }
        ++refreshes;
        plot.repaint();
    }

    const juce::Colour palette[3] { juce::Colour(0xffff9040), juce::Colour(0xff40c0ff), juce::Colour(0xff80e060) };
    MEZDelegate& delegate;
    GraphDisplay& plot;
    GraphDisplay::Curve records[MEZDelegate::kMaxOverviewCurves];
};

class MeasuredOverviewEditing : public PlotFixture
{
protected:
    void SetUp() override
    {
        PlotFixture::SetUp();
        SyntheticRoom room;
        room.speakers = 2;
        room.path = [](int, int speaker) {
            SyntheticPath path;
            path.delay = 120 + 40 * speaker;
            path.gain = speaker == 0 ? 0.8f : 0.5f;
            path.bell_Hz = 300.0f;
            path.bell_dB = -5.0f;
            return path;
        };
        synthetic::makeMeasurement(delegate, room);
        for (ProjectState* p : { &delegate.project, &currentProject }) {
            p->overview.eq_show = 1;
            p->display.spk_select = 0;
            p->display.eq_select = -1;
        }
        plot.setSize(700, 400);
        plot.marginLeft = 40;
        plot.marginBottom = 34;
        plot.xTransform = &log;
        plot.xMin = 0.02;
        plot.xMax = 20.0;
        plot.xTicks = xTicks;
        plot.numXTicks = (int)std::size(xTicks);
        plot.yTicks = yTicks;
        plot.numYTicks = (int)std::size(yTicks);
        frequencyPlotLook(plot);
        curves = std::make_unique<OverviewCurves>(delegate, plot);
    }
    void TearDown() override
    {
        curves.reset();
        PlotFixture::TearDown();
    }

    juce::Point<int> pixelOf(double kHz, double dB) const
    {
        return { juce::roundToInt(plot.xToPixel(kHz)), juce::roundToInt(plot.yToPixel(dB)) };
    }
    // Comes to rest at `at` from elsewhere (the pointer may stand there already).
    void hover(juce::Point<int> at)
    {
        pointer.move(at.translated(0, 40));
        pointer.move(at);
    }
    // Where the plot draws handle i of the controller's handle curve.
    juce::Point<int> handlePixel(int i) const
    {
        const auto* h = curves->handles();
        return h != nullptr && i < h->numPoints ? pixelOf(h->x[i], h->y[i]) : juce::Point<int> { -1, -1 };
    }

    juce::Image snapshot()
    {
        juce::Image image(juce::Image::ARGB, plot.getWidth(), plot.getHeight(), true);
        juce::Graphics g(image);
        g.fillAll(background);
        plot.paintEntireComponent(g, true);
        return image;
    }

    const juce::Colour background { 0xff303030 };
    const double xTicks[10] = { 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 20 };
    const double yTicks[9] = { -60, -50, -40, -30, -20, -10, 0, 10, 20 };
    InlineTaskRunner runner;
    LogTransformation log;
    GraphDisplay plot { &delegate, 0 };
    PointerWindow pointer { plot };
    std::unique_ptr<OverviewCurves> curves;
};

TEST_F(MeasuredOverviewEditing, AddAndDragABellOnTheShownCurve)
{
    ASSERT_GT(curves->refreshes, 0);
    ASSERT_EQ(curves->handles(), nullptr);
    const float offset = delegate.eqDisplayOffset[0];

    // The flat equaliser curve as shown, at 1 kHz: the new-EQ popup, Bell.
    ScriptedDialogs dialogs;
    dialogs.expectMenu(bell);
    pointer.move(pixelOf(1.0, offset));
    EXPECT_EQ(plot.hintText, "Click to add a new EQ");
    pointer.press(pixelOf(1.0, offset));
    pointer.release(pixelOf(1.0, offset));
    ASSERT_EQ(dialogs.requests().size(), 1u);
    const int slot = currentProject.display.eq_select;
    ASSERT_GE(slot, 0);
    EXPECT_EQ(currentMixer.eq[0][slot].type, bell);
    EXPECT_NEAR(currentMixer.eq[0][slot].freq, 1000.0f, 20.0f);

    // The view refetched its curves on the broadcast: one handle where the user clicked.
    ASSERT_NE(curves->handles(), nullptr);
    ASSERT_EQ(curves->handles()->numPoints, 1);
    const auto grabbed = handlePixel(0);
    EXPECT_LE(grabbed.getDistanceFrom(pixelOf(1.0, offset)), 2);
    hover(grabbed);
    EXPECT_EQ(plot.hoverText, juce::String::formatted("Bell %.0fHz 0.0dB Q2.0", (double)currentMixer.eq[0][slot].freq));

    // Dragged to 2 kHz and 4 dB above the curve; nothing changes before the release.
    const auto target = pixelOf(2.0, offset + 4.0);
    pointer.press(grabbed);
    EXPECT_TRUE(plot.dragActive);
    pointer.drag(pixelOf(1.5, offset + 2.0));
    pointer.drag(target);
    EXPECT_FLOAT_EQ(currentMixer.eq[0][slot].gain, 0.0f);

    const auto image = snapshot();
    EXPECT_TRUE(screens::save(image, "plot-eq-editing"));
    // The grabbed handle and the pointer circle are drawn over the curves.
    EXPECT_NE(image.getPixelAt(grabbed.x, grabbed.y + 8), background);
    EXPECT_GT(image.getPixelAt(target.x, target.y).getBrightness(), background.getBrightness() + 0.2f);

    pointer.release(target);
    EXPECT_NEAR(currentMixer.eq[0][slot].freq, 2000.0f, 50.0f);
    EXPECT_NEAR(currentMixer.eq[0][slot].gain, 4.0f, 0.25f);
    // Redrawn where the user let go.
    EXPECT_EQ(delegate.eqDisplayOffset[0], offset);
    EXPECT_LE(handlePixel(0).getDistanceFrom(target), 2);
    hover(handlePixel(0));
    EXPECT_TRUE(plot.hoverText.startsWith(juce::String::formatted("Bell %.0fHz 4.", (double)currentMixer.eq[0][slot].freq)))
        << plot.hoverText;
}

} // namespace
