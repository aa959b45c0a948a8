// The fast drawing of dense curves (a span per pixel column) against the
// plain stroke through every point of the same curve: the same columns are
// lit, and in each the lit rows reach within one pixel of the stroke's. Where
// the stroke itself overshoots (sharp turns of a dense oscillation), against
// the reach of a round pen computed here from the points.
#include "plot_support.h"

#include "support/Screens.h"
#include "ui/LogTransformation.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

using namespace plottest;

namespace {

constexpr int w = 1400, h = 800;
constexpr juce::uint8 lit = 128; // at least half covered

// The lit rows of one column: first and last, -1 when none.
struct Rows
{
    int top = -1, bottom = -1;
};

std::vector<Rows> litRows(const juce::Image& image, juce::Rectangle<int> area)
{
    std::vector<Rows> rows((size_t)area.getWidth());
    for (int x = area.getX(); x < area.getRight(); ++x)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            if (image.getPixelAt(x, y).getAlpha() >= lit) {
                Rows& r = rows[(size_t)(x - area.getX())];
                if (r.top < 0)
                    r.top = y;
                r.bottom = y;
            }
    return rows;
}

// The plain stroke: a path through every point, mitered joints, flat ends.
juce::Image plainStroke(const GraphDisplay& plot, const GraphDisplay::Curve& c)
{
    juce::Image image(juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.reduceClipRegion(plot.plotArea());
    juce::Path path;
    bool broken = true;
    for (int i = 0; i < c.numPoints; ++i) {
        const float x = plot.xToPixel(c.x[i]), y = plot.yToPixel(c.y[i]);
        if (!std::isfinite(x) || !std::isfinite(y)) {
            broken = true;
            continue;
        }
        if (broken)
            path.startNewSubPath(x, y);
        else
            path.lineTo(x, y);
        broken = false;
    }
    g.setColour(c.colour);
    g.strokePath(path, juce::PathStrokeType(c.lineWidth, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    return image;
}

struct Case
{
    const char* name;
    bool logAxis;
    double xMin, xMax, yMin, yMax;
    int points;
    float lineWidth;
    std::function<float(int, float)> y; // value of point i at x
    std::function<float(int)> x;
};

} // namespace

TEST(ColumnSpans, SameColumnsLitAsThePlainStrokeWithinAPixel)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto logX = [](int n) { return [n](int i) { return 0.02f * std::pow(1000.0f, (float)i / (float)(n - 1)); }; };
    const Case cases[] = {
        { "smooth response", true, 0.02, 20.0, -40.0, 10.0, 2048, 2.0f,
          [](int i, float) { return -15.0f + 10.0f * std::sin((float)i * 0.01f); }, logX(2048) },
        { "rippled response", true, 0.02, 20.0, -40.0, 10.0, 2048, 1.5f,
          [](int i, float) { return -15.0f + 10.0f * std::sin((float)i * 0.03f) + 0.5f * std::sin((float)i * 0.2f); },
          logX(2048) },
        { "equaliser curve", true, 0.02, 20.0, -20.0, 10.0, 2048, 6.0f,
          [](int, float x) { const float l = std::log(x / 0.3f); return 6.0f * std::exp(-4.0f * l * l) - 4.0f; },
          logX(2048) },
        { "response with a gap", true, 0.02, 20.0, -40.0, 10.0, 2048, 2.0f,
          [nan](int i, float) { return i > 900 && i < 1100 ? nan : -20.0f + 5.0f * std::cos((float)i * 0.02f); },
          logX(2048) },
        { "decay envelope", false, 0.0, 4000.0, -1.0, 1.0, 192000, 2.0f,
          [](int i, float) { return 0.9f * std::exp(-(float)i / 30000.0f) - 0.5f; },
          [](int i) { return (float)i / 48.0f; } },
    };
    LogTransformation log;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        GraphDisplay plot(nullptr, 3);
        plot.setSize(w, h);
        plot.xTransform = k.logAxis ? &log : nullptr;
        plot.xMin = k.xMin;
        plot.xMax = k.xMax;
        plot.yMin = k.yMin;
        plot.yMax = k.yMax;
        plot.legendFlags = 0;
        std::vector<float> xs((size_t)k.points), ys((size_t)k.points);
        for (int i = 0; i < k.points; ++i) {
            xs[(size_t)i] = k.x(i);
            ys[(size_t)i] = k.y(i, xs[(size_t)i]);
        }
        OwnedCurve curve(xs, ys, juce::Colours::white, k.lineWidth);
        plot.curves.add(&curve.curve);
        ASSERT_GT(k.points, plot.plotArea().getWidth()); // drawn as spans

        // Inside the plot's frame.
        const auto area = plot.plotArea().reduced(1);
        const auto fastImage = render(plot), plainImage = plainStroke(plot, curve.curve);
        const auto fast = litRows(fastImage, area);
        const auto plain = litRows(plainImage, area);
        int columns = 0;
        for (int c = 0; c < area.getWidth(); ++c) {
            const Rows& f = fast[(size_t)c];
            const Rows& p = plain[(size_t)c];
            EXPECT_EQ(f.top >= 0, p.top >= 0) << "column " << c;
            if (f.top < 0 || p.top < 0)
                continue;
            ++columns;
            EXPECT_LE(std::abs(f.top - p.top), 1) << "column " << c << " top " << f.top << " stroke " << p.top;
            EXPECT_LE(std::abs(f.bottom - p.bottom), 1)
                << "column " << c << " bottom " << f.bottom << " stroke " << p.bottom;
        }
        EXPECT_GT(columns, area.getWidth() / 2);
    }
}

namespace {

// The pen's reach at a column's centre, from the points alone: the lowest
// and highest point of the line within half the line width (the points, and
// where the line crosses that distance), widened by the pen there.
std::vector<Rows> penReach(const GraphDisplay& plot, const std::vector<float>& xs, const std::vector<float>& ys,
                           float lineWidth, juce::Rectangle<int> area)
{
    std::vector<float> top((size_t)area.getWidth(), 1e9f), bottom((size_t)area.getWidth(), -1e9f);
    const float r = lineWidth / 2.0f;
    const auto reach = [&](float x, float y) {
        for (int c = (int)std::floor(x - r - 0.5f) - area.getX(); c <= (int)std::ceil(x + r) - area.getX(); ++c) {
            if (c < 0 || c >= area.getWidth())
                continue;
            const float d = std::abs(x - ((float)(area.getX() + c) + 0.5f));
            if (d > r)
                continue;
            const float a = std::sqrt(r * r - d * d);
            top[(size_t)c] = std::min(top[(size_t)c], y - a);
            bottom[(size_t)c] = std::max(bottom[(size_t)c], y + a);
        }
    };
    float lastX = 0.0f, lastY = 0.0f;
    for (size_t i = 0; i < xs.size(); ++i) {
        const float x = plot.xToPixel(xs[i]), y = plot.yToPixel(ys[i]);
        reach(x, y);
        // Where the segment from the last point crosses a column's reach.
        for (float edge = std::ceil(lastX - r - 0.5f) + 0.5f - r; i > 0 && edge <= x + 1.0f; edge += 1.0f)
            for (float e : { edge, edge + 2.0f * r })
                if (e > lastX && e < x)
                    reach(e, lastY + (y - lastY) * (e - lastX) / (x - lastX));
        lastX = x;
        lastY = y;
    }
    // A pixel row is lit when the reach covers at least half of it.
    std::vector<Rows> rows((size_t)area.getWidth());
    for (size_t c = 0; c < rows.size(); ++c)
        if (top[c] <= bottom[c])
            rows[c] = { std::max(area.getY(), (int)std::lround(top[c])),
                        std::min(area.getBottom() - 1, (int)std::lround(bottom[c]) - 1) };
    return rows;
}

} // namespace

TEST(ColumnSpans, DenseOscillationKeepsThePensReach)
{
    // 192 000 samples of decaying tones over 1362 columns: every turn of the
    // line is far sharper than its width, where the stroke overshoots.
    const float tones[] = { 0.02f, 0.37f };
    for (float tone : tones) {
        SCOPED_TRACE(tone);
        GraphDisplay plot(nullptr, 3);
        plot.setSize(w, h);
        plot.xMin = 0.0;
        plot.xMax = 4000.0;
        plot.yMin = -1.0;
        plot.yMax = 1.0;
        plot.legendFlags = 0;
        std::vector<float> xs(192000), ys(192000);
        for (int i = 0; i < 192000; ++i) {
            xs[(size_t)i] = (float)i / 48.0f;
            ys[(size_t)i] = std::exp(-(float)i / 20000.0f) * std::sin((float)i * tone);
        }
        OwnedCurve curve(xs, ys, juce::Colours::white, 2.0f);
        plot.curves.add(&curve.curve);
        const auto area = plot.plotArea().reduced(1);
        const auto image = render(plot);
        if (tone > 0.1f)
            EXPECT_TRUE(screens::save(image, "column-spans"));
        const auto fast = litRows(image, area);
        const auto pen = penReach(plot, xs, ys, 2.0f, area);
        for (int c = 0; c < area.getWidth(); ++c) {
            const Rows& f = fast[(size_t)c];
            const Rows& p = pen[(size_t)c];
            ASSERT_EQ(f.top >= 0, p.top >= 0) << "column " << c;
            EXPECT_LE(std::abs(f.top - p.top), 1) << "column " << c << " top " << f.top << " pen " << p.top;
            EXPECT_LE(std::abs(f.bottom - p.bottom), 1) << "column " << c << " bottom " << f.bottom << " pen " << p.bottom;
        }
    }
}

TEST(ColumnSpans, LineWhoseXFallsIsStroked)
{
    // A loop: x runs right, then back left over the same columns.
    GraphDisplay plot(nullptr, 3);
    linearAxes(plot);
    plot.legendFlags = 0;
    std::vector<float> xs, ys;
    for (int i = 0; i <= 1000; ++i) {
        const float t = (float)i / 1000.0f * 6.2832f;
        xs.push_back(50.0f + 40.0f * std::cos(t));
        ys.push_back(50.0f + 40.0f * std::sin(t));
    }
    OwnedCurve circle(xs, ys, juce::Colours::white, 2.0f);
    plot.curves.add(&circle.curve);
    const auto image = render(plot);
    // The ring, not a filled disc.
    EXPECT_GE(at(image, px(90), py(50)).getAlpha(), 128);
    EXPECT_GE(at(image, px(50), py(90)).getAlpha(), 128);
    EXPECT_GE(at(image, px(50), py(10)).getAlpha(), 128);
    EXPECT_EQ(at(image, px(50), py(50)).getAlpha(), 0);
}
