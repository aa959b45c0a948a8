/*
 * Shows the frequency responses of one loudspeaker at several microphone positions, with an
 * optional mean and equaliser. update() refills the controls from the project and then calls
 * updateGraph(), which fetches the curves and passes them on for drawing. The handlers store the
 * user's choice in the project, tell the controller, and only then redraw, so the fetch follows
 * the new settings. The chosen loudspeaker lives in the shared display state, the other choices in
 * the detail settings.
 */
#include "roomwright/measurement/DetailComponent.h"

#include "roomwright/controller/ControllerGlobals.h"

#include <algorithm>

namespace
{
// Layout.
constexpr int viewWidth = 600, viewHeight = 500;
const juce::Rectangle<int> micLabelBounds { 8, 32, 96, 24 };
const juce::Rectangle<int> speakerLabelBounds { 8, 4, 96, 24 };
const juce::Rectangle<int> speakerBoxBounds { 108, 4, 316, 24 };
const juce::Rectangle<int> micListBounds { 108, 32, 316, 24 };
const juce::Rectangle<int> eqToggleBounds { 540, 4, 80, 24 };
const juce::Rectangle<int> showLabelBounds { 456, 4, 80, 24 };
} // namespace

DetailComponent::DetailComponent(MEZDelegate* controller_)
    : AnalysisView(controller_, MEZDelegate::EqPlotDetail, MEZDelegate::kMaxDetailCurves, Axis::frequency)
{
    styleLabel(micLabel);
    micLabel.setBounds(micLabelBounds);
    addAndMakeVisible(micLabel);

    styleLabel(speakerLabel);
    speakerLabel.setBounds(speakerLabelBounds);
    addAndMakeVisible(speakerLabel);

    styleComboBox(speakerBox);
    speakerBox.setBounds(speakerBoxBounds);
    speakerBox.addListener(this);
    addAndMakeVisible(speakerBox);

    // At least one position stays shown.
    micList.allowEmptySelection = false;
    micList.setBounds(micListBounds);
    micList.addListener(this);
    addAndMakeVisible(micList);

    eqToggle.setName("show eq toggle button");
    eqToggle.setBounds(eqToggleBounds);
    eqToggle.addListener(this);
    addAndMakeVisible(eqToggle);

    styleLabel(showLabel);
    showLabel.setBounds(showLabelBounds);
    addAndMakeVisible(showLabel);

    addPlot(viewWidth, viewHeight);
}

DetailComponent::~DetailComponent() = default;

void DetailComponent::update()
{
    const ProjectState& p = controller->project;
    const DetailSettings& dt = p.detail;
    const MeasurementSettings& ms = p.measurement;

    eqToggle.setToggleState(dt.eq_plot != 0, juce::dontSendNotification);

    speakerBox.clear(juce::dontSendNotification);
    // Only loudspeakers in the display selection get an item. Ids keep the original channel
    // number, so with channels 0 and 2 selected the items are 1 and 3, without renumbering.
    forEachSelected(p.display.spk_include, ms.nchan_spk, ms.names_spk,
                    [this](int c, const juce::String& name) { speakerBox.addItem(name, c + 1); });
    speakerBox.setSelectedId(p.display.spk_select + 1, juce::dontSendNotification);

    micList.clear();
    forEachSelected(p.display.mic_include, ms.nchan_mic, ms.names_mic, [this, &dt](int i, const juce::String& name) {
        micList.addItem(name, i + 1);
        micList.setItemTicked(i + 1, ((dt.mic_plot >> i) & 1u) != 0);
    });
    // Position ids end at nchan_mic, so the next id is free for the mean even when some positions
    // are left out.
    micList.addItem("Mean", ms.nchan_mic + 1);
    micList.setItemTicked(ms.nchan_mic + 1, dt.mic_mean_plot != 0);

    updateGraph();
}

// The controller fills the inherited value and name arrays and returns the axis, points and kinds
// as pointers; nothing is freed here.
void DetailComponent::updateGraph()
{
    if (emptiedWithoutMeasurement())
        return;
    const float* axis = nullptr;
    const int* points = nullptr;
    const int* kinds = nullptr;
    int count = 0;
    float rangeDb = 0.0f, maxDb = 0.0f;
    controller->getDetailCurves(axis, curveValues.get(), count, points, kinds, curveNames.get(), rangeDb, maxDb);
    showFrequencyCurves(count, axis, points, kinds, maxDb, rangeDb, controller->project.detail.legend);
}

// Rebuilds the position mask from the ticks and keeps the mean in a flag of its own.
void DetailComponent::multiselectComboBoxChanged(MultiselectComboBox* box)
{
    if (box != &micList)
        return;
    DetailSettings& dt = controller->project.detail;
    const int positions = controller->project.measurement.nchan_mic;
    // Positions without an item (no longer selected) lose their bit.
    uint64_t shown = 0;
    // The loop ends before the mean's id. With 4 positions and items 1, 3 and 5 ticked, the mask
    // becomes 5 (binary 101) and item 5 sets the mean flag.
    for (int id = 1; id <= std::min(positions, kMaxMicPositions); ++id)
        if (micList.isItemTicked(id))
            shown |= uint64_t(1) << (id - 1);
    dt.mic_plot = shown;
    dt.mic_mean_plot = micList.isItemTicked(positions + 1) ? 1 : 0;
    controller->setDetailView(dt);
    // Redrawing the graph is enough, as the list already shows the user's change.
    updateGraph();
}

void DetailComponent::comboBoxChanged(juce::ComboBox* box)
{
    if (box == &speakerBox) {
        DisplayState& d = controller->project.display;
        // Converts the item id back to the channel index: item 3 selects channel 2.
        d.spk_select = speakerBox.getSelectedId() - 1;
        controller->setDisplayState(d);
    }
    updateGraph();
}

void DetailComponent::buttonClicked(juce::Button* button)
{
    if (button != &eqToggle)
        return;
    DetailSettings& dt = controller->project.detail;
    // The toggle already holds its new state when JUCE reports the click.
    dt.eq_plot = eqToggle.getToggleState() ? 1 : 0;
    controller->setDetailView(dt);
    updateGraph();
}
