// Shared by the plot tests: a controller offline over fresh start-up state, a
// plot of known geometry on linear axes, and pixel helpers.
#pragma once

#include "roomwright/controller/mixer_support.h"
#include "ui/GraphDisplay.h"

#include <gtest/gtest.h>

#include <vector>

namespace plottest {

// 400 x 300 with the default margins: the plot area is x 24..387, y 5..275.
constexpr int width = 400, height = 300;
constexpr int plotLeft = 24, plotTop = 5, plotWidth = 364, plotHeight = 271;

inline float px(double x) { return (float)(plotLeft + x / 100.0 * plotWidth); }
inline float py(double y) { return (float)(plotTop + plotHeight - y / 100.0 * plotHeight); }

// Both axes 0..100, linear.
inline void linearAxes(DataDisplay2D& plot)
{
    plot.setSize(width, height);
    plot.xMin = 0.0;
    plot.xMax = 100.0;
    plot.yMin = 0.0;
    plot.yMax = 100.0;
}

inline juce::Image render(juce::Component& c)
{
    return c.createComponentSnapshot(c.getLocalBounds(), true, 1.0f);
}

inline juce::Colour at(const juce::Image& image, float x, float y)
{
    return image.getPixelAt(juce::roundToInt(x), juce::roundToInt(y));
}

// Pixels of row y from x0 to x1 whose alpha is at least `alpha`.
inline int countRow(const juce::Image& image, int y, int x0, int x1, juce::uint8 alpha)
{
    int n = 0;
    for (int x = x0; x <= x1; ++x)
        if (image.getPixelAt(x, y).getAlpha() >= alpha)
            ++n;
    return n;
}

// A curve and the arrays it points at.
struct OwnedCurve
{
    std::vector<float> x, y;
    GraphDisplay::Curve curve;

    OwnedCurve(std::vector<float> xs, std::vector<float> ys, juce::Colour colour, float lineWidth = 1.0f,
               int kind = 0, juce::String name = {})
        : x(std::move(xs)), y(std::move(ys))
    {
        curve.kind = kind;
        curve.x = x.data();
        curve.y = y.data();
        curve.numPoints = (int)x.size();
        curve.colour = colour;
        curve.lineWidth = lineWidth;
        curve.name = name;
    }
    OwnedCurve(const OwnedCurve&) = delete;
    OwnedCurve& operator=(const OwnedCurve&) = delete;
};

// A level line at y from x = 0 to 100 over n points.
inline std::vector<float> ramp(int n, float from = 0.0f, float to = 100.0f)
{
    std::vector<float> v((size_t)n);
    for (int i = 0; i < n; ++i)
        v[(size_t)i] = from + (to - from) * (float)i / (float)(n - 1);
    return v;
}

// A window on the desktop holding a plot: the pointer arrives through the
// window's peer, which finds the component under it and sends it the mouse
// events as for a user's mouse (enter, move, down, drag, up).
class PointerWindow
{
public:
    explicit PointerWindow(juce::Component& plot) : target(plot)
    {
        holder.setBounds(40, 40, 1000, 700);
        plot.setTopLeftPosition(10, 10);
        holder.addAndMakeVisible(plot);
        holder.addToDesktop(0);
        holder.setVisible(true);
        // The desktop's mouse outlives a window: it may still stand where the
        // last test left it, so that a first move there would send nothing.
        send({ -5, -5 }, false);
    }
    ~PointerWindow()
    {
        holder.removeChildComponent(&target);
        holder.removeFromDesktop();
    }
    PointerWindow(const PointerWindow&) = delete;
    PointerWindow& operator=(const PointerWindow&) = delete;

    // Points in the plot's own coordinates.
    void move(juce::Point<int> at) { send(at, false); }
    // Moves there and presses the left button.
    void press(juce::Point<int> at)
    {
        send(at, false);
        send(at, true);
    }
    void drag(juce::Point<int> at) { send(at, true); }
    // Moves there with the button held, then lets go.
    void release(juce::Point<int> at)
    {
        send(at, true);
        send(at, false);
    }

private:
    void send(juce::Point<int> at, bool down)
    {
        auto* peer = holder.getPeer();
        ASSERT_NE(peer, nullptr);
        // Far apart in time, also across windows: no press counts as a double click.
        static juce::int64 time = juce::Time::currentTimeMillis();
        time += 1000;
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse,
                               holder.getLocalPoint(&target, at).toFloat(),
                               down ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               time);
    }

    juce::Component& target;
    juce::Component holder;
};

// The controller offline (mixertest::MixerFixture), with helpers that write
// slots and selections into both project copies.
class PlotFixture : public mixertest::MixerFixture
{
protected:
    // Writes the same mixer and selection into both project copies.
    void setChannelSlot(int channel, int slot, int type, float freq, float gain, int group)
    {
        for (ProjectState* p : { &delegate.project, &currentProject }) {
            p->mixer.eq[channel][slot] = { type, freq, gain, 2.0f };
            p->mixer.grps[channel][slot] = group;
        }
    }
    void select(int channel, int slot)
    {
        for (ProjectState* p : { &delegate.project, &currentProject }) {
            p->display.spk_select = channel;
            p->display.eq_select = slot;
        }
    }
};

} // namespace plottest
