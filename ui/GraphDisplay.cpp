/*
 * Turns lists of data points into pixels, drawing lines and their legend into the kept layer and
 * short curves as circles over it. Both paths send points through one pair of work buffers, which
 * hold a single chunk at a time, so pixels must be used before the next conversion. Whether a
 * curve is a line or a set of handles depends on the last curve of the list as well as on its own
 * length, and the fingerprint, the layer and the overlay must apply the same test.
 */
#include "ui/GraphDisplay.h"

#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/MEZDelegate.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int shortCurvePoints = 6; // at most this many points: equaliser handles
constexpr float selectedHandleDiameter = 18.0f;
constexpr float handleDiameter = 12.0f;
// The first byte is the opacity: linked handles are denser than the others, 0xcc or 80 % against
// 0x80 or about half here, and likewise in the blue pair used on a white background.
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

} // namespace

// The work buffers start uninitialised; toPixels fills as many entries as it is asked for, and
// only those may be read.
GraphDisplay::GraphDisplay(MEZDelegate* controller_, int eqMode_)
    : DataDisplay2D(controller_, eqMode_), workX(new float[workSize]), workY(new float[workSize])
{
}

GraphDisplay::~GraphDisplay()
{
    curves.clearQuick();
}

// Nothing to lay out: the plot area is asked for again at each conversion and paint.
void GraphDisplay::resized() {}

// Curves are painted from the last to the first, so e counts backwards while the rows read in list
// order. With c = 3, s = 1 and rows 12 high, placement from the top puts e = 0 at 12 * (3 - 0 - 1
// - 1) = 12 below the first row and e = 1 at 0. From the bottom, e = 0 is the lowest row and no
// count is needed.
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

// The count must not exceed workSize, and each call overwrites the previous result. The limits are
// those of the transformed axis, so the data go through the same transform before they are
// compared with them.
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

    // The differences are taken in double and narrowed afterwards, which keeps a narrow range far
    // from zero from losing its width to rounding.
    const float fx0 = (float)x0, fxw = (float)(x1 - x0), fy0 = (float)y0, fyh = (float)(y1 - y0);
    const float left = (float)area.getX(), top = (float)area.getY();
    const float width = (float)area.getWidth(), height = (float)area.getHeight();
    for (int i = 0; i < count; ++i) {
        wx[i] = (wx[i] - fx0) / fxw * width + left;
        // Pixel rows grow downwards, so y is flipped: with limits 0 to 10, top 10 and height 200,
        // a value of 5 gives 10 + 200 - 100 = 110.
        wy[i] = top + height - (wy[i] - fy0) / fyh * height;
    }
}

// The last curve itself never qualifies, since it cannot be both short and long. Six points beside
// a last curve of 500 become handles; beside a last curve of four they are drawn as a line. An
// empty list counts as a last curve of no points.
bool GraphDisplay::drawnAsHandles(const Curve& curve) const
{
    const int lastPoints = curves.isEmpty() ? 0 : curves.getLast()->numPoints;
    return curve.numPoints <= shortCurvePoints && lastPoints > shortCurvePoints;
}

// A handle curve adds its description but not its coordinates: moving a handle changes nothing in
// the layer, as the overlay draws it. Its point count is still added, because that decides which
// of the two draws it.
void GraphDisplay::addCurvesToFingerprint(PlotLayer::Fingerprint& f) const
{
    f.add(legendFlags).add(legendLineLength).add(legendFontHeight).add(curves.size());
    for (const auto* c : curves) {
        f.add(c->kind).add(c->numPoints).add(c->colour).add(c->lineWidth).add(c->name);
        if (!drawnAsHandles(*c))
            f.addArray(c->x, c->numPoints).addArray(c->y, c->numPoints);
    }
}

juce::RectangleList<int> GraphDisplay::paintCurves(juce::Graphics& g, juce::Image* target)
{
    juce::Graphics::ScopedSaveState saved(g);
    const auto area = plotArea();
    juce::RectangleList<int> drawn;
    g.reduceClipRegion(plotArea());

    int shortCurves = 0;
    for (const auto* c : curves)
        if (c->numPoints < shortCurvePoints + 1)
            ++shortCurves;

    int legendRow = 0;
    // Backwards, so the first curve of the list is painted last and lies on top. The legend row
    // advances for lines only, leaving no blank row for handles.
    for (int i = curves.size(); --i >= 0;) {
        const Curve& c = *curves.getUnchecked(i);
        if (drawnAsHandles(c))
            continue;
        const auto rows = paintLine(g, target, c, legendRow++, shortCurves);
        // The rows come back as a vertical range; the rectangle takes the whole plot width, which
        // covers the line and its legend wherever they lie across it.
        if (!rows.isEmpty())
            drawn.add(juce::Rectangle<float>((float)area.getX(), rows.getStart(), (float)area.getWidth(),
                                             rows.getLength())
                          .getSmallestIntegerContainer()
                          .getIntersection(area));
    }
    return drawn;
}

void GraphDisplay::paintOverlay(juce::Graphics& g)
{
    DataDisplay2D::paintOverlay(g);

    // The handles follow the mixer's selection and links, which change
    // without a curve changing: they are drawn over the layer.
    juce::Graphics::ScopedSaveState saved(g);
    // A circle centred near the edge is cut off there instead of spilling onto the axes.
    g.reduceClipRegion(plotArea());
    for (int i = curves.size(); --i >= 0;) {
        const Curve& c = *curves.getUnchecked(i);
        if (drawnAsHandles(c))
            paintHandles(g, c);
    }
}

juce::Range<float> GraphDisplay::paintLine(juce::Graphics& g, juce::Image* target, const Curve& curve,
                                           int legendRow, int shortCurves)
{
    juce::Colour colour = curve.colour;
    if (whiteBackground) {
        // White on white would vanish, so it turns black. Only fully opaque white matches; a
        // translucent white keeps its colour.
        if (curve.kind == 2)
            colour = kind2ExportColour;
        else if (colour.getARGB() == 0xffffffff)
            colour = juce::Colours::black;
    }
    g.setColour(colour);

    // More points than the device's pixel columns: a span per column, in
    // device pixels. A line whose x falls somewhere is no function of x,
    // and is stroked.
    const auto area = plotArea();
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto columns = (area.toFloat() * scale).getSmallestIntegerContainer();
    // Counted in device pixels: a plot 600 wide at scale 2 has 1200 columns, so 1024 points are
    // stroked and 4096 go through the spans.
    const bool dense = curve.numPoints > columns.getWidth();
    juce::Range<float> rows;
    if (dense) {
        spans.begin(columns.getX(), columns.getWidth(), curve.lineWidth * scale);
        forEachPixel(
            curve, [&](float x, float y) { spans.add(x * scale, y * scale); }, [this] { spans.breakLine(); });
        // Whether x falls is known only after all points have been added, so nothing is drawn
        // before this test.
        if (!spans.falls() && target != nullptr) {
            // Straight into the kept image's pixels, clipped to the plot area.
            spans.draw(*target, columns.getIntersection(target->getBounds()), colour);
        } else if (!spans.falls()) {
            juce::Graphics::ScopedSaveState device(g);
            // The spans are already in device pixels; this undoes the context's scale so that they
            // are not enlarged twice. The saved state ends with this block, and the legend is
            // drawn in the normal scale again.
            g.addTransform(juce::AffineTransform::scale(1.0f / scale));
            spans.draw(g);
        }
        const auto device = spans.rows();
        rows = { device.getStart() / scale, device.getEnd() / scale };
    }
    if (!dense || spans.falls())
        rows = strokeLine(g, curve);

    if (legendFlags == 0)
        return rows;
    const float fh = legendFontHeight;
    const int rowHeight = (int)std::ceil(fh);
    const int L = legendLineLength;
    const int A = legendRowTop(legendFlags, rowHeight, curves.size(), shortCurves, legendRow, marginTop, area.getY(),
                               area.getHeight());
    const float sampleY = (float)A + fh / 2.0f;
    // The text box stops three pixels short of the sample in the left and right placements: the
    // sample lies 5 from the edge, the text L + 8.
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
        // With the plot at x = 40 and 400 wide, k is 240, so the text starts at 192 and a sample
        // of 20 runs from 167 to 187.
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
    // Widened by the line width because a thick sample can reach beyond its text row.
    const juce::Range<float> legend((float)A - curve.lineWidth, (float)(A + rowHeight) + curve.lineWidth);
    // An empty range sits at 0, and a union with it would stretch the result up to row 0.
    return rows.isEmpty() ? legend : rows.getUnionWith(legend);
}

juce::Range<float> GraphDisplay::strokeLine(juce::Graphics& g, const Curve& curve)
{
    juce::Path path;
    // Both flags live outside the callbacks, so a line continues across chunk borders and only a
    // real gap starts a new piece. A lone point between gaps adds no segment; if no piece has one,
    // nothing is stroked and the range is empty.
    bool broken = true, anySegment = false;
    forEachPixel(
        curve,
        [&](float x, float y) {
            if (broken)
                path.startNewSubPath(x, y);
            else {
                path.lineTo(x, y);
                anySegment = true;
            }
            broken = false;
        },
        [&] { broken = true; });
    if (!anySegment)
        return {};
    g.strokePath(path, juce::PathStrokeType(curve.lineWidth, juce::PathStrokeType::mitered,
                                            juce::PathStrokeType::butt));
    // Mitered joints reach out three line widths at the most.
    const auto bounds = path.getBounds();
    return { bounds.getY() - 3.0f * curve.lineWidth, bounds.getBottom() + 3.0f * curve.lineWidth };
}

// Works through the curve in chunks, 2500 points as 1024, 1024 and 452, without calling gap
// between them. The callbacks must not convert another curve, which would overwrite the chunk
// being read. A curve lacking either array yields no calls.
template <typename Point, typename Gap>
void GraphDisplay::forEachPixel(const Curve& curve, Point point, Gap gap)
{
    for (int start = 0; start < curve.numPoints && curve.x != nullptr && curve.y != nullptr; start += workSize) {
        const int count = std::min(workSize, curve.numPoints - start);
        toPixels(curve, start, count);
        for (int i = 0; i < count; ++i) {
            const float px = workX[(size_t)i], py = workY[(size_t)i];
            // A gap in the data (and a point the axis cannot map) breaks the line.
            if (!std::isfinite(py) || !std::isfinite(px))
                gap();
            else
                point(px, py);
        }
    }
}

void GraphDisplay::paintHandles(juce::Graphics& g, const Curve& curve)
{
    const int channel = currentChannel();
    if (controller == nullptr || channel < 0 || channel >= kMixerChannels || curve.x == nullptr
        || curve.y == nullptr)
        return;
    const MixerState& mixer = currentProject.mixer;
    // Clamped because the slot number indexes the mixer's arrays below.
    const int slots = std::clamp(mixer.neq, 0, kMixerEqSlots);
    const int selected = currentProject.display.eq_select;

    // One call is enough: handle curves have at most six points, far below the size of the
    // buffers.
    toPixels(curve, 0, curve.numPoints);
    // The slot runs ahead of the point index: if slot 1 is skipped, points 0, 1 and 2 belong to
    // slots 0, 2 and 3. Selection and links are looked up by slot, not by point.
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
        // Advanced even when the point could not be drawn, so the points after it keep their own
        // slots.
        ++s;
    }
}
