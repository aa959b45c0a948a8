/*
 * Turns the curves a controller getter delivers into records for one plot, with matching axis
 * limits and ticks. Frequency views pass a getter's result to showFrequencyCurves; the time-domain
 * view goes through updateTimeDomainGraph, showTimeCurves and fillTimeRecords. Both paths store
 * the level limits before they call updateTicks, which reads them, and finish in handOver, which
 * gives the plot pointers to the records. The plot also points at the view's own tick arrays, so
 * refilling those and setting the counts is enough. Resizing recomputes the ticks and leaves the
 * records alone.
 */
#include "roomwright/measurement/AnalysisView.h"

#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/measurement/CurvePalette.h"
#include "ui/ExternalText.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
// Layout.
constexpr int plotX = 8, plotY = 88;
// Both insets come off the size, not the far edge: a 1000 x 600 view gets a plot of 992 x 504,
// which reaches the right edge and stops 8 pixels above the bottom.
constexpr int plotRightInset = 8, plotBottomInset = 96;
constexpr int marginTop = 10, marginLeft = 40, marginRight = 10, marginBottom = 30;
constexpr int timeMarginLeft = 50;
const juce::Colour background { 0xff333333 };
const juce::Colour gridColour { 0xff808080 };
constexpr float labelFontHeight = 15.0f;
constexpr int sliderBoxWidth = 55, sliderBoxHeight = 20;

// Curve styles by kind; ordinary curves take the palette.
const AnalysisView::Style eqStyle { juce::Colour(0x800000ff), 6.0f };
const AnalysisView::Style handleStyle { juce::Colour(0x80ffffff), 6.0f };
const AnalysisView::Style meanStyle { juce::Colour(0x80ffff00), 8.0f };
const AnalysisView::Style noiseStyle { juce::Colour(0x80ff4500), 8.0f };
constexpr float ordinaryWidth = 2.0f;

// Level steps of the frequency views (dB), the first with more than
// minLevelSteps steps over the axis wins.
constexpr double levelSteps[] = { 20.0, 10.0, 5.0, 2.0, 1.0 };
constexpr double minLevelSteps = 7.0;
// The Clarity view's level steps: dB, or a linear amplitude of about 1.4.
constexpr double decaySteps[] = { 20.0, 10.0, 5.0, 2.0, 1.0, 0.2 };
// Widening of a level step whose ticks would not fit: x2, x5, x10, ...
constexpr double widening[] = { 2.0, 5.0, 10.0 };

// Amplitude steps of the time-domain view, more than minAmplitudeSteps steps.
constexpr double amplitudeSteps[] = { 0.5, 0.2, 0.1, 0.05, 0.02, 0.01, 0.005, 0.002, 0.001, 0.0005, 0.0002, 0.0001 };
constexpr double minAmplitudeSteps = 5.0;
// Time steps (ms) and the least pixels between time ticks.
constexpr double timeSteps[] = { 1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0 };
constexpr double minTickSpacing = 30.0;

// Label masks of the frequency ticks: below these widths the listed ticks lose
// their labels (and keep their grid lines).
constexpr int allLabelsWidth = 1000;
constexpr int fewerLabelsWidth = 750;
constexpr double narrowUnlabelled[] = { 0.07, 0.09 };
constexpr double narrowerUnlabelled[] = { 0.03, 0.05, 0.3, 0.5, 0.7, 0.9, 3, 5, 7, 9 };

// Direct-sound window (ms): the lower end may start before the response's
// origin, the upper end stops at the longest window, at most directCapMs.
constexpr double directFirstMs = -20.0;
constexpr double directUpperFirstMs = -19.0;
constexpr double directLowerLastMs = 300.0;
constexpr double directCapMs = 200.0;
constexpr double directStepMs = 0.1;
constexpr double directSkew = 0.4;
constexpr double directGapMs = 1.0;

// Data space of the level axis and of the X readout.
constexpr int eqHandleX = MEZDelegate::kEqHandleX;
const char* const frequencyLabel = "frequency [kHz]";
const char* const splLevelLabel = "SPL [dB]";
const char* const gainLevelLabel = "gain [dB]";

// The first step of a ladder that divides the span into more than minSteps
// steps; the ladder's last when none does.
template <size_t N>
double firstStep(const double (&ladder)[N], double span, double minSteps)
{
    // The comparison is strict and the ladder runs from coarse to fine: a span of 60 dB gives 3, 6
    // and 12 steps of 20, 10 and 5 dB, so 5 dB is the first with more than 7.
    for (double s : ladder)
        if (span / s > minSteps)
            return s;
    // Short and negative spans end here: a span of 1 gives only 5 steps of 0.2 on the decay
    // ladder, and 0.2 is used all the same.
    return ladder[N - 1];
}

// Ticks k * step for k from trunc(bottom / step) to trunc(top / step), the
// step the first of the ladder with more than minLevelSteps steps, widened
// until at most AnalysisView::kMaxTicks ticks remain.
template <size_t N>
int ladderTicks(const double (&ladder)[N], double top, double bottom, double* ticks, double& step)
{
    step = ladder[N - 1];
    // Without this check the loop below would never end, since no step makes an infinite or NaN
    // range fit.
    if (!std::isfinite(top) || !std::isfinite(bottom))
        return 0;
    const double chosen = firstStep(ladder, top - bottom, minLevelSteps);
    double lo = 0.0, hi = 0.0;
    for (double scale = 1.0;; scale *= 10.0) {
        bool fits = false;
        // Steps grow by 1, 2, 5, then the same times ten, so they stay round. From 3000 down to 0
        // a step of 20 would need 151 ticks; 40 needs 76 and is taken.
        for (double w : { 1.0, widening[0], widening[1] }) {
            step = chosen * scale * w;
            // Truncation goes towards zero: with a step of 5 a bottom of -47.5 starts at -45,
            // inside the axis, but a bottom of 12 starts at 10, below it.
            lo = std::trunc(bottom / step);
            hi = std::trunc(top / step);
            // Limits the wrong way round collapse to a single tick at hi.
            if (hi < lo)
                lo = hi;
            // hi - lo is one less than the number of ticks, so a difference of 99 still fits.
            if (hi - lo < AnalysisView::kMaxTicks) {
                fits = true;
                break;
            }
        }
        if (fits)
            break;
    }
    int n = 0;
    for (double k = lo; k <= hi && n < AnalysisView::kMaxTicks; k += 1.0)
        ticks[n++] = k * step;
    return n;
}

bool sameTick(double a, double b)
{
    // Neighbouring frequency ticks lie at least 0.01 apart, so this tolerance absorbs rounding
    // without confusing two of them.
    return std::fabs(a - b) < 1e-9;
}
} // namespace

const double AnalysisView::frequencyTicksKHz[kFrequencyTicks] = {
    0.02, 0.03, 0.04, 0.05, 0.06, 0.07, 0.08, 0.09, //
    0.1,  0.2,  0.3,  0.4,  0.5,  0.6,  0.7,  0.8,  0.9, //
    1,    2,    3,    4,    5,    6,    7,    8,    9, //
    10,   20,
};

// The caller owns the palette counter and starts it anew for each update. With a measured curve,
// an equaliser curve and another measured curve, the measured ones take entries 0 and 1.
AnalysisView::Style AnalysisView::curveStyle(int kind, int& palette)
{
    switch (kind) {
    case MEZDelegate::CurveEq: return eqStyle;
    case MEZDelegate::CurveEqHandles: return handleStyle;
    case MEZDelegate::CurveAverage: return meanStyle;
    case MEZDelegate::CurveNoise: return noiseStyle;
    default: return { curvePalette::colour(palette++), ordinaryWidth };
    }
}

int AnalysisView::levelTicks(double top, double bottom, double* ticks, double& step)
{
    return ladderTicks(levelSteps, top, bottom, ticks, step);
}

int AnalysisView::decayTicks(double top, double bottom, double* ticks, double& step)
{
    return ladderTicks(decaySteps, top, bottom, ticks, step);
}

// The mask needs room for kFrequencyTicks entries. At a width of 800 only 0.07 and 0.09 lose their
// labels, leaving 26; at 700 the second list goes too, leaving 16.
bool AnalysisView::frequencyLabelMask(int width, bool* mask)
{
    if (width >= allLabelsWidth)
        return false;
    for (int i = 0; i < kFrequencyTicks; ++i) {
        const double f = frequencyTicksKHz[i];
        bool labelled = std::none_of(std::begin(narrowUnlabelled), std::end(narrowUnlabelled),
                                     [f](double u) { return sameTick(f, u); });
        if (width < fewerLabelsWidth)
            labelled = labelled && std::none_of(std::begin(narrowerUnlabelled), std::end(narrowerUnlabelled),
                                                [f](double u) { return sameTick(f, u); });
        mask[i] = labelled;
    }
    return true;
}

int AnalysisView::amplitudeTicks(double top, double bottom, double* ticks, double& step)
{
    step = amplitudeSteps[std::size(amplitudeSteps) - 1];
    if (!std::isfinite(top) || !std::isfinite(bottom))
        return 0;
    step = firstStep(amplitudeSteps, top - bottom, minAmplitudeSteps);
    // The top is rounded up, so the last tick may lie above it: limits of 0.55 and -0.55 give a
    // step of 0.2 and ticks from -0.4 to 0.6. The last k forms the same product as here, so
    // rounding can't drop that tick.
    const double last = std::ceil(top / step) * step;
    int n = 0;
    for (double k = std::ceil(bottom / step); k * step <= last && n < kMaxTicks; k += 1.0)
        ticks[n++] = k * step;
    return n;
}

double AnalysisView::timeStep(double start, double stop, int width)
{
    if (width <= 0)
        return 0.0;
    // width / minTickSpacing is the number of ticks that fit. For 0 to 500 ms over 600 pixels that
    // is 20, at least 25 ms each, so the step becomes 50 ms. A need above 100 ms finds no step.
    const double least = (stop - start) / (width / minTickSpacing);
    for (double s : timeSteps)
        if (s >= least)
            return s;
    return 0.0;
}

// The out arrays start as null pointers. The time axis is allocated for the time and decay views
// alone, so fillTimeRecords, which writes to it, must not be used by a frequency view.
AnalysisView::AnalysisView(MEZDelegate* controller_, int eqMode, int capacity, Axis axis_)
    : controller(controller_), axis(axis_), recordCapacity(capacity),
      curveValues(new const float*[(size_t)capacity] {}), curveNames(new const char*[(size_t)capacity] {}),
      graph(std::make_unique<GraphDisplay>(controller_, eqMode)),
      records(new GraphDisplay::Curve[(size_t)capacity])
{
    graph->setBackgroundColour(background);
    graph->marginTop = marginTop;
    graph->marginLeft = axis == Axis::frequency ? marginLeft : timeMarginLeft;
    graph->marginRight = marginRight;
    graph->marginBottom = marginBottom;
    if (axis == Axis::frequency)
        setUpFrequencyPlot();
    else
        timeAxis.reset(new float[(size_t)kMaxTimePoints]);
    graph->yTicks = yTickValues;
    graph->xTicks = xTickValues;
}

AnalysisView::~AnalysisView()
{
    // Members are destroyed in reverse order, the records before the plot, so the plot must drop
    // its pointers to them first.
    graph->curves.clearQuick();
}

void AnalysisView::addPlot(int width, int height)
{
    addAndMakeVisible(*graph);
    // setSize calls resized at once when the size changes, and that may reach a derived view's
    // override; the controls it places must exist by then.
    setSize(width, height);
}

void AnalysisView::setUpFrequencyPlot()
{
    graph->xTransform = &logAxis;
    graph->stripLeadingZeroX = true;
    // The axis runs in kHz while the readout is in Hz, hence the factor of 1000.
    graph->setXValueFormatter(OV_StringFormater("%7.0f [Hz]", 1000.0f));
    graph->setYValueFormatter(OV_StringFormater("%+5.1f [dB]", 1.0f));
}

bool AnalysisView::hasMeasurement()
{
    return measurementRecording != nullptr;
}

bool AnalysisView::emptiedWithoutMeasurement()
{
    if (hasMeasurement())
        return false;
    // An already empty plot is not handed over again, which spares a repaint. The legend flags
    // stay as they were.
    if (numCurves > 0 || !graph->curves.isEmpty())
        handOver(0, graph->legendFlags);
    return true;
}

void AnalysisView::setUpDirectSoundRange(DoubleSlider& range)
{
    // A longest window of 150 ms ends the range at 150, one of 500 ms at directCapMs.
    const double limit = std::min((double)controller->project.display.ir_len_max_ms, directCapMs);
    range.setName("Direct Sound Range");
    range.setRange(directFirstMs, limit);
    range.setLowerRange(directFirstMs, directLowerLastMs, directStepMs, 1.0);
    range.setUpperRange(directUpperFirstMs, limit, directStepMs, 1.0);
    range.setLowerUnit(" ms");
    range.setUpperUnit(" ms");
    range.setSkewFactor(directSkew);
    range.setThumbGap(directGapMs);
}

void AnalysisView::showDirectSoundRange(DoubleSlider& range, float startMs, float stopMs)
{
    const double limit = std::min((double)controller->project.display.ir_len_max_ms, directCapMs);
    range.setRange(directFirstMs, limit);
    // The project's longest window may have changed since set-up, so the limits are renewed before
    // the thumbs are placed.
    range.setUpperRange(directUpperFirstMs, limit, directStepMs, 1.0);
    range.setValues(startMs, stopMs);
}

bool AnalysisView::showsWindow(const DoubleSlider& range, float startMs, float stopMs)
{
    // The slider holds doubles, the settings floats. Rounding to float first lets 0.1 match 0.1f,
    // which differ when compared as doubles.
    return (float)range.slider.getMinValue() == startMs && (float)range.slider.getMaxValue() == stopMs;
}

void AnalysisView::styleLabel(juce::Label& label)
{
    label.setFont(juce::Font(labelFontHeight, juce::Font::plain).withTypefaceStyle("Regular"));
    label.setJustificationType(juce::Justification::centredRight);
    label.setEditable(false, false, false);
}

void AnalysisView::styleComboBox(juce::ComboBox& box)
{
    box.setEditableText(false);
    box.setJustificationType(juce::Justification::centredLeft);
    box.setTextWhenNothingSelected({});
    box.setTextWhenNoChoicesAvailable("(no choices)");
}

void AnalysisView::styleSlider(juce::Slider& slider)
{
    slider.setSliderStyle(juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle(juce::Slider::TextBoxRight, false, sliderBoxWidth, sliderBoxHeight);
}

juce::String AnalysisView::slotName(const char* slot)
{
    return externalText(slot, kNameSize);
}

void AnalysisView::paint(juce::Graphics& g)
{
    g.fillAll(background);
}

void AnalysisView::resized()
{
    graph->setBounds(plotX, plotY, getWidth() - plotRightInset, getHeight() - plotBottomInset);
    // The label mask and the time step depend on the width, so they must follow each resize.
    updateTicks();
}

void AnalysisView::updateTicks()
{
    if (axis == Axis::frequency)
        updateFrequencyTicks();
    else
        updateTimeTicks();
}

void AnalysisView::updateFrequencyTicks()
{
    double step = 0.0;
    graph->numYTicks = levelTicks(top, bottom, yTickValues, step);
    graph->yTicksTransformed = false;
    graph->yTickLabelled = nullptr;
    // The SPL label needs both the view's consent and the project's setting; otherwise the axis
    // reads as gain.
    const bool spl = splLabel && controller != nullptr && controller->project.display.spl != 0;
    graph->setYLabel(spl ? splLevelLabel : gainLevelLabel);

    // xTicks stays pointed at the view's array, so the fixed table is copied there.
    std::copy(std::begin(frequencyTicksKHz), std::end(frequencyTicksKHz), xTickValues);
    graph->numXTicks = kFrequencyTicks;
    graph->xTicksTransformed = false;
    // A null mask stands for every tick labelled.
    graph->xTickLabelled = frequencyLabelMask(getWidth(), xLabelled) ? xLabelled : nullptr;
}

void AnalysisView::updateTimeTicks()
{
    double step = 0.0;
    graph->numYTicks = axis == Axis::decay ? decayTicks(top, bottom, yTickValues, step)
                                           : amplitudeTicks(top, bottom, yTickValues, step);
    graph->yTicksTransformed = false;
    graph->yTickLabelled = nullptr;

    const double xStep = timeStep(startMs, stopMs, getWidth());
    // Stays zero when timeStep finds no step, and the axis then has no time ticks.
    graph->numXTicks = 0;
    if (xStep > 0.0) {
        const double first = std::trunc(startMs / xStep);
        // Fills every slot whatever the stop time: with a step of 50 ms and a start of 120 ms the
        // ticks run from 100 to 5050, beyond both ends of the window.
        for (int k = 0; k < kMaxTicks; ++k)
            xTickValues[k] = (k + first) * xStep;
        graph->numXTicks = kMaxTicks;
    }
    graph->xTicksTransformed = false;
    graph->xTickLabelled = nullptr;
}

void AnalysisView::showFrequencyCurves(int count, const float* freqAxis, const int* points, const int* kinds,
                                       float levelTop, float levelSpan, int legend)
{
    // Curves beyond the record capacity are dropped, since the records and both out arrays have
    // just that many entries.
    count = std::min(count, recordCapacity);
    if (count <= 0 || freqAxis == nullptr)
        return;
    int palette = 0;
    for (int i = 0; i < count; ++i) {
        GraphDisplay::Curve& r = records[(size_t)i];
        const Style style = curveStyle(kinds[i], palette);
        r.kind = kinds[i];
        r.numPoints = points[i];
        r.name = externalText(curveNames[(size_t)i]);
        r.y = curveValues[(size_t)i];
        // Equaliser handles don't lie on the common axis: their x values sit in the same buffer as
        // their levels, eqHandleX floats further on.
        r.x = kinds[i] == MEZDelegate::CurveEqHandles ? r.y + eqHandleX : freqAxis;
        r.colour = style.colour;
        r.lineWidth = style.width;
    }
    numCurves = count;

    top = levelTop;
    bottom = levelTop - levelSpan;
    updateTicks();
    graph->setXLabel(frequencyLabel);
    // The axis length comes from the first curve, unless that holds the handles, whose count says
    // nothing about the axis; then the second curve supplies it.
    const int m = kinds[0] == MEZDelegate::CurveEqHandles && count > 1 ? points[1] : points[0];
    if (m > 0) {
        graph->xMin = freqAxis[0];
        graph->xMax = freqAxis[m - 1];
    }
    // The plot limits are rounded outwards to whole dB while the ticks use the exact ones: a top
    // of 12.5 over 60 dB plots from -48 to 13, with ticks from -45 to 10.
    graph->yMin = std::floor(bottom);
    graph->yMax = std::ceil(top);
    handOver(count, legend);
}

void AnalysisView::updateTimeDomainGraph()
{
    jassert(recordCapacity >= MEZDelegate::kMaxTimeDomainCurves);
    const TimeDomainSettings& td = controller->project.timedomain;
    const float start = td.large_ir_offset ? td.ir_lio_start_ms : td.ir_start_ms;
    const float stop = td.large_ir_offset ? td.ir_lio_stop_ms : td.ir_stop_ms;
    // The getter may fill kMaxTimeDomainCurves entries, so a smaller view must return before the
    // call; the jassert alone does nothing in a release build. The plot is emptied first in either
    // case.
    if (emptiedWithoutMeasurement() || recordCapacity < MEZDelegate::kMaxTimeDomainCurves)
        return;
    int count = 0, points = 0;
    float levelDb = 0.0f;
    controller->getTimeDomainCurves(curveValues.get(), count, points, curveNames.get(), 0, levelDb);
    showTimeCurves(count, points, start, stop, levelDb, td.legend);
}

int AnalysisView::fillTimeRecords(int count, int p, float start, float stop)
{
    count = std::min(count, recordCapacity);
    p = std::min(p, kMaxTimePoints);
    if (count <= 0 || p <= 0)
        return 0;
    // The window is stored for updateTimeTicks, so callers must fill the records before they
    // update the ticks.
    startMs = start;
    stopMs = stop;
    float* x = timeAxis.get();
    // Both ends are included: 5 points over 0 to 100 ms lie at 0, 25, 50, 75 and 100. A single
    // point sits at the start, which avoids dividing by zero.
    for (int i = 0; i < p; ++i)
        x[i] = p > 1 ? start + (float)i / (float)(p - 1) * (stop - start) : start;
    for (int i = 0; i < count; ++i) {
        GraphDisplay::Curve& r = records[(size_t)i];
        r.kind = MEZDelegate::CurveMeasured;
        // One time axis serves all records, so the next fill changes the x values of those already
        // handed over.
        r.x = x;
        r.y = curveValues[(size_t)i];
        r.numPoints = p;
        r.colour = curvePalette::colour(i);
        r.lineWidth = ordinaryWidth;
        r.name = externalText(curveNames[(size_t)i]);
    }
    return count;
}

void AnalysisView::showTimeCurves(int count, int p, float start, float stop, float levelDb, int legend)
{
    count = fillTimeRecords(count, p, start, stop);
    // With nothing to show, the limits and the plot keep their last state.
    if (count == 0)
        return;
    // Converts dB to linear amplitude: 0 dB gives limits of 1 and -1, -20 dB gives 0.1 and -0.1.
    top = std::pow(10.0f, levelDb / 20.0f);
    bottom = -top;
    updateTicks();
    graph->xMin = start;
    graph->xMax = stop;
    graph->yMin = bottom;
    graph->yMax = top;
    handOver(count, legend);
}

// Takes a count already limited to the record capacity. The plot receives addresses, not copies,
// so the records and the buffers behind them must stay valid until the next hand-over.
void AnalysisView::handOver(int count, int legend)
{
    numCurves = count;
    graph->gridColour = gridColour;
    // Old pointers go first, or curves would pile up with each update.
    graph->curves.clearQuick();
    for (int i = 0; i < count; ++i)
        graph->curves.add(&records[(size_t)i]);
    graph->legendFlags = legend;
    graph->repaint();
}
