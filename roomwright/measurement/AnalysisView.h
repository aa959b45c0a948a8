// What every analysis view shares: a row of controls above one plot, the
// hand-over of the controller's curves to the plot (styled by kind, the
// ordinary ones through the palette), and the axis ticks of the frequency
// views and of the time-domain view.
//
// The records point into the controller's curve buffers (the time axis into
// the view's own); they never copy sample data. Every buffer is a fixed
// member sized by the most its getter returns, so an update allocates only
// the curve names and the plot's list of pointers.
#pragma once

#include "roomwright/controller/MEZDelegate.h"
#include "ui/DoubleSlider.h"
#include "ui/GraphDisplay.h"
#include "ui/LogTransformation.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

class AnalysisView : public juce::Component
{
public:
    enum class Axis
    {
        frequency, // logarithmic, kHz, level in dB
        time,      // linear, ms, linear amplitude
        decay      // linear, ms, level in dB or linear amplitude (the Clarity view)
    };

    static constexpr int kFrequencyTicks = 28;
    static constexpr int kMaxTicks = 100;       // per axis
    static constexpr int kMaxTimePoints = MEZDelegate::kMaxTimeCurvePoints;
    // The plot's equaliser mode that edits no equaliser.
    static constexpr int kNoEqEditing = 3;
    static const double frequencyTicksKHz[kFrequencyTicks];

    // Colour and stroke width of a curve of this kind; an ordinary curve
    // takes palette entry `palette` mod 16 and advances it, the others leave
    // it alone.
    struct Style
    {
        juce::Colour colour;
        float width;
    };
    static Style curveStyle(int kind, int& palette);

    // Level ticks of a frequency view, k * step for k from trunc(bottom /
    // step) to trunc(top / step); the step is the first of 20, 10, 5, 2, 1 dB
    // that gives more than seven steps, widened (x2, x5, x10, ...) until at
    // most kMaxTicks ticks remain. Returns the count (0 for a limit that is
    // not finite); ticks holds kMaxTicks values.
    static int levelTicks(double top, double bottom, double* ticks, double& step);
    // Which of the 28 frequency ticks get a label at a view width; false
    // when every tick is labelled (the mask is then left untouched).
    static bool frequencyLabelMask(int width, bool* mask);
    // Ticks of the Clarity view's level axis: as levelTicks, with 0.2 as
    // the finest step so that a linear axis of about 1.4 gets ticks too.
    static int decayTicks(double top, double bottom, double* ticks, double& step);
    // Amplitude ticks of the time-domain view (at most kMaxTicks).
    static int amplitudeTicks(double top, double bottom, double* ticks, double& step);
    // Time tick step (ms) that keeps ticks 30 pixels apart; 0 when no step fits.
    static double timeStep(double startMs, double stopMs, int width);

    AnalysisView(MEZDelegate* controller, int eqMode, int recordCapacity, Axis axis);
    ~AnalysisView() override;

    // Refills the controls from the working project, without notifications,
    // then calls updateGraph.
    virtual void update() = 0;
    // Fetches the curves from the controller and hands them to the plot.
    virtual void updateGraph() = 0;
    // The axis ticks for the current level limits and view width.
    void updateTicks();
    GraphDisplay* getGraph() { return graph.get(); }

    void paint(juce::Graphics& g) override;
    // Places the plot below the controls; views that place controls here
    // do so first.
    void resized() override;

    int getNumCurves() const { return numCurves; }
    const GraphDisplay::Curve& getCurve(int i) const { return records[(size_t)i]; }
    float getTop() const { return top; }
    float getBottom() const { return bottom; }

protected:
    // Adds the plot above the controls built so far and sizes the view; the
    // views call it last in their constructors.
    void addPlot(int width, int height);
    // Hands a frequency getter's result to the plot: count curves over the
    // common axis (kHz), levels from top down over span dB. Nothing happens
    // for count 0.
    void showFrequencyCurves(int count, const float* axis, const int* points, const int* kinds, float levelTop,
                             float levelSpan, int legend);
    // The time-domain view's hand-over: the curves of the controller's
    // time-domain getter over the window of the working settings (the long
    // window while its offset mode is on). Needs kMaxTimeDomainCurves records.
    void updateTimeDomainGraph();
    // Fills records 0 .. count - 1 with the time curves in curveValues and
    // curveNames: kind 0, p points over startMs .. stopMs, palette colours,
    // width 2. Returns the number of records filled (0 when there is
    // nothing to show).
    int fillTimeRecords(int count, int p, float startMs, float stopMs);
    GraphDisplay::Curve& record(int i) { return records[(size_t)i]; }
    // The time window the time ticks are spaced for, before any curves came.
    void setTimeWindow(float start, float stop)
    {
        startMs = start;
        stopMs = stop;
    }
    // Hands records 0 .. count - 1 to the plot with the grid and the legend
    // flags, and repaints it.
    void handOver(int count, int legend);
    // A measurement exists to draw.
    static bool hasMeasurement();
    // Without a measurement the plot is emptied, so that no curve of an
    // earlier project stays on it, and true is returned.
    bool emptiedWithoutMeasurement();
    // The direct-sound window of the Decay and Distortion views: -20 ms up
    // to the longest response window (at most 200 ms), in 0.1 ms steps, the
    // thumbs a millisecond apart, short times taking more of the length.
    void setUpDirectSoundRange(DoubleSlider& range);
    // Follows a changed longest window and shows the window start .. stop.
    void showDirectSoundRange(DoubleSlider& range, float startMs, float stopMs);
    // The thumbs stand at start .. stop.
    static bool showsWindow(const DoubleSlider& range, float startMs, float stopMs);
    // The label texts of the views' label controls.
    static void styleLabel(juce::Label& label);
    static void styleComboBox(juce::ComboBox& box);
    // A horizontal slider with its editable value box on the right.
    static void styleSlider(juce::Slider& slider);
    // Calls add(index, name) for every one of the first `count` entries
    // whose bit is set in `mask` and whose name is not empty (a nameless
    // loudspeaker or position has no item).
    template <size_t N, typename Add>
    static void forEachSelected(uint64_t mask, int count, const char (&names)[N][kNameSize], Add add)
    {
        for (int i = 0; i < std::min(count, (int)N); ++i) {
            if (((mask >> i) & 1u) == 0)
                continue;
            const juce::String name = slotName(names[i]);
            if (name.isNotEmpty())
                add(i, name);
        }
    }
    // The text of a name slot, also when it lacks its terminating zero.
    static juce::String slotName(const char* slot);

    MEZDelegate* const controller; // not owned
    const Axis axis;
    const int recordCapacity;
    // The getters' out arrays, recordCapacity entries each.
    std::unique_ptr<const float*[]> curveValues;
    std::unique_ptr<const char*[]> curveNames;
    float top = 0.0f;     // level axis, dB (time views: linear amplitude)
    float bottom = -30.0f;
    bool splLabel = true; // the level axis may read "SPL [dB]"

private:
    void setUpFrequencyPlot();
    // Curves of p points each over startMs .. stopMs, amplitudes up to
    // 10^(levelDb / 20).
    void showTimeCurves(int count, int p, float startMs, float stopMs, float levelDb, int legend);
    void updateFrequencyTicks();
    void updateTimeTicks();

    LogTransformation logAxis;
    std::unique_ptr<GraphDisplay> graph;
    std::unique_ptr<GraphDisplay::Curve[]> records;
    int numCurves = 0;
    double xTickValues[kMaxTicks] {};
    double yTickValues[kMaxTicks] {};
    bool xLabelled[kMaxTicks] {};
    std::unique_ptr<float[]> timeAxis; // kMaxTimePoints, time views only
    float startMs = 0.0f, stopMs = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AnalysisView)
};
