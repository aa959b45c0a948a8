#include "ui/DataDisplay2D.h"

#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/MEZDelegate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Readout and axes.
constexpr int readoutGap = 2;          // below the bottom strip
constexpr int xTickBoxWidth = 80;      // centred on the tick
constexpr int yTickBoxHeight = 80;     // centred on the tick
constexpr int yTickLabelGap = 3;       // between a Y label and the plot area
constexpr int yTitleInset = 2;         // from the component's left edge
constexpr double tickTolerance = 1e-6; // of the range's width, on each side

// Overlay.
constexpr int hoverBoxDx = -70, hoverBoxDy = 20, hoverBoxWidth = 180, hoverBoxHeight = 16;
constexpr int hintBoxDx = -50, hintBoxWidth = 140;
constexpr float hoverFontScale = 1.2f;
const juce::Colour hoverBoxColour { 0xff808080 };
constexpr float grabbedHandleDiameter = 20.0f;
constexpr float pointerHandleDiameter = 12.0f;
const juce::Colour grabbedHandleColour { 0x4cffffff };
const juce::Colour grabbedHandleExportColour { 0x800000ff };
const juce::Colour pointerHandleColour { 0x80ffffff };
const juce::Colour pointerHandleExportColour { 0xb20000ff };

// Frequency steps of the pointer reading: above `above` Hz the step is `step` Hz.
struct FrequencyStep
{
    double above;
    double step;
};
constexpr FrequencyStep frequencySteps[] = {
    { 5000.0, 100.0 }, { 2000.0, 50.0 }, { 1000.0, 20.0 }, { 500.0, 10.0 },
    { 300.0, 5.0 },    { 200.0, 2.0 },
};

void fillCircle(juce::Graphics& g, float cx, float cy, float diameter)
{
    g.fillEllipse(cx - diameter / 2.0f, cy - diameter / 2.0f, diameter, diameter);
}

} // namespace

DataDisplay2D::DataDisplay2D(MEZDelegate* controller_, int eqMode_) : controller(controller_), eqMode(eqMode_) {}

DataDisplay2D::~DataDisplay2D() = default;

void DataDisplay2D::setXLabel(const juce::String& label)
{
    xLabel = label;
}

void DataDisplay2D::setYLabel(const juce::String& label)
{
    yLabel = label;
}

void DataDisplay2D::setXValueFormatter(const OV_StringFormater& formatter)
{
    xFormatter = std::make_unique<OV_StringFormater>(formatter);
}

void DataDisplay2D::setYValueFormatter(const OV_StringFormater& formatter)
{
    yFormatter = std::make_unique<OV_StringFormater>(formatter);
}

juce::Rectangle<int> DataDisplay2D::plotArea() const
{
    const int w = getWidth(), h = getHeight();
    const int top = std::min(h, marginTop);
    const int left = std::min(w, marginLeft);
    const int plotWidth = w - left - std::min(w - left, marginRight);
    const int plotHeight = h - top - std::min(h - top, marginBottom);
    return { left, top, plotWidth, plotHeight };
}

void DataDisplay2D::transformedRanges(double& x0, double& x1, double& y0, double& y1) const
{
    double x[2] = { xMin, xMax }, y[2] = { yMin, yMax };
    if (xTransform != nullptr)
        xTransform->forward(x, x, 2);
    if (yTransform != nullptr)
        yTransform->forward(y, y, 2);
    x0 = x[0];
    x1 = x[1];
    y0 = y[0];
    y1 = y[1];
}

float DataDisplay2D::xToPixel(double value) const
{
    double x0, x1, y0, y1;
    transformedRanges(x0, x1, y0, y1);
    if (xTransform != nullptr)
        xTransform->forward(&value, &value, 1);
    const auto area = plotArea();
    return (float)(area.getX() + (value - x0) / (x1 - x0) * area.getWidth());
}

float DataDisplay2D::yToPixel(double value) const
{
    double x0, x1, y0, y1;
    transformedRanges(x0, x1, y0, y1);
    if (yTransform != nullptr)
        yTransform->forward(&value, &value, 1);
    const auto area = plotArea();
    return (float)(area.getY() + area.getHeight() - (value - y0) / (y1 - y0) * area.getHeight());
}

double DataDisplay2D::roundCursorX(double kHz)
{
    const double f = kHz * 1000.0;
    double step = 1.0;
    for (const auto& s : frequencySteps)
        if (f > s.above) {
            step = s.step;
            break;
        }
    return std::round(f / step) * step / 1000.0;
}

double DataDisplay2D::roundCursorY(double value)
{
    return std::round(value * 10.0) / 10.0;
}

juce::String DataDisplay2D::tickLabel(double value, bool stripLeadingZero)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    juce::String label(text);
    if (stripLeadingZero && label.startsWith("0."))
        label = label.substring(1);
    return label;
}

bool DataDisplay2D::tickInRange(double value, double rangeStart, double rangeEnd)
{
    const double lo = std::min(rangeStart, rangeEnd), hi = std::max(rangeStart, rangeEnd);
    const double slack = (hi - lo) * tickTolerance;
    return value >= lo - slack && value <= hi + slack;
}

double DataDisplay2D::levelOffset() const
{
    return 0.0;
}

int DataDisplay2D::currentChannel()
{
    return currentProject.display.spk_select;
}

// ---- Pointer ----

void DataDisplay2D::updateCursor(int x, int y)
{
    mouseX = x;
    mouseY = y;
    const auto area = plotArea();
    if (x < area.getX() || x >= area.getRight() || y < area.getY() || y >= area.getBottom()) {
        cursorX = cursorEqLevel = cursorY = outside;
    } else {
        double x0, x1, y0, y1;
        transformedRanges(x0, x1, y0, y1);
        const double fx = (double)(x - area.getX()) / area.getWidth();
        const double fy = 1.0 - (double)(y - area.getY()) / area.getHeight();
        double X = x0 + fx * (x1 - x0), Y = y0 + fy * (y1 - y0);
        if (xTransform != nullptr)
            xTransform->inverse(&X, &X, 1);
        if (yTransform != nullptr)
            yTransform->inverse(&Y, &Y, 1);
        cursorX = roundCursorX(X);
        cursorY = roundCursorY(Y);
        cursorEqLevel = cursorY - levelOffset();
    }
    repaint();
}

bool DataDisplay2D::readingInside() const
{
    return std::isfinite(cursorX) && std::isfinite(cursorEqLevel);
}

void DataDisplay2D::mouseMove(const juce::MouseEvent& e)
{
    updateCursor(e.x, e.y);
    hoverText.clear();
    hintText.clear();
}

void DataDisplay2D::mouseDown(const juce::MouseEvent&) {}

void DataDisplay2D::mouseDrag(const juce::MouseEvent& e)
{
    updateCursor(e.x, e.y);
    hoverText.clear();
    hintText.clear();
}

void DataDisplay2D::mouseUp(const juce::MouseEvent&)
{
    hoverText.clear();
    hintText.clear();
    dragActive = false;
}

void DataDisplay2D::mouseDoubleClick(const juce::MouseEvent&) {}

void DataDisplay2D::resized() {}

// ---- Painting ----

void DataDisplay2D::paint(juce::Graphics& g)
{
    if (whiteBackground)
        g.fillAll(juce::Colours::white);
    g.setFont(fontHeight);
    g.setColour(frameColour);

    const int h = getHeight();
    const auto area = plotArea();
    const int stripY = std::min(h, h - marginBottom / 2);
    const int stripHeight = (h - stripY) - std::min(h - stripY, readoutGap);
    const juce::Rectangle<int> strip(area.getX(), stripY, area.getWidth(), stripHeight);
    g.drawText(xLabel, strip, juce::Justification::centredBottom, true);

    juce::String readout;
    if (xFormatter != nullptr)
        readout = xFormatter->format((float)cursorX);
    if (yFormatter != nullptr)
        readout << " " << yFormatter->format((float)cursorY);
    g.drawText(readout, strip, juce::Justification::bottomRight, true);

    paintTicks(g, true, stripHeight);
    paintYTitle(g);
    paintTicks(g, false, stripHeight);
}

void DataDisplay2D::paintTicks(juce::Graphics& g, bool xAxis, int stripHeight)
{
    double x0, x1, y0, y1;
    transformedRanges(x0, x1, y0, y1);
    const auto area = plotArea();
    const double* ticks = xAxis ? xTicks : yTicks;
    const int count = xAxis ? numXTicks : numYTicks;
    const bool transformed = xAxis ? xTicksTransformed : yTicksTransformed;
    const bool* labelled = xAxis ? xTickLabelled : yTickLabelled;
    const bool grid = gridColour.getAlpha() != 0;
    for (int i = 0; i < count && ticks != nullptr; ++i) {
        const double v = ticks[i];
        const bool inRange = xAxis ? (transformed ? tickInRange(v, x0, x1) : tickInRange(v, xMin, xMax))
                                   : (transformed ? tickInRange(v, y0, y1) : tickInRange(v, yMin, yMax));
        if (!inRange)
            continue;
        float p;
        if (xAxis)
            p = transformed ? (float)(area.getX() + (v - x0) / (x1 - x0) * area.getWidth()) : xToPixel(v);
        else
            p = transformed ? (float)(area.getBottom() - (v - y0) / (y1 - y0) * area.getHeight()) : yToPixel(v);
        if (labelled == nullptr || labelled[i]) {
            g.setColour(frameColour);
            if (xAxis)
                g.drawText(tickLabel(v, stripLeadingZeroX),
                           juce::Rectangle<int>((int)p - xTickBoxWidth / 2, getHeight() - marginBottom,
                                                xTickBoxWidth, stripHeight),
                           juce::Justification::centredBottom, false);
            else
                g.drawText(tickLabel(v, stripLeadingZeroY),
                           juce::Rectangle<int>(0, (int)p - yTickBoxHeight / 2, marginLeft - yTickLabelGap,
                                                yTickBoxHeight),
                           juce::Justification::centredRight, false);
        }
        if (grid) {
            g.setColour(gridColour);
            if (xAxis)
                g.drawVerticalLine((int)p, (float)area.getY(), (float)area.getBottom());
            else
                g.drawHorizontalLine((int)p, (float)area.getX(), (float)area.getRight());
        }
    }
}

void DataDisplay2D::paintYTitle(juce::Graphics& g)
{
    const auto area = plotArea();
    juce::Graphics::ScopedSaveState saved(g);
    g.addTransform(juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi));
    g.setColour(frameColour);
    g.drawText(yLabel, juce::Rectangle<int>(-(marginTop + area.getHeight()), yTitleInset, area.getHeight(),
                                            marginLeft - yTitleInset),
               juce::Justification::centredTop, true);
}

void DataDisplay2D::paintOverChildren(juce::Graphics& g)
{
    const auto area = plotArea();
    g.setColour(frameColour);
    g.drawRect(area, 1);

    const auto box = [&](int dx, int width, const juce::String& text) {
        const juce::Rectangle<int> r(mouseX + dx, mouseY + hoverBoxDy, width, hoverBoxHeight);
        g.setColour(hoverBoxColour);
        g.fillRect(r);
        g.setColour(juce::Colours::white);
        g.setFont(hoverFontScale * fontHeight);
        g.drawText(text, r, juce::Justification::centred, true);
    };
    if (hoverText.isNotEmpty())
        box(hoverBoxDx, hoverBoxWidth, hoverText);
    else if (hintText.isNotEmpty())
        box(hintBoxDx, hintBoxWidth, hintText);

    if (dragActive) {
        const double offset = eqMode < 3 ? levelOffset() : 0.0;
        g.setColour(whiteBackground ? grabbedHandleExportColour : grabbedHandleColour);
        fillCircle(g, xToPixel(std::max(xMin, (double)grabbedEqFrequency)), yToPixel(grabbedEqLevel + offset),
                   grabbedHandleDiameter);
        if (cursorX != dragStartX || cursorEqLevel != dragStartY) {
            g.setColour(whiteBackground ? pointerHandleExportColour : pointerHandleColour);
            fillCircle(g, (float)mouseX, (float)mouseY, pointerHandleDiameter);
        }
    }
}
