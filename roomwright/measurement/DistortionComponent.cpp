/*
 * Builds the distortion controls once at fixed places, fills them from the project's
 * DistortionSettings and writes the user's edits back there. update() copies the settings into the
 * controls without notifying, so a refill does not come back as an edit, and then draws through
 * updateGraph(). The listener callbacks change a field of the shared settings and hand the whole
 * struct to controller->setDistortionView(). The curves themselves are fetched from the controller
 * at each redraw.
 */
#include "roomwright/measurement/DistortionComponent.h"

#include <algorithm>

namespace
{
// Layout.
constexpr int viewWidth = 600, viewHeight = 400;
const juce::Rectangle<int> speakerLabelBounds { 8, 8, 96, 24 };
const juce::Rectangle<int> speakerBoxBounds { 108, 4, 316, 24 };
const juce::Rectangle<int> micLabelBounds { 8, 32, 96, 24 };
const juce::Rectangle<int> micBoxBounds { 108, 32, 316, 24 };
const juce::Rectangle<int> directLabelBounds { 12, 60, 92, 24 };
const juce::Rectangle<int> directRangeBounds { 108, 60, 278, 24 };
const juce::Rectangle<int> scaleLabelBounds { 388, 60, 40, 24 };
const juce::Rectangle<int> scaleSliderBounds { 428, 60, 200, 24 };
const juce::Rectangle<int> harmonicsLabelBounds { 428, 6, 140, 24 };
const juce::Rectangle<int> harmonicsSliderBounds { 568, 4, 92, 24 };
const juce::Rectangle<int> typeBoxBounds { 428, 32, 228, 24 };
const juce::Rectangle<int> normalizeBounds { 16, 80, 88, 24 };
constexpr int scaleTextWidth = 55, harmonicsTextWidth = 30, textHeight = 20;


// Overlay scale (dB) and harmonics shown.
constexpr double scaleMinDb = -100.0, scaleMaxDb = 6.0, scaleStepDb = 1.0;
// The slider moves in steps of 1, so it offers the six whole numbers from 1 to 6.
constexpr double harmonicsMin = 1.0, harmonicsMax = 6.0;

// The modes, item id = distortion:type + 1.
const char* const types[] = { "Spectra and Impulse Response", "Harmonic Distortion", "Simultaneous Distortion",
                              "Perceptual Harmonic Distortion", "Perceptual Simultaneous Distortion" };
} // namespace

// getDistortionCurves() receives the curve arrays without a capacity, so kRecords, the number
// given to AnalysisView, must cover the most curves the controller can deliver. A controller limit
// raised above 10 stops the build here.
static_assert(DistortionComponent::kRecords >= MEZDelegate::kMaxDistortionCurves);

// Places every control but sets no values. The items of the loudspeaker and microphone boxes and
// all settings come with update(), which has to run before the view shows the project's state.
DistortionComponent::DistortionComponent(MEZDelegate* controller_)
    // The plot edits no equaliser: it shows none, and an edit there would
    // reach the device through a curve the user cannot see.
    : AnalysisView(controller_, kNoEqEditing, kRecords, Axis::frequency)
{
    splLabel = false;

    styleLabel(speakerLabel);
    speakerLabel.setBounds(speakerLabelBounds);
    addAndMakeVisible(speakerLabel);

    styleComboBox(speakerBox);
    speakerBox.setTooltip("Select loudspeaker for distortion computation");
    speakerBox.setBounds(speakerBoxBounds);
    speakerBox.addListener(this);
    addAndMakeVisible(speakerBox);

    styleLabel(micLabel);
    micLabel.setBounds(micLabelBounds);
    addAndMakeVisible(micLabel);

    styleComboBox(micBox);
    micBox.setTooltip("Select microphone position for distortion computation");
    micBox.setBounds(micBoxBounds);
    micBox.addListener(this);
    addAndMakeVisible(micBox);

    styleLabel(directLabel);
    directLabel.setBounds(directLabelBounds);
    addAndMakeVisible(directLabel);

    setUpDirectSoundRange(directRange);
    // The callbacks compare through isInnerSlider() and not with the address of directRange,
    // because the slider they are given is the one inside it.
    directRange.addListener(this);
    directRange.setBounds(directRangeBounds);
    addAndMakeVisible(directRange);

    styleLabel(scaleLabel);
    scaleLabel.setBounds(scaleLabelBounds);
    addAndMakeVisible(scaleLabel);

    scaleSlider.setSliderStyle(juce::Slider::LinearHorizontal);
    scaleSlider.setTextBoxStyle(juce::Slider::TextBoxRight, false, scaleTextWidth, textHeight);
    scaleSlider.setRange(scaleMinDb, scaleMaxDb, scaleStepDb);
    scaleSlider.setTextValueSuffix(" dB");
    scaleSlider.setBounds(scaleSliderBounds);
    scaleSlider.addListener(this);
    addAndMakeVisible(scaleSlider);

    styleLabel(harmonicsLabel);
    harmonicsLabel.setBounds(harmonicsLabelBounds);
    addAndMakeVisible(harmonicsLabel);

    harmonicsSlider.setSliderStyle(juce::Slider::IncDecButtons);
    harmonicsSlider.setTextBoxStyle(juce::Slider::TextBoxLeft, false, harmonicsTextWidth, textHeight);
    harmonicsSlider.setRange(harmonicsMin, harmonicsMax, 1.0);
    harmonicsSlider.setTooltip("Number of harmonics to show and use for THD computation");
    harmonicsSlider.setBounds(harmonicsSliderBounds);
    harmonicsSlider.addListener(this);
    addAndMakeVisible(harmonicsSlider);

    styleComboBox(typeBox);
    // Ids start at 1 because a JUCE combo box uses id 0 for "nothing selected". "Harmonic
    // Distortion", element 1, therefore has id 2.
    for (int t = 0; t < (int)std::size(types); ++t)
        typeBox.addItem(types[t], t + 1);
    typeBox.setTooltip("Distortion types");
    typeBox.setBounds(typeBoxBounds);
    typeBox.addListener(this);
    addAndMakeVisible(typeBox);

    // Stored and mirrored, but no curve depends on it: never shown.
    normalizeToggle.setName("normalize toggle button");
    normalizeToggle.setTooltip("Normalise distortion spectra");
    normalizeToggle.setBounds(normalizeBounds);
    normalizeToggle.addListener(this);
    addChildComponent(normalizeToggle);

    addPlot(viewWidth, viewHeight);
}

DistortionComponent::~DistortionComponent() = default;

void DistortionComponent::update()
{
    const ProjectState& p = controller->project;
    const DistortionSettings& ds = p.distortion;
    const MeasurementSettings& ms = p.measurement;

    // The window is given as start and stop in milliseconds; storeWindow() is the way back.
    showDirectSoundRange(directRange, ds.ds_start_ms, ds.ds_stop_ms);

    scaleSlider.setValue(ds.ds_y_range_dB, juce::dontSendNotification);
    harmonicsSlider.setValue(ds.n_harmonics, juce::dontSendNotification);

    // Every loudspeaker and every position, whatever the selection.
    constexpr uint64_t all = ~uint64_t(0);
    // The box is emptied and filled anew, as names and channel count may have changed. Clearing
    // drops the selection too, so the id is set after the items: loudspeaker index 2 is id 3. An
    // id without an item leaves the box without a selection.
    speakerBox.clear(juce::dontSendNotification);
    forEachSelected(all, ms.nchan_spk, ms.names_spk,
                    [this](int c, const juce::String& name) { speakerBox.addItem(name, c + 1); });
    speakerBox.setSelectedId(ds.spk + 1, juce::dontSendNotification);

    micBox.clear(juce::dontSendNotification);
    forEachSelected(all, ms.nchan_mic, ms.names_mic,
                    [this](int i, const juce::String& name) { micBox.addItem(name, i + 1); });
    micBox.setSelectedId(ds.mic + 1, juce::dontSendNotification);

    typeBox.setSelectedId(ds.type + 1, juce::dontSendNotification);
    normalizeToggle.setToggleState(ds.normalize != 0, juce::dontSendNotification);

    updateGraph();
}

// Axis, points and kinds start as null and are pointed by the controller at arrays that this view
// only reads, while the curve values and names are written into the view's own arrays. Nothing
// here changes the settings, so it may be called as often as a redraw is wanted.
void DistortionComponent::updateGraph()
{
    if (emptiedWithoutMeasurement())
        return;
    const float* axis = nullptr;
    const int* points = nullptr;
    const int* kinds = nullptr;
    int count = 0;
    float rangeDb = 0.0f, maxDb = 0.0f;
    controller->getDistortionCurves(axis, curveValues.get(), count, points, kinds, curveNames.get(), rangeDb, maxDb);
    // The range and the maximum change places between the two calls: they come back as rangeDb,
    // maxDb and are passed on as maxDb, rangeDb. Both are floats, so a mix-up would compile
    // unnoticed.
    showFrequencyCurves(count, axis, points, kinds, maxDb, rangeDb, controller->project.distortion.legend);
}

// Only copies the two thumbs into the project. Callers must follow with setDistortionView(), or
// the controller is not told of the new window.
void DistortionComponent::storeWindow()
{
    DistortionSettings& ds = controller->project.distortion;
    ds.ds_start_ms = (float)directRange.slider.getMinValue();
    ds.ds_stop_ms = (float)directRange.slider.getMaxValue();
}

// Turns the item id back into a zero-based index, so the third loudspeaker, id 3, is stored as 2.
// The field is written before setDistortionView(), and the redraw comes last so that it fetches
// curves for the new choice.
void DistortionComponent::comboBoxChanged(juce::ComboBox* box)
{
    DistortionSettings& ds = controller->project.distortion;
    if (box == &micBox)
        ds.mic = micBox.getSelectedId() - 1;
    else if (box == &speakerBox)
        ds.spk = speakerBox.getSelectedId() - 1;
    else if (box == &typeBox)
        ds.type = typeBox.getSelectedId() - 1;
    else
        return;
    controller->setDistortionView(ds);
    updateGraph();
}

// The harmonics slider passes the checks without a store of its own: sliderValueChanged() has
// already written its number, and here it is only sent on and redrawn. A slider that is none of
// the three leaves early.
void DistortionComponent::sliderDragEnded(juce::Slider* slider)
{
    DistortionSettings& ds = controller->project.distortion;
    if (directRange.isInnerSlider(slider))
        storeWindow();
    else if (slider == &scaleSlider)
        ds.ds_y_range_dB = (float)scaleSlider.getValue();
    else if (slider != &harmonicsSlider)
        return;
    controller->setDistortionView(ds);
    updateGraph();
}

void DistortionComponent::sliderValueChanged(juce::Slider* slider)
{
    DistortionSettings& ds = controller->project.distortion;
    // The window applies after typing, a drag only at its end (whose last
    // move is announced after it, with the window already applied).
    if (directRange.isInnerSlider(slider) && directRange.getThumbBeingDragged() < 0
        && !showsWindow(directRange, ds.ds_start_ms, ds.ds_stop_ms)) {
        // getThumbBeingDragged() is negative when no thumb is held. The comparison with the stored
        // window keeps an announcement that brings nothing new from starting another computation.
        storeWindow();
        controller->setDistortionView(ds);
    }
    updateGraph();
    // Every step of the harmonics buttons recomputes.
    if (slider == &harmonicsSlider) {
        ds.n_harmonics = (int)harmonicsSlider.getValue();
        controller->setDistortionView(ds);
    }
}

// Sends the setting on without calling updateGraph(), since the drawn curves are the same either
// way.
void DistortionComponent::buttonClicked(juce::Button* button)
{
    if (button != &normalizeToggle)
        return;
    DistortionSettings& ds = controller->project.distortion;
    ds.normalize = normalizeToggle.getToggleState() ? 1 : 0;
    controller->setDistortionView(ds);
}
