#include "ui/GraphDisplay.h"

#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/MEZDelegate.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int shortCurvePoints = 6; // at most this many points: equaliser handles
constexpr float selectedHandleDiameter = 18.0f;
constexpr float handleDiameter = 12.0f;
const juce::Colour handleColour { 0x80ffffff };
const juce::Colour linkedHandleColour { 0xccffffff };
const juce::Colour handleExportColour { 0xb20000ff };
const juce::Colour linkedHandleExportColour { 0xe60000ff };
const juce::Colour kind2ExportColour { 0xb20000ff };

// Legend layout.
constexpr int legendEdgeGap = 5;      // between a line sample and the plot's edge
constexpr int legendTextGap = 8;      // line sample plus this: the text box
constexpr int legendMarginGap = 3;    // below the top margin
constexpr double legendFromMiddle = 0.35; // of the plot's bottom edge
constexpr double legendCentreAt = 0.8;    // of the plot's centre

// Builds a line's path. Points that fall into the pixel column of the
// point before are reduced to the column's lowest and highest point and
// its last one, in their order: the stroke covers the same pixels, and a
// response of 192 000 samples costs a few segments per column.
struct ColumnDecimator
{
    struct Point
    {
        float x, y;
        int index;
    };

    explicit ColumnDecimator(juce::Path& p) : path(p) {}

    void add(float x, float y)
    {
        const Point p { x, y, index++ };
        const int col = (int)std::floor(x);
        if (broken) {
            path.startNewSubPath(x, y);
            open(p, col);
            broken = false;
        } else if (col == column) {
            if (y < low.y)
                low = p;
            if (y > high.y)
                high = p;
            last = p;
        } else {
            flush();
            path.lineTo(x, y);
            anySegment = true;
            open(p, col);
        }
    }

    void breakLine()
    {
        flush();
        broken = true;
        ++index;
    }

    void finish() { flush(); }

    juce::Path& path;
    bool anySegment = false;

private:
    void open(const Point& p, int col)
    {
        column = col;
        first = low = high = last = p;
    }

    // Joins the column's lowest and highest points (in their order) and its
    // last one to its first, which the path holds already.
    void flush()
    {
        if (broken || last.index == first.index)
            return;
        Point extremes[2] = { low, high };
        if (extremes[1].index < extremes[0].index)
            std::swap(extremes[0], extremes[1]);
        int previous = first.index;
        for (const Point& p : extremes)
            if (p.index > previous && p.index < last.index) {
                path.lineTo(p.x, p.y);
                previous = p.index;
            }
        path.lineTo(last.x, last.y);
        anySegment = true;
        first = last;
    }

    bool broken = true;
    int index = 0;
    int column = 0;
    Point first {}, low {}, high {}, last {};
};

} // namespace

GraphDisplay::GraphDisplay(MEZDelegate* controller_, int eqMode_)
    : DataDisplay2D(controller_, eqMode_), workX(new float[workSize]), workY(new float[workSize])
{
}

GraphDisplay::~GraphDisplay()
{
    curves.clearQuick();
}

void GraphDisplay::resized() {}

int GraphDisplay::legendRowTop(int flags, int rowHeight, int c, int s, int e, int marginTop, int plotTop,
                               int plotHeight)
{
    if (flags & legendFromTop)
        return marginTop + legendMarginGap + rowHeight * (c - e - s - 1);
    if (flags & legendFromBottom)
        return plotTop + plotHeight - rowHeight * (e + 1) - legendEdgeGap;
    return (int)(rowHeight * (c - e - s - 1) + legendFromMiddle * (plotTop + plotHeight) + marginTop
                 + legendMarginGap);
}

void GraphDisplay::toPixels(const Curve& curve, int start, int count)
{
    double x0, x1, y0, y1;
    transformedRanges(x0, x1, y0, y1);
    const auto area = plotArea();
    float* wx = workX.get();
    float* wy = workY.get();
    if (xTransform != nullptr)
        xTransform->forward(curve.x + start, wx, count);
    else
        std::copy(curve.x + start, curve.x + start + count, wx);
    if (yTransform != nullptr)
        yTransform->forward(curve.y + start, wy, count);
    else
        std::copy(curve.y + start, curve.y + start + count, wy);

    const float fx0 = (float)x0, fxw = (float)(x1 - x0), fy0 = (float)y0, fyh = (float)(y1 - y0);
    const float left = (float)area.getX(), top = (float)area.getY();
    const float width = (float)area.getWidth(), height = (float)area.getHeight();
    for (int i = 0; i < count; ++i) {
        wx[i] = (wx[i] - fx0) / fxw * width + left;
        wy[i] = top + height - (wy[i] - fy0) / fyh * height;
    }
}

void GraphDisplay::paint(juce::Graphics& g)
{
    DataDisplay2D::paint(g);

    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(plotArea());

    int shortCurves = 0;
    for (const auto* c : curves)
        if (c->numPoints < shortCurvePoints + 1)
            ++shortCurves;

    const int lastPoints = curves.isEmpty() ? 0 : curves.getLast()->numPoints;
    int legendRow = 0;
    for (int i = curves.size(); --i >= 0;) {
        const Curve& c = *curves.getUnchecked(i);
        if (c.numPoints <= shortCurvePoints && lastPoints > shortCurvePoints)
            paintHandles(g, c);
        else
            paintLine(g, c, legendRow++, shortCurves);
    }
}

void GraphDisplay::paintLine(juce::Graphics& g, const Curve& curve, int legendRow, int shortCurves)
{
    juce::Colour colour = curve.colour;
    if (whiteBackground) {
        if (curve.kind == 2)
            colour = kind2ExportColour;
        else if (colour.getARGB() == 0xffffffff)
            colour = juce::Colours::black;
    }

    juce::Path path;
    ColumnDecimator line(path);
    for (int start = 0; start < curve.numPoints && curve.x != nullptr && curve.y != nullptr; start += workSize) {
        const int count = std::min(workSize, curve.numPoints - start);
        toPixels(curve, start, count);
        for (int i = 0; i < count; ++i) {
            const float px = workX[(size_t)i], py = workY[(size_t)i];
            // A gap in the data (and a point the axis cannot map) breaks the line.
            if (!std::isfinite(py) || !std::isfinite(px))
                line.breakLine();
            else
                line.add(px, py);
        }
    }
    line.finish();
    const bool anySegment = line.anySegment;
    g.setColour(colour);
    if (anySegment)
        g.strokePath(path, juce::PathStrokeType(curve.lineWidth, juce::PathStrokeType::mitered,
                                                juce::PathStrokeType::butt));

    if (legendFlags == 0)
        return;
    const auto area = plotArea();
    const float fh = legendFontHeight;
    const int rowHeight = (int)std::ceil(fh);
    const int L = legendLineLength;
    const int A = legendRowTop(legendFlags, rowHeight, curves.size(), shortCurves, legendRow, marginTop, area.getY(),
                               area.getHeight());
    const float sampleY = (float)A + fh / 2.0f;
    const int textWidth = area.getWidth() - L - legendTextGap;
    float sampleX0;
    juce::Rectangle<int> textBox;
    juce::Justification justification = juce::Justification::centredLeft;
    if (legendFlags & legendRight) {
        sampleX0 = (float)(area.getRight() - legendEdgeGap - L);
        textBox = { area.getX(), A, textWidth, rowHeight };
        justification = juce::Justification::centredRight;
    } else if (legendFlags & legendCentre) {
        const int k = area.getX() + area.getWidth() / 2;
        sampleX0 = (float)(legendCentreAt * k - legendEdgeGap - L);
        textBox = { (int)(legendCentreAt * k), A, textWidth, rowHeight };
    } else {
        sampleX0 = (float)(area.getX() + legendEdgeGap);
        textBox = { area.getX() + L + legendTextGap, A, textWidth, rowHeight };
    }
    g.drawLine(sampleX0, sampleY, sampleX0 + (float)L, sampleY, curve.lineWidth);
    g.setColour(whiteBackground ? juce::Colours::black : juce::Colours::white);
    g.setFont(g.getCurrentFont().withHeight(fh));
    g.drawText(curve.name, textBox, justification, true);
}

void GraphDisplay::paintHandles(juce::Graphics& g, const Curve& curve)
{
    const int channel = currentChannel();
    if (controller == nullptr || channel < 0 || channel >= kMixerChannels || curve.x == nullptr
        || curve.y == nullptr)
        return;
    const MixerState& mixer = currentProject.mixer;
    const int slots = std::clamp(mixer.neq, 0, kMixerEqSlots);
    const int selected = currentProject.display.eq_select;

    toPixels(curve, 0, curve.numPoints);
    int s = 0;
    for (int i = 0; i < curve.numPoints; ++i) {
        // Second sections have no handle of their own: the controller's
        // handle curve skips them too.
        while (s < slots && controller->isFreeOrSecondSection(channel, s))
            ++s;
        // A curve older than the mixer may hold more points than there are
        // active slots; those points have no equaliser to show.
        if (s >= slots)
            break;
        const bool linked = mixer.grps[channel][s] != 0;
        if (whiteBackground)
            g.setColour(linked ? linkedHandleExportColour : handleExportColour);
        else
            g.setColour(linked ? linkedHandleColour : handleColour);
        const float d = s == selected ? selectedHandleDiameter : handleDiameter;
        const float px = workX[(size_t)i], py = workY[(size_t)i];
        if (std::isfinite(px) && std::isfinite(py))
            g.fillEllipse(px - d / 2.0f, py - d / 2.0f, d, d);
        ++s;
    }
}
