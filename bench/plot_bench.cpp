// The plots repaint on every pointer move: one paint of a 1400 x 800 plot
// into a software image, with 16 curves of 2048 points on a log frequency
// axis (targets 4 ms) and with one impulse response of 192 000 points
// (target 16 ms).
#include <benchmark/benchmark.h>

#include "ui/GraphDisplay.h"
#include "ui/LogTransformation.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <vector>

namespace {

constexpr int width = 1400, height = 800;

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
};

void paintLoop(benchmark::State& state, GraphDisplay& plot)
{
    juce::Image image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    for (auto _ : state) {
        juce::Graphics g(image);
        plot.paintEntireComponent(g, true);
        benchmark::DoNotOptimize(image.getPixelAt(width / 2, height / 2));
    }
}

void sixteenSpectra(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    LogTransformation log;
    GraphDisplay plot(nullptr, 3);
    plot.setSize(width, height);
    plot.xTransform = &log;
    plot.xMin = 0.02;
    plot.xMax = 20.0;
    plot.yMin = -40.0;
    plot.yMax = 10.0;
    plot.gridColour = juce::Colour(0x30ffffff);
    Curves curves;
    for (int c = 0; c < 16; ++c) {
        std::vector<float> x(2048), y(2048);
        for (int i = 0; i < 2048; ++i) {
            x[(size_t)i] = 0.02f * std::pow(1000.0f, (float)i / 2047.0f);
            y[(size_t)i] = -15.0f + 10.0f * std::sin((float)i * 0.03f + (float)c) + 2.0f * std::sin((float)i * 0.7f);
        }
        curves.add(std::move(x), std::move(y), juce::Colour::fromHSV((float)c / 16.0f, 0.7f, 1.0f, 1.0f));
    }
    curves.attach(plot);
    paintLoop(state, plot);
}

void longImpulseResponse(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    GraphDisplay plot(nullptr, 3);
    plot.setSize(width, height);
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
    paintLoop(state, plot);
}

} // namespace

BENCHMARK(sixteenSpectra)->Unit(benchmark::kMillisecond);
BENCHMARK(longImpulseResponse)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
