// Painting a 1400 x 800 plot into a software image, each iteration after one
// curve changed (so the kept layer is drawn again):
// - sixteenSpectra: 16 curves of 2048 points on a log frequency axis, beside
//   the anchor of the same lines drawn as bare per-column min/max spans with
//   the same toolkit (no axes, no legend). Goal 4 ms: 1.43 x the anchor's
//   2.8 ms when it was set.
// - longImpulseResponse: one response of 192 000 points against one 60 Hz
//   frame (16 ms). Goal 4 ms: 0.25.
// - sixteenSpectraPointerMove: a pointer move over the same plot, changing no
//   curve: the repaint of only the region the plot asks for, against the same
//   span anchor.
#include <benchmark/benchmark.h>

#include "ToolkitMain.h"

#include "PairedTiming.h"
#include "ui/GraphDisplay.h"
#include "ui/LogTransformation.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int width = 1400, height = 800;
// What the analysis views paint behind their plots, and give them.
const juce::Colour viewBackground { 0xff333333 };

struct Curves
{
    std::vector<std::vector<float>> x, y;
    std::vector<GraphDisplay::Curve> records;

    void add(std::vector<float> xs, std::vector<float> ys, juce::Colour colour)
    {
        x.push_back(std::move(xs));
        y.push_back(std::move(ys));
        GraphDisplay::Curve c;
        c.colour = colour;
        c.lineWidth = 1.5f;
        c.name = "Curve " + juce::String((int)records.size() + 1);
        records.push_back(c);
    }
    void attach(GraphDisplay& plot)
    {
        plot.curves.clearQuick();
        for (size_t i = 0; i < records.size(); ++i) {
            records[i].x = x[i].data();
            records[i].y = y[i].data();
            records[i].numPoints = (int)x[i].size();
            plot.curves.add(&records[i]);
        }
    }
    // A change of one value, as a recomputed curve brings.
    void touch(int k)
    {
        auto& v = y.front()[y.front().size() / 2];
        v += (k % 2) == 0 ? 0.01f : -0.01f;
    }
};

// The anchor: each curve as one filled rectangle per pixel column from the
// lowest to the highest point in it (joined to the column before), 1.5 px
// high at least, through the toolkit's rectangle fill; the points mapped to
// pixels once each.
void drawSpans(juce::Graphics& g, const GraphDisplay& plot, const Curves& curves)
{
    const auto area = plot.plotArea();
    const bool logX = plot.xTransform != nullptr;
    const double x0 = logX ? std::log(plot.xMin) : plot.xMin, x1 = logX ? std::log(plot.xMax) : plot.xMax;
    const float xScale = (float)(area.getWidth() / (x1 - x0));
    const float yScale = (float)(area.getHeight() / (plot.yMax - plot.yMin));
    const float bottom = (float)area.getBottom();
    std::vector<float> low((size_t)area.getWidth()), high((size_t)area.getWidth());
    g.reduceClipRegion(area);
    for (size_t c = 0; c < curves.records.size(); ++c) {
        std::fill(low.begin(), low.end(), 1e9f);
        std::fill(high.begin(), high.end(), -1e9f);
        const auto& xs = curves.x[c];
        const auto& ys = curves.y[c];
        float lastY = 0.0f;
        int lastColumn = -1;
        for (size_t i = 0; i < xs.size(); ++i) {
            const float x = logX ? std::log(xs[i]) : xs[i];
            const int column = (int)(((float)(x - x0)) * xScale);
            const float y = bottom - (ys[i] - (float)plot.yMin) * yScale;
            if (column < 0 || column >= area.getWidth())
                continue;
            float& lo = low[(size_t)column];
            float& hi = high[(size_t)column];
            lo = std::min(lo, y);
            hi = std::max(hi, y);
            if (column != lastColumn && lastColumn >= 0) {
                lo = std::min(lo, lastY);
                hi = std::max(hi, lastY);
            }
            lastY = y;
            lastColumn = column;
        }
        g.setColour(curves.records[c].colour);
        for (int col = 0; col < area.getWidth(); ++col)
            if (low[(size_t)col] <= high[(size_t)col])
                g.fillRect(juce::Rectangle<float>((float)(area.getX() + col), low[(size_t)col] - 0.75f, 1.0f,
                                                  high[(size_t)col] - low[(size_t)col] + 1.5f));
    }
}

struct SpectraPlot
{
    SpectraPlot()
    {
        plot.setSize(width, height);
        plot.xTransform = &log;
        plot.xMin = 0.02;
        plot.xMax = 20.0;
        plot.yMin = -40.0;
        plot.yMax = 10.0;
        plot.gridColour = juce::Colour(0x30ffffff);
        plot.setBackgroundColour(viewBackground);
        plot.xTicks = xTicks;
        plot.numXTicks = (int)std::size(xTicks);
        plot.yTicks = yTicks;
        plot.numYTicks = (int)std::size(yTicks);
        plot.setXValueFormatter(OV_StringFormater("%7.0f [Hz]", 1000.0f));
        plot.setYValueFormatter(OV_StringFormater("%+5.1f [dB]", 1.0f));
        for (int c = 0; c < 16; ++c) {
            std::vector<float> x(2048), y(2048);
            for (int i = 0; i < 2048; ++i) {
                x[(size_t)i] = 0.02f * std::pow(1000.0f, (float)i / 2047.0f);
                y[(size_t)i] = -15.0f + 10.0f * std::sin((float)i * 0.03f + (float)c) + 2.0f * std::sin((float)i * 0.7f);
            }
            curves.add(std::move(x), std::move(y), juce::Colour::fromHSV((float)c / 16.0f, 0.7f, 1.0f, 1.0f));
        }
        curves.attach(plot);
    }

    LogTransformation log;
    const double xTicks[10] { 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 20 };
    const double yTicks[6] { -40, -30, -20, -10, 0, 10 };
    GraphDisplay plot { nullptr, 3 };
    Curves curves;
};

void paintInto(juce::Image& image, juce::Component& c)
{
    juce::Graphics g(image);
    c.paintEntireComponent(g, true);
    benchmark::DoNotOptimize(image.getPixelAt(width / 2, height / 2));
}

void sixteenSpectra(benchmark::State& state)
{
    SpectraPlot s;
    juce::Image image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Image anchor(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    paintInto(image, s.plot); // the axes, drawn once
    PairedTiming timing;
    int k = 0;
    for (auto _ : state)
        timing.run(
            [&] {
                s.curves.touch(k++);
                paintInto(image, s.plot);
            },
            [&] {
                juce::Graphics g(anchor);
                drawSpans(g, s.plot, s.curves);
            });
    timing.report(state, 4.0 / 2.8);
}

// Records where a component asks to be repainted, as a window would.
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        all = true;
        return false;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        region.add(area);
        return false;
    }
    void releaseResources() override {}

    juce::RectangleList<int> region;
    bool all = false;
};

void sixteenSpectraPointerMove(benchmark::State& state)
{
    SpectraPlot s;
    juce::Image image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Image anchor(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    paintInto(image, s.plot);
    s.plot.setVisible(true);
    auto* recorder = new RepaintRecorder;
    s.plot.setCachedComponentImage(recorder); // owned by the plot
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    PairedTiming timing;
    int k = 0;
    const int rendersBefore = s.plot.layerRenders();
    for (auto _ : state)
        timing.run(
            [&] {
                recorder->region.clear();
                recorder->all = false;
                const juce::Point<float> p((float)(100 + (k++ % 1000)), 300.0f);
                const auto now = juce::Time::getCurrentTime();
                s.plot.mouseMove(juce::MouseEvent(source, p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &s.plot, &s.plot,
                                                  now, p, now, 1, false));
                juce::Graphics g(image);
                g.reduceClipRegion(recorder->all ? juce::RectangleList<int>(s.plot.getLocalBounds())
                                                 : recorder->region);
                s.plot.paintEntireComponent(g, true);
            },
            [&] {
                juce::Graphics g(anchor);
                drawSpans(g, s.plot, s.curves);
            });
    timing.report(state, 4.0 / 2.8);
    state.counters["layer_renders"] = s.plot.layerRenders() - rendersBefore;
    state.counters["repaint_area_pct"] =
        100.0 * (double)recorder->region.getBounds().getWidth() * recorder->region.getBounds().getHeight()
        / (double)(width * height);
    s.plot.setCachedComponentImage(nullptr);
}

void longImpulseResponse(benchmark::State& state)
{
    GraphDisplay plot(nullptr, 3);
    plot.setSize(width, height);
    plot.setBackgroundColour(viewBackground);
    plot.xMin = 0.0;
    plot.xMax = 4000.0;
    plot.yMin = -1.0;
    plot.yMax = 1.0;
    Curves curves;
    std::vector<float> x(192000), y(192000);
    for (int i = 0; i < 192000; ++i) {
        x[(size_t)i] = (float)i / 48.0f;
        y[(size_t)i] = std::exp(-(float)i / 20000.0f) * std::sin((float)i * 0.37f);
    }
    curves.add(std::move(x), std::move(y), juce::Colours::white);
    curves.attach(plot);
    juce::Image image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    paintInto(image, plot); // the axes, drawn once
    PairedTiming timing;
    int k = 0;
    for (auto _ : state)
        timing.runAgainst(PairedTiming::kFrameMs, [&] {
            curves.touch(k++);
            paintInto(image, plot);
        });
    timing.report(state, 4.0 / PairedTiming::kFrameMs);
}

} // namespace

BENCHMARK(sixteenSpectra)->Unit(benchmark::kMillisecond);
BENCHMARK(longImpulseResponse)->Unit(benchmark::kMillisecond);
BENCHMARK(sixteenSpectraPointerMove)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv)
{
    return runWithToolkit(argc, argv);
}
