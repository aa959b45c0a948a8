/*
 * Connects the decay view's controls with the controller's project. update() loads the stored
 * settings into the controls and redraws. A user's change is written into the project, passed to
 * the controller and followed by updateGraph(), which fetches the curves again; that order
 * matters, because the controller must have the new settings before it is asked for curves. The
 * loudspeaker choice is kept in the display settings, the other choices in the waterfall settings.
 */
#include "roomwright/measurement/WaterfallComponent.h"

#include "roomwright/controller/ControllerGlobals.h"

#include <algorithm>

namespace
{
// Layout.
constexpr int viewWidth = 600, viewHeight = 500;
// Rows start at 4, 32 and 60, each 24 high with 4 between them. The Normalize toggle is only 20
// high, so it starts at 62 to share the third row's centre at 72.
const juce::Rectangle<int> micLabelBounds { 8, 32, 96, 24 };
const juce::Rectangle<int> micBoxBounds { 108, 32, 316, 24 };
const juce::Rectangle<int> eqToggleBounds { 540, 4, 80, 24 };
const juce::Rectangle<int> showLabelBounds { 456, 4, 80, 24 };
const juce::Rectangle<int> speakerLabelBounds { 8, 4, 96, 24 };
const juce::Rectangle<int> speakerBoxBounds { 108, 4, 316, 24 };
const juce::Rectangle<int> directLabelBounds { 8, 60, 96, 24 };
const juce::Rectangle<int> directRangeBounds { 108, 60, 272, 24 };
const juce::Rectangle<int> normalizeBounds { 386, 62, 90, 20 };
const juce::Rectangle<int> rangeLabelBounds { 456, 32, 80, 24 };
const juce::Rectangle<int> rangeBoxBounds { 540, 32, 120, 24 };


// The "range" items, id = waterfall:range_idx + 1: the last slice's start.
const char* const ranges[] = { "100 ms", "200 ms", "300 ms", "400 ms", "600 ms", "1000 ms" };
} // namespace

// The base class is given kRecords as its record count, and updateGraph() has the controller fill
// the base's curve arrays, so the count must cover the most curves the controller can return.
static_assert(WaterfallComponent::kRecords >= MEZDelegate::kMaxWaterfallCurves);

WaterfallComponent::WaterfallComponent(MEZDelegate* controller_)
    : AnalysisView(controller_, MEZDelegate::EqPlotDecay, kRecords, Axis::frequency)
{
    styleLabel(micLabel);
    micLabel.setBounds(micLabelBounds);
    addAndMakeVisible(micLabel);

    styleComboBox(micBox);
    micBox.setTooltip("Microphone Position to show");
    micBox.setBounds(micBoxBounds);
    micBox.addListener(this);
    addAndMakeVisible(micBox);

    eqToggle.setName("show eq toggle button");
    eqToggle.setBounds(eqToggleBounds);
    eqToggle.addListener(this);
    addAndMakeVisible(eqToggle);

    styleLabel(showLabel);
    showLabel.setBounds(showLabelBounds);
    addAndMakeVisible(showLabel);

    styleLabel(speakerLabel);
    speakerLabel.setBounds(speakerLabelBounds);
    addAndMakeVisible(speakerLabel);

    styleComboBox(speakerBox);
    speakerBox.setTooltip("Loudspeaker Position to show");
    speakerBox.setBounds(speakerBoxBounds);
    speakerBox.addListener(this);
    addAndMakeVisible(speakerBox);

    styleLabel(directLabel);
    directLabel.setBounds(directLabelBounds);
    addAndMakeVisible(directLabel);

    setUpDirectSoundRange(directRange);
    directRange.addListener(this);
    directRange.setBounds(directRangeBounds);
    addAndMakeVisible(directRange);

    normalizeToggle.setName("normalize toggle button");
    normalizeToggle.setBounds(normalizeBounds);
    normalizeToggle.addListener(this);
    addAndMakeVisible(normalizeToggle);

    styleLabel(rangeLabel);
    rangeLabel.setBounds(rangeLabelBounds);
    addAndMakeVisible(rangeLabel);

    styleComboBox(rangeBox);
    // The item's place in ranges[] is what the project stores: "600 ms" is entry 4 and has id 5.
    // Reordering the texts would change the meaning of a stored range_idx.
    for (int r = 0; r < (int)std::size(ranges); ++r)
        rangeBox.addItem(ranges[r], r + 1);
    rangeBox.setBounds(rangeBoxBounds);
    rangeBox.addListener(this);
    addAndMakeVisible(rangeBox);

    addPlot(viewWidth, viewHeight);
}

WaterfallComponent::~WaterfallComponent() = default;

void WaterfallComponent::update()
{
    const ProjectState& p = controller->project;
    const WaterfallSettings& wf = p.waterfall;
    const MeasurementSettings& ms = p.measurement;

    showDirectSoundRange(directRange, wf.ds_start_ms, wf.ds_stop_ms);

    // The boxes and toggles are set without notification, so that loading the settings does not
    // run the listener methods, which would store them again and redraw after each control.
    rangeBox.setSelectedId(wf.range_idx + 1, juce::dontSendNotification);
    eqToggle.setToggleState(wf.eq != 0, juce::dontSendNotification);
    normalizeToggle.setToggleState(wf.normalize != 0, juce::dontSendNotification);

    speakerBox.clear(juce::dontSendNotification);
    forEachSelected(p.display.spk_include, ms.nchan_spk, ms.names_spk,
                    [this](int c, const juce::String& name) { speakerBox.addItem(name, c + 1); });
    speakerBox.setSelectedId(p.display.spk_select + 1, juce::dontSendNotification);

    micBox.clear(juce::dontSendNotification);
    forEachSelected(p.display.mic_include, ms.nchan_mic, ms.names_mic,
                    [this](int i, const juce::String& name) { micBox.addItem(name, i + 1); });
    // The mean takes the index after the last microphone: with 9 microphones their ids are at most
    // 9, "Mean" has id 10 and wf.mic is then 9. It is added whichever microphones are selected.
    micBox.addItem("Mean", ms.nchan_mic + 1);
    micBox.setSelectedId(wf.mic + 1, juce::dontSendNotification);

    updateGraph();
}

// Without a measurement it returns before the controller is asked for curves. Otherwise the
// controller fills the base class's value and name arrays, and sets the axis, points and kinds
// pointers, which this method only passes on and does not free.
void WaterfallComponent::updateGraph()
{
    if (emptiedWithoutMeasurement())
        return;
    const float* axis = nullptr;
    const int* points = nullptr;
    const int* kinds = nullptr;
    int count = 0;
    float rangeDb = 0.0f, maxDb = 0.0f;
    // The two level arguments change places between the calls: the getter gives the range before
    // the maximum, while showFrequencyCurves() takes the maximum first. Both are floats, so the
    // compiler would not notice a mix-up.
    controller->getWaterfallCurves(axis, curveValues.get(), count, points, kinds, curveNames.get(), rangeDb, maxDb);
    showFrequencyCurves(count, axis, points, kinds, maxDb, rangeDb, controller->project.waterfall.legend);
}

// Stores both ends of the window together, whichever thumb was moved. Both slider handlers end
// here, so a drag and a typed value take effect in the same way.
void WaterfallComponent::applyWindow()
{
    WaterfallSettings& wf = controller->project.waterfall;
    wf.ds_start_ms = (float)directRange.slider.getMinValue();
    wf.ds_stop_ms = (float)directRange.slider.getMaxValue();
    controller->setWaterfallView(wf);
    updateGraph();
}

void WaterfallComponent::sliderDragEnded(juce::Slider* slider)
{
    if (directRange.isInnerSlider(slider))
        applyWindow();
}

void WaterfallComponent::sliderValueChanged(juce::Slider* slider)
{
    // A drag applies when it ends; a typed value or a key at once. A drag's
    // last move is announced after its end, with the window already applied.
    const WaterfallSettings& wf = controller->project.waterfall;
    // A negative thumb index means that no thumb is held. The comparison with the stored window
    // then keeps an announcement that brings nothing new from fetching the curves a second time.
    if (directRange.isInnerSlider(slider) && directRange.getThumbBeingDragged() < 0
        && !showsWindow(directRange, wf.ds_start_ms, wf.ds_stop_ms))
        applyWindow();
}

void WaterfallComponent::buttonClicked(juce::Button* button)
{
    // A reference into the project, so the toggle's state is stored before the controller is
    // called. A button that is neither toggle returns early and causes no redraw.
    WaterfallSettings& wf = controller->project.waterfall;
    if (button == &eqToggle)
        wf.eq = eqToggle.getToggleState() ? 1 : 0;
    else if (button == &normalizeToggle)
        wf.normalize = normalizeToggle.getToggleState() ? 1 : 0;
    else
        return;
    controller->setWaterfallView(wf);
    updateGraph();
}

void WaterfallComponent::comboBoxChanged(juce::ComboBox* box)
{
    ProjectState& p = controller->project;
    if (box == &micBox) {
        p.waterfall.mic = micBox.getSelectedId() - 1;
        controller->setWaterfallView(p.waterfall);
    } else if (box == &speakerBox) {
        // The loudspeaker is part of the display settings, so it goes through setDisplayState()
        // and leaves the waterfall settings as they are.
        p.display.spk_select = speakerBox.getSelectedId() - 1;
        controller->setDisplayState(p.display);
    } else if (box == &rangeBox) {
        p.waterfall.range_idx = rangeBox.getSelectedId() - 1;
        controller->setWaterfallView(p.waterfall);
    } else {
        return;
    }
    updateGraph();
}
