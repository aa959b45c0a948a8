/*
 * Builds the controls and plot of the clarity view and keeps them in step with the controller's
 * project. update() refills the controls from the project and ends in updateGraph(), which fetches
 * the curves, turns them into amplitudes in linear mode, sets the axes and hands the records to
 * the plot. The handlers go the other way: they change project.clarity or project.mixer in place,
 * then pass it to the controller through setClarityView or applyMixerState. Item ids are the
 * zero-based index plus one, because JUCE reserves id 0 for no selection.
 */
#include "roomwright/measurement/ClarityComponent.h"

#include <algorithm>
#include <cmath>

namespace
{
// Layout.
constexpr int viewWidth = 600, viewHeight = 500;
const juce::Rectangle<int> speakerLabelBounds { 8, 4, 96, 24 };
const juce::Rectangle<int> speakerListBounds { 108, 4, 316, 24 };
const juce::Rectangle<int> micLabelBounds { 8, 36, 96, 24 };
const juce::Rectangle<int> micBoxBounds { 108, 36, 316, 24 };
const juce::Rectangle<int> bandLabelBounds { 8, 68, 96, 24 };
const juce::Rectangle<int> bandBoxBounds { 108, 68, 180, 24 };
const juce::Rectangle<int> earlyLabelBounds { 428, 2, 84, 24 };
const juce::Rectangle<int> earlySliderBounds { 512, 2, 140, 24 };
const juce::Rectangle<int> gainLabelBounds { 428, 24, 84, 24 };
const juce::Rectangle<int> gainSliderBounds { 512, 26, 140, 20 };
const juce::Rectangle<int> timeLabelBounds { 428, 44, 84, 24 };
const juce::Rectangle<int> timeSliderBounds { 512, 48, 140, 20 };
const juce::Rectangle<int> optimizeBounds { 468, 70, 64, 20 };
const juce::Rectangle<int> sortBounds { 538, 69, 52, 20 };
const juce::Rectangle<int> linearBounds { 592, 69, 64, 20 };

// The steps in which the device takes the three band parameters.
constexpr double earlyMinMs = 10.0, earlyMaxMs = 100.0, earlyStepMs = 5.0;
constexpr double gainMinDb = -20.0, gainMaxDb = 0.0, gainStepDb = 0.1;
constexpr double timeMinMs = 100.0, timeMaxMs = 2000.0, timeStepMs = 50.0;

// The band combo's texts: band name and the band's modelled level.
const char* const bandNames[kClarityBands] = { "Bass", "Low ", "Mid ", "High" };
const char* const bandFormat = "%s (st att %.1f dB)";

// The curve the clarity processing leaves, drawn broad in half-transparent
// yellow over the others.
constexpr int clarityCurve = 3;
const juce::Colour clarityColour { 0x80ffff00 };
constexpr float clarityWidth = 8.0f;

// Linear mode: the axis reaches at least from lowestLinear to 1, and a
// negative part above foldThreshold is drawn below zero.
constexpr float linearTop = 1.0f;
constexpr float lowestLinear = -0.4f;
// An amplitude of 0.001 equals -60 dB; values at or below it are not folded.
constexpr float foldThreshold = 0.001f;

// Before the first curves: the dB axis 0 .. -60 dB.
constexpr float initialTop = 0.0f, initialBottom = -60.0f;
} // namespace

// updateGraph() caps the curve count at kClarityCurves and fills records for up to that many, so
// the view must own at least as many records.
static_assert(ClarityComponent::kRecords >= MEZDelegate::kClarityCurves);

// Controls get their place, range and listener here but no project values; those arrive with
// update(). Only the time window is already read from the project.
ClarityComponent::ClarityComponent(MEZDelegate* controller_)
    : AnalysisView(controller_, kNoEqEditing, kRecords, Axis::decay)
{
    top = initialTop;
    bottom = initialBottom;

    addLabel(speakerLabel, speakerLabelBounds);
    speakerList.allowEmptySelection = false;
    speakerList.setExplicitFocusOrder(1);
    speakerList.setBounds(speakerListBounds);
    speakerList.addListener(this);
    addAndMakeVisible(speakerList);

    addLabel(micLabel, micLabelBounds);
    styleComboBox(micBox);
    micBox.setTooltip("The Microphone Position to show");
    micBox.setBounds(micBoxBounds);
    micBox.addListener(this);
    addAndMakeVisible(micBox);

    addLabel(bandLabel, bandLabelBounds);
    styleComboBox(bandBox);
    // Placeholder texts with nothing selected; update() replaces them with the band names and
    // levels.
    for (int b = 0; b < kClarityBands; ++b)
        bandBox.addItem("Band " + juce::String(b + 1), b + 1);
    bandBox.setTooltip("Clarity parameter band");
    bandBox.setBounds(bandBoxBounds);
    bandBox.addListener(this);
    addAndMakeVisible(bandBox);

    addLabel(earlyLabel, earlyLabelBounds);
    addSlider(earlySlider, earlySliderBounds, earlyMinMs, earlyMaxMs, earlyStepMs, " ms");
    addLabel(gainLabel, gainLabelBounds);
    addSlider(gainSlider, gainSliderBounds, gainMinDb, gainMaxDb, gainStepDb, " dB");
    addLabel(timeLabel, timeLabelBounds);
    addSlider(timeSlider, timeSliderBounds, timeMinMs, timeMaxMs, timeStepMs, " ms");

    optimizeButton.setButtonText("Optimize");
    optimizeButton.setBounds(optimizeBounds);
    optimizeButton.addListener(this);
    addAndMakeVisible(optimizeButton);

    sortToggle.setName("sorting on toggle button");
    sortToggle.setBounds(sortBounds);
    sortToggle.addListener(this);
    addAndMakeVisible(sortToggle);

    linearToggle.setName("toggle button");
    linearToggle.setBounds(linearBounds);
    linearToggle.addListener(this);
    addAndMakeVisible(linearToggle);

    GraphDisplay& plot = *getGraph();
    plot.setXLabel("time [ms]");
    plot.setYLabel("[dB]");
    setTimeWindow(0.0f, controller->project.clarity.ir_stop_ms);

    addPlot(viewWidth, viewHeight);
}

ClarityComponent::~ClarityComponent() = default;

void ClarityComponent::addLabel(juce::Label& label, juce::Rectangle<int> bounds)
{
    styleLabel(label);
    label.setColour(juce::TextEditor::textColourId, juce::Colours::black);
    label.setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    label.setBounds(bounds);
    addAndMakeVisible(label);
}

// The range has to be in force before a value arrives, since JUCE limits and snaps what setValue
// gets. With 10 to 100 in steps of 5, a stored 13 is shown as 15.
void ClarityComponent::addSlider(juce::Slider& slider, juce::Rectangle<int> bounds, double min, double max,
                                 double step, const char* suffix)
{
    styleSlider(slider);
    slider.setRange(min, max, step);
    slider.setTextValueSuffix(suffix);
    slider.setBounds(bounds);
    slider.addListener(this);
    addAndMakeVisible(slider);
}

// Refills the combo boxes, sliders and toggles without notification. A notification would reach
// this class's own handlers, which would send settings to the controller while they are merely
// being shown.
void ClarityComponent::update()
{
    const ProjectState& p = controller->project;
    const ClaritySettings& cl = p.clarity;
    const MeasurementSettings& ms = p.measurement;

    speakerList.clear();
    // The full mask lists loudspeakers regardless of the display selection; spk_include decides
    // the ticks alone. A value of 5 (binary 101) ticks items 1 and 3.
    forEachSelected(~uint64_t(0), ms.nchan_spk, ms.names_spk, [this, &cl](int i, const juce::String& name) {
        speakerList.addItem(name, i + 1);
        speakerList.setItemTicked(i + 1, ((cl.spk_include >> i) & 1u) != 0);
    });

    micBox.clear(juce::dontSendNotification);
    forEachSelected(p.display.mic_include, ms.nchan_mic, ms.names_mic,
                    [this](int i, const juce::String& name) { micBox.addItem(name, i + 1); });
    // The mean sits one past the last position: with 4 microphones its id is 5, which matches a
    // cl.mic of 4.
    micBox.addItem("Mean", ms.nchan_mic + 1);
    micBox.setSelectedId(cl.mic + 1, juce::dontSendNotification);

    bandBox.clear(juce::dontSendNotification);
    for (int b = 0; b < kClarityBands; ++b)
        bandBox.addItem(juce::String::formatted(bandFormat, bandNames[b], (double)controller->clarityBandLevels[b]),
                        b + 1);
    bandBox.setSelectedId(cl.band + 1, juce::dontSendNotification);

    // Keeps the index inside the mixer's band arrays: with four bands, a stored 7 reads entry 3.
    // sliderDragEnded() clamps the same way, so a slider writes back to the entry it shows.
    const int b = std::clamp((int)cl.band, 0, kClarityBands - 1);
    earlySlider.setValue(p.mixer.er_ms[b], juce::dontSendNotification);
    gainSlider.setValue(p.mixer.r_gain_dB[b], juce::dontSendNotification);
    timeSlider.setValue(p.mixer.r_rt60_ms[b], juce::dontSendNotification);

    sortToggle.setToggleState(cl.sort != 0, juce::dontSendNotification);
    linearToggle.setToggleState(cl.dB_lin != 0, juce::dontSendNotification);

    // A locked mixer takes no edits; what is shown may still change.
    const bool editable = !controller->mixerLocked;
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &earlySlider, &gainSlider, &timeSlider, &earlyLabel, &gainLabel, &timeLabel, &optimizeButton })
        c->setEnabled(editable);

    getGraph()->setYLabel(cl.dB_lin != 0 ? "Amplitude" : "[dB]");
    setTimeWindow(0.0f, cl.ir_stop_ms);
    updateGraph();
}

// The steps depend on each other: fetch, convert, fill the records, fold, set the limits, hand
// over. When no curves or points come back, it returns before changing any limits here.
void ClarityComponent::updateGraph()
{
    if (emptiedWithoutMeasurement())
        return;
    int count = 0, points = 0;
    controller->getClarityCurves(curveValues.get(), count, points, curveNames.get());
    // The loops and the fold below index by these two numbers, so both are capped before their
    // first use.
    count = std::min(count, (int)MEZDelegate::kClarityCurves);
    points = std::min(points, (int)MEZDelegate::kMaxClarityBlocks);
    if (count <= 0 || points <= 0)
        return;

    const ClaritySettings& cl = controller->project.clarity;
    const bool linear = cl.dB_lin != 0;
    // The controller hands out freshly computed curves only, so this runs
    // once per computation; its buffers are ours to rewrite until the next.
    if (linear)
        for (int j = 0; j < count; ++j) {
            // Decibels become amplitudes in place: 0 dB gives 1, -20 dB gives 0.1. A second pass
            // over the same buffer would treat amplitudes as decibels.
            float* y = const_cast<float*>(curveValues[(size_t)j]);
            for (int i = 0; i < points; ++i)
                y[i] = std::pow(10.0f, y[i] / 20.0f);
        }

    // The returned count replaces the requested one and governs everything after it.
    count = fillTimeRecords(count, points, 0.0f, cl.ir_stop_ms);
    if (count == 0)
        return;
    // Index 3 exists only when there are at least four curves.
    if (count > clarityCurve) {
        record(clarityCurve).colour = clarityColour;
        record(clarityCurve).lineWidth = clarityWidth;
    }

    // In dB mode the axis runs from 0 to ir_y_range_dB and all counted records are drawn; linear
    // mode replaces all three values.
    float maximum = 0.0f, minimum = cl.ir_y_range_dB;
    int drawn = count;
    if (linear) {
        maximum = linearTop;
        minimum = 0.0f;
        drawn = foldNegativePart(count, points, minimum);
        // A folded minimum of -0.25 is extended to -0.4, while -0.6 stays, so the axis can grow
        // downwards but never ends above -0.4.
        minimum = std::min(minimum, lowestLinear);
    }
    // updateTicks() takes no arguments, so the new limits are stored in the members before it is
    // called.
    top = maximum;
    bottom = minimum;
    updateTicks();

    GraphDisplay& plot = *getGraph();
    plot.xMin = 0.0;
    plot.xMax = cl.ir_stop_ms;
    plot.yMin = minimum;
    plot.yMax = maximum;
    handOver(drawn, cl.legend);
}

// Expects amplitudes, not decibels. Where the last curve exceeds the threshold, its negated value
// overwrites the point in the curve before it; elsewhere that point keeps its value. A 0.25 thus
// becomes -0.25 and pulls a minimum of 0 down to -0.25. With 4 curves the result is 3, as the last
// one is now part of its neighbour; with fewer than two there is nothing to fold into.
int ClarityComponent::foldNegativePart(int count, int points, float& minimum)
{
    if (count < 2)
        return count;
    const float* negative = curveValues[(size_t)count - 1];
    float* signedCurve = const_cast<float*>(curveValues[(size_t)count - 2]);
    for (int i = 0; i < points; ++i)
        if (negative[i] > foldThreshold) {
            signedCurve[i] = -negative[i];
            minimum = std::min(minimum, signedCurve[i]);
        }
    return count - 1;
}

void ClarityComponent::multiselectComboBoxChanged(MultiselectComboBox* box)
{
    if (box != &speakerList)
        return;
    ClaritySettings& cl = controller->project.clarity;
    // The cap bounds the shift below. The 64-bit one matters too: a plain int could not reach the
    // upper bits of the mask.
    const int speakers = std::min((int)controller->project.measurement.nchan_spk, kMaxSpeakers);
    uint64_t mask = 0;
    for (int i = 0; i < speakers; ++i)
        if (speakerList.isItemTicked(i + 1))
            mask |= uint64_t(1) << i;
    // The mask is rebuilt from the ticks rather than patched, so bits without a ticked item are
    // cleared. Items 1 and 3 give 5.
    cl.spk_include = mask;
    controller->setClarityView(cl, false);
}

void ClarityComponent::comboBoxChanged(juce::ComboBox* box)
{
    ClaritySettings& cl = controller->project.clarity;
    // An id of 0 means nothing is selected; skipping it keeps -1 out of the stored index.
    if (box == &micBox && micBox.getSelectedId() > 0) {
        cl.mic = micBox.getSelectedId() - 1;
        controller->setClarityView(cl, false);
    } else if (box == &bandBox && bandBox.getSelectedId() > 0) {
        cl.band = bandBox.getSelectedId() - 1;
        // The sliders show the new band before its curves are recomputed.
        update();
        controller->setClarityView(cl, false);
    }
}

// sliderValueChanged() is empty, so a drag reaches the mixer state once, at its end, and not at
// each intermediate value.
void ClarityComponent::sliderDragEnded(juce::Slider* slider)
{
    MixerState& mixer = controller->project.mixer;
    // The sliders have no band of their own; the band in the clarity settings decides which array
    // entry is written.
    const int b = std::clamp((int)controller->project.clarity.band, 0, kClarityBands - 1);
    if (slider == &earlySlider)
        mixer.er_ms[b] = (float)earlySlider.getValue();
    else if (slider == &gainSlider)
        mixer.r_gain_dB[b] = (float)gainSlider.getValue();
    else if (slider == &timeSlider)
        mixer.r_rt60_ms[b] = (float)timeSlider.getValue();
    else
        return;
    controller->applyMixerState(mixer, true);
}

// JUCE flips a toggle before calling this, so the state read here is already the new one.
void ClarityComponent::buttonClicked(juce::Button* button)
{
    ClaritySettings& cl = controller->project.clarity;
    if (button == &optimizeButton) {
        // The only call that passes true; the settings themselves go along unchanged.
        controller->setClarityView(cl, true);
    } else if (button == &sortToggle) {
        cl.sort = sortToggle.getToggleState() ? 1 : 0;
        controller->setClarityView(cl, false);
    } else if (button == &linearToggle) {
        cl.dB_lin = linearToggle.getToggleState() ? 1 : 0;
        controller->setClarityView(cl, false);
    }
}
