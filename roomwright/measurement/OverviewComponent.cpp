/*
 * Shows the frequency curves of a measurement with controls for microphone position, averaging,
 * summing and equalizer display. The controller's project holds the settings: update copies them
 * into the controls and then calls updateGraph, which fetches the curves and hands them to the
 * plot. The handlers go the other way, writing a choice into the project and passing it on with
 * setOverviewView. Combo box changes redraw at once, whereas toggles wait for the refresh that
 * follows the controller's broadcast.
 */
#include "roomwright/measurement/OverviewComponent.h"

#include "roomwright/controller/ControllerGlobals.h"

namespace
{
// Layout.
constexpr int viewWidth = 600, viewHeight = 500;
const juce::Rectangle<int> micLabelBounds { 8, 4, 96, 24 };
const juce::Rectangle<int> micBoxBounds { 108, 4, 316, 24 };
const juce::Rectangle<int> meanToggleBounds { 108, 31, 88, 20 };
const juce::Rectangle<int> meanTypeBoxBounds { 540, 4, 120, 24 };
const juce::Rectangle<int> meanTypeLabelBounds { 456, 4, 80, 24 };
const juce::Rectangle<int> sumToggleBounds { 108, 51, 256, 20 };
const juce::Rectangle<int> showLabelBounds { 8, 31, 96, 24 };
const juce::Rectangle<int> showEqLabelBounds { 432, 30, 104, 24 };
const juce::Rectangle<int> showEqBoxBounds { 540, 32, 120, 24 };

// The mean types, item id = overview:mean_type + 1.
const char* const meanTypes[] = { "Power", "Power Sum", "Amplitude", "Amplitude Sum", "Maximum", "Minimum" };
// Ids start at 1 because a JUCE combo box reserves 0 for "nothing selected". With "None" on 1,
// loudspeaker 0 gets id 2 and loudspeaker 3 gets id 5.
constexpr int noEqualizerId = 1;  // "None"; loudspeaker c has id c + 2
constexpr int firstSpeakerId = 2;
} // namespace

OverviewComponent::OverviewComponent(MEZDelegate* controller_)
    : AnalysisView(controller_, MEZDelegate::EqPlotOverview, MEZDelegate::kMaxOverviewCurves, Axis::frequency)
{
    styleLabel(micLabel);
    micLabel.setBounds(micLabelBounds);
    addAndMakeVisible(micLabel);

    styleComboBox(micBox);
    micBox.setTooltip("Microphone Position to show");
    micBox.setBounds(micBoxBounds);
    micBox.addListener(this);
    addAndMakeVisible(micBox);

    meanToggle.setName("speaker mean toggle button");
    meanToggle.setBounds(meanToggleBounds);
    meanToggle.addListener(this);
    addAndMakeVisible(meanToggle);

    styleComboBox(meanTypeBox);
    // The row order fixes what a stored mean_type means: "Power" is 0 with id 1, "Minimum" is 5
    // with id 6. Inserting or reordering names would relabel values already stored.
    for (int t = 0; t < (int)std::size(meanTypes); ++t)
        meanTypeBox.addItem(meanTypes[t], t + 1);
    meanTypeBox.addListener(this);
    addAndMakeVisible(meanTypeBox);

    styleLabel(meanTypeLabel);
    meanTypeLabel.setBounds(meanTypeLabelBounds);
    addAndMakeVisible(meanTypeLabel);

    sumToggle.setName("phantom center toggle button");
    sumToggle.setBounds(sumToggleBounds);
    sumToggle.addListener(this);
    addAndMakeVisible(sumToggle);

    styleLabel(showLabel);
    showLabel.setBounds(showLabelBounds);
    addAndMakeVisible(showLabel);

    styleLabel(showEqLabel);
    addAndMakeVisible(showEqLabel);

    styleComboBox(showEqBox);
    showEqBox.addListener(this);
    addAndMakeVisible(showEqBox);

    addPlot(viewWidth, viewHeight);
}

OverviewComponent::~OverviewComponent() = default;

void OverviewComponent::resized()
{
    meanTypeBox.setBounds(meanTypeBoxBounds);
    showEqLabel.setBounds(showEqLabelBounds);
    showEqBox.setBounds(showEqBoxBounds);
    AnalysisView::resized();
}

void OverviewComponent::update()
{
    const ProjectState& p = controller->project;
    const OverviewSettings& ov = p.overview;
    const MeasurementSettings& ms = p.measurement;

    // Without dontSendNotification, filling the controls would run the handlers below, which would
    // write to the project and call setOverviewView in the middle of a refresh.
    meanToggle.setToggleState(ov.mean != 0, juce::dontSendNotification);
    meanTypeBox.setSelectedId(ov.mean_type + 1, juce::dontSendNotification);
    sumToggle.setToggleState(ov.phantom != 0, juce::dontSendNotification);

    micBox.clear(juce::dontSendNotification);
    // Ids come from the position's index, not from its row, so leaving out deselected positions
    // doesn't shift the others: position 4 has id 5 even when it is the second row.
    forEachSelected(p.display.mic_include, ms.nchan_mic, ms.names_mic,
                    [this](int i, const juce::String& name) { micBox.addItem(name, i + 1); });
    // "Mean" takes the index after the last position. With 5 positions it has id 6, so picking it
    // stores 5 in overview.mic, the same value as nchan_mic.
    micBox.addItem("Mean", ms.nchan_mic + 1);
    micBox.setSelectedId(ov.mic + 1, juce::dontSendNotification);

    showEqBox.clear(juce::dontSendNotification);
    showEqBox.addItem("None", noEqualizerId);
    forEachSelected(p.display.spk_include, ms.nchan_spk, ms.names_spk,
                    [this](int c, const juce::String& name) { showEqBox.addItem(name, c + firstSpeakerId); });
    // The box merges two settings: eq_show decides between "None" and a loudspeaker, and
    // spk_select says which one. This has to follow the addItem calls, since an id can only select
    // an item that exists.
    showEqBox.setSelectedId(ov.eq_show != 0 ? p.display.spk_select + firstSpeakerId : noEqualizerId,
                            juce::dontSendNotification);

    updateGraph();
}

void OverviewComponent::updateGraph()
{
    // A true result ends the redraw here, before the controller is asked for curves.
    if (emptiedWithoutMeasurement())
        return;
    const float* axis = nullptr;
    const float* secondAxis = nullptr;
    const int* points = nullptr;
    const int* kinds = nullptr;
    int count = 0;
    float maxDb = 0.0f;
    // The getter reports the curve count, the axis and the top level through its reference
    // arguments, so they must be read after this call.
    controller->getOverviewCurves(axis, secondAxis, curveValues.get(), count, points, kinds, curveNames.get(), maxDb);
    // The span is the display's own, whatever the getter shifts the top by.
    showFrequencyCurves(count, axis, points, kinds, maxDb, currentProject.display.range_dB,
                        controller->project.overview.legend);
}

void OverviewComponent::comboBoxChanged(juce::ComboBox* box)
{
    ProjectState& p = controller->project;
    if (box == &micBox) {
        p.overview.mic = micBox.getSelectedId() - 1;
    } else if (box == &meanTypeBox) {
        p.overview.mean_type = meanTypeBox.getSelectedId() - 1;
    } else if (box == &showEqBox) {
        const int id = showEqBox.getSelectedId();
        if (id == noEqualizerId) {
            // "None" leaves spk_select alone, so the display's loudspeaker choice survives while
            // the equalizer is hidden.
            p.overview.eq_show = 0;
        } else {
            p.overview.eq_show = 1;
            p.display.spk_select = id - firstSpeakerId;
        }
        // spk_select belongs to the display settings, not the overview settings, so this box
        // passes on both: the display here, and eq_show with the shared setOverviewView call
        // below. Id 4, for example, gives eq_show 1 and spk_select 2.
        controller->setDisplayState(p.display);
    } else {
        return;
    }
    // The settings must reach the controller before updateGraph asks it for curves.
    controller->setOverviewView(p.overview);
    updateGraph();
}

void OverviewComponent::buttonClicked(juce::Button* button)
{
    OverviewSettings& ov = controller->project.overview;
    // JUCE flips a toggle before it notifies listeners, so the state read here is already the new
    // one.
    if (button == &meanToggle)
        ov.mean = meanToggle.getToggleState() ? 1 : 0;
    else if (button == &sumToggle)
        ov.phantom = sumToggle.getToggleState() ? 1 : 0;
    else
        return;
    // The curves follow through the host's refresh on the broadcast change.
    controller->setOverviewView(ov);
}
