/*
 * Shows and edits the time-domain settings held in the controller's project. update() copies them
 * into the controls, sets which controls are usable and redraws the graph. The listener methods go
 * the other way: they write the changed value into the project and then hand the settings to the
 * controller. Combo box ids are one above the stored indices, because JUCE reserves id 0 for no
 * selection.
 */
#include "roomwright/measurement/TimeDomainComponent.h"

namespace
{
// Layout.
constexpr int viewWidth = 600, viewHeight = 500;
// Two rows of controls, each 24 high and 8 apart. In the second row the filter box ends at 284 and
// the frequency slider at 452, which leaves 8 before the next control.
const juce::Rectangle<int> micLabelBounds { 8, 4, 96, 24 };
const juce::Rectangle<int> micBoxBounds { 108, 4, 316, 24 };
const juce::Rectangle<int> toggleBounds { 476, 4, 156, 24 };
const juce::Rectangle<int> filterBoxBounds { 108, 36, 176, 24 };
const juce::Rectangle<int> frequencyBounds { 292, 36, 160, 24 };
const juce::Rectangle<int> octavesBounds { 460, 36, 160, 24 };

// The display filter, item id = timedomain:ir_filter + 1.
const char* const filters[] = { "Filter Off", "Low Pass", "High Pass", "Band Pass" };
// These values are stored in ir_filter and also index filters[], so the two lists must keep the
// same order: bandPass is 3, its text is filters[3] and its item id is 4.
enum Filter { filterOff = 0, lowPass = 1, highPass = 2, bandPass = 3 };

// Both ends of each range lie on a slider step: 20 + 999 x 20 = 20000 Hz, and 0.2 + 98 x 0.1 = 10
// octaves.
constexpr double frequencyMinHz = 20.0, frequencyMaxHz = 20000.0, frequencyStepHz = 20.0;
constexpr double octavesMin = 0.2, octavesMax = 10.0, octavesStep = 0.1;

// The initial amplitude axis, before the first curves arrive.
constexpr float initialTop = 1.0f, initialBottom = -1.0f;
} // namespace

// kRecords is handed to the base class as its record count. If the controller's limit grows past
// it, the build stops here.
static_assert(TimeDomainComponent::kRecords >= MEZDelegate::kMaxTimeDomainCurves);

TimeDomainComponent::TimeDomainComponent(MEZDelegate* controller_)
    : AnalysisView(controller_, kNoEqEditing, kRecords, Axis::time)
{
    top = initialTop;
    bottom = initialBottom;

    styleLabel(micLabel);
    micLabel.setBounds(micLabelBounds);
    addAndMakeVisible(micLabel);

    styleComboBox(micBox);
    micBox.setTooltip("The Microphone Position to show");
    micBox.setBounds(micBoxBounds);
    micBox.addListener(this);
    addAndMakeVisible(micBox);

    longWindowToggle.setName("large ir offset toggle button");
    longWindowToggle.setTooltip("Large impulse response offset");
    longWindowToggle.setBounds(toggleBounds);
    longWindowToggle.addListener(this);
    addAndMakeVisible(longWindowToggle);

    styleComboBox(filterBox);
    for (int f = 0; f < (int)std::size(filters); ++f)
        filterBox.addItem(filters[f], f + 1);
    filterBox.setTooltip("Filter time domain response");
    filterBox.setBounds(filterBoxBounds);
    filterBox.addListener(this);
    addAndMakeVisible(filterBox);

    styleSlider(frequencySlider);
    frequencySlider.setRange(frequencyMinHz, frequencyMaxHz, frequencyStepHz);
    frequencySlider.setTextValueSuffix(" Hz");
    frequencySlider.setBounds(frequencyBounds);
    frequencySlider.addListener(this);
    addAndMakeVisible(frequencySlider);

    styleSlider(octavesSlider);
    octavesSlider.setRange(octavesMin, octavesMax, octavesStep);
    octavesSlider.setTextValueSuffix(" oct");
    octavesSlider.setBounds(octavesBounds);
    octavesSlider.addListener(this);
    addAndMakeVisible(octavesSlider);

    GraphDisplay& plot = *getGraph();
    plot.setXLabel("time [ms]");
    plot.setYLabel("amplitude");
    plot.setXValueFormatter(OV_StringFormater("%7.1f [ms]", 1.0f));

    addPlot(viewWidth, viewHeight);
}

TimeDomainComponent::~TimeDomainComponent() = default;

// The controls are filled with dontSendNotification. Otherwise the listener methods would run in
// the middle of the refresh, writing back to the project and calling the controller again.
void TimeDomainComponent::update()
{
    const ProjectState& p = controller->project;
    const TimeDomainSettings& td = p.timedomain;
    const MeasurementSettings& ms = p.measurement;

    // No "Mean": the view shows one position.
    micBox.clear(juce::dontSendNotification);
    // An id carries the microphone's index, not its place in the list: with microphones 0 and 2
    // listed the ids are 1 and 3, and a td.mic of 2 selects the second item.
    forEachSelected(p.display.mic_include, ms.nchan_mic, ms.names_mic,
                    [this](int i, const juce::String& name) { micBox.addItem(name, i + 1); });
    micBox.setSelectedId(td.mic + 1, juce::dontSendNotification);

    longWindowToggle.setToggleState(td.large_ir_offset != 0, juce::dontSendNotification);
    filterBox.setSelectedId(td.ir_filter + 1, juce::dontSendNotification);
    // The slider rounds to its 20 Hz steps, so a stored 1005 Hz shows as 1000 Hz. The project
    // keeps 1005, since no listener is told.
    frequencySlider.setValue(td.ir_filter_Hz, juce::dontSendNotification);
    octavesSlider.setValue(td.ir_filter_oct, juce::dontSendNotification);
    enableControls();

    updateGraph();
}

// Reads the project's settings rather than the controls, so update() can call it once the controls
// are filled. The long window takes precedence: it disables the filter box and both sliders
// whatever filter is stored.
void TimeDomainComponent::enableControls()
{
    const TimeDomainSettings& td = controller->project.timedomain;
    if (td.large_ir_offset != 0) {
        filterBox.setEnabled(false);
        frequencySlider.setEnabled(false);
        octavesSlider.setEnabled(false);
        return;
    }
    // Starts from the state for no filter, then adds the frequency for a low or high pass, and the
    // frequency and octaves for a band pass. An ir_filter outside the list keeps both sliders
    // disabled.
    filterBox.setEnabled(true);
    frequencySlider.setEnabled(false);
    octavesSlider.setEnabled(false);
    if (td.ir_filter == lowPass || td.ir_filter == highPass) {
        frequencySlider.setEnabled(true);
    } else if (td.ir_filter == bandPass) {
        frequencySlider.setEnabled(true);
        octavesSlider.setEnabled(true);
    }
}

void TimeDomainComponent::updateGraph()
{
    updateTimeDomainGraph();
}

void TimeDomainComponent::comboBoxChanged(juce::ComboBox* box)
{
    // A reference into the project, not a copy: an assignment changes what update() and
    // enableControls() read even before the controller is called.
    TimeDomainSettings& td = controller->project.timedomain;
    if (box == &micBox) {
        td.mic = micBox.getSelectedId() - 1;
        controller->setTimeDomainView(td);
        updateGraph();
    } else if (box == &filterBox) {
        td.ir_filter = filterBox.getSelectedId() - 1;
        updateGraph();
        controller->setTimeDomainView(td);
        updateGraph();
    }
}

void TimeDomainComponent::buttonClicked(juce::Button* button)
{
    if (button != &longWindowToggle)
        return;
    TimeDomainSettings& td = controller->project.timedomain;
    td.large_ir_offset = longWindowToggle.getToggleState() ? 1 : 0;
    controller->setTimeDomainView(td);
}

// The project takes a slider's value only where the drag ends, since sliderValueChanged() is
// empty. The controller is thus called once for a drag and not for each move.
void TimeDomainComponent::sliderDragEnded(juce::Slider* slider)
{
    TimeDomainSettings& td = controller->project.timedomain;
    if (slider == &frequencySlider)
        td.ir_filter_Hz = (float)frequencySlider.getValue();
    else if (slider == &octavesSlider)
        td.ir_filter_oct = (float)octavesSlider.getValue();
    else
        return;
    controller->setTimeDomainView(td);
}
