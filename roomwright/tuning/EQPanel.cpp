/*
 * Edits the equaliser slot chosen by spk_select and eq_select in the working display state, plus
 * the overall equaliser switch and its on gain. refresh copies the working state into the controls
 * silently, and updateEnabled then greys what the slot's type does not use. User edits go the
 * other way: the handlers pass them to the controller, with final false while a slot's slider
 * moves and true when the drag ends. The cell button runs EQCellMenu for the same loudspeaker and
 * slot.
 */
#include "roomwright/tuning/EQPanel.h"

#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/tuning/EQCellMenu.h"
#include "roomwright/tuning/MixerPanelStyle.h"
#include "ui/Dialogs.h"
#include "ui/ExternalText.h"

#include <cmath>

namespace
{
constexpr int kInitialWidth = 600, kInitialHeight = 400;
constexpr int kTextBoxWidth = 60;
constexpr int kRowHeight = 24;

const juce::Rectangle<int> kApplyToggle { 0, 0, 83, kRowHeight };
const juce::Rectangle<int> kOnGainLabel { 112, 4, 70, 16 };
const juce::Rectangle<int> kOnGainSlider { 184, 0, 200, kRowHeight };
const juce::Rectangle<int> kSpeakerLabel { 20, 32, 92, kRowHeight };
const juce::Rectangle<int> kSpeakerCombo { 112, 32, 156, kRowHeight };
const juce::Rectangle<int> kCellButton { 16, 68, 252, kRowHeight };
const juce::Rectangle<int> kDisableToggle { 4, 92, 76, 16 };
// The frame ends at y 112, which is the fixed height the mixer pane gives this panel.
constexpr int kFrameY = 16, kFrameHeight = 96;
constexpr int kCaptionX = 272, kCaptionWidth = 24;
// The slider starts where the caption ends, 272 + 24 = 296, and 304 leaves 8 pixels at the right:
// a 600-pixel panel has sliders 296 wide, ending at 592.
constexpr int kSliderX = 296, kSliderRightMargin = 304;
constexpr int kFrequencyY = 32, kGainY = 56, kQY = 80;

constexpr juce::uint32 kApplyToggleArgb = 0xff808080;
constexpr juce::uint32 kEditorTextArgb = 0xff000000;

constexpr double kMinHz = 20.0, kMaxHz = 20000.0, kMidHz = 2000.0;
constexpr double kMinGainDb = -18.0, kMaxGainDb = 6.0;
constexpr double kMinQ = 0.2, kMaxQ = 20.0, kQSkew = 0.5;
constexpr double kOnGainDb = 6.0;
constexpr double kStep = 0.1;
// Shown when no slot is selected.
constexpr double kIdleHz = 2000.0, kIdleGainDb = 0.0, kIdleQ = 2.0;
// Velocity dragging, taken while Ctrl or Alt is held.
constexpr double kVelocitySensitivity = 0.3, kVelocityOffset = 0.05;
constexpr int kVelocityThreshold = 1;

void setUpLabel(juce::Label& label, const juce::String& name, const juce::String& text)
{
    MixerPanelStyle::setUpCaption(label, name, text);
    label.setColour(juce::Label::textWhenEditingColourId, juce::Colour(kEditorTextArgb));
    label.setColour(juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
}

void setUpVelocity(juce::Slider& slider)
{
    slider.setVelocityModeParameters(kVelocitySensitivity, kVelocityThreshold, kVelocityOffset, true,
                                     juce::ModifierKeys::ctrlAltCommandModifiers);
}
} // namespace

// Tells which controls a type uses, in the order frequency, gain, q, disable. Plain low and high
// passes take a frequency only, shelves add gain, and a bell adds q as well. For example, type 13
// falls in 8 to 17 and gives frequency, gain and disable but no q.
EQPanel::Activity EQPanel::activityOf(int type)
{
    // Covers both the empty slot, type 0, and the -1 that selectedType gives without a selection:
    // everything is off.
    if (type <= 0)
        return {};
    if ((type >= 1 && type <= 2) || (type >= 18 && type <= 33))
        return {true, false, false, false};
    if ((type >= 3 && type <= 4) || (type >= 8 && type <= 17))
        return {true, true, false, true};
    switch (type) {
    case 5: case 35: case 36: return {true, true, true, true};
    case 6: return {true, false, true, true};
    case 7: return {true, false, false, true};
    case 34: return {true, false, true, false};
    default: return {true, false, false, false};
    }
}

EQPanel::EQPanel(MEZDelegate* d) : delegate(d), speakerCombo("speaker combo box")
{
    setName("Equalizer");
    MixerPanelStyle::setUpFrame(frame);
    frame.setName("current eq group");
    addAndMakeVisible(frame);

    setUpLabel(frequencyLabel, "eq frequency label", "f");
    MixerPanelStyle::setUpSlider(frequencySlider, "freq slider", kMinHz, kMaxHz, 1.0, " Hz", kTextBoxWidth);
    // Half the travel reaches 2000 Hz; a linear slider would already be at 10010 Hz there, leaving
    // little room for the low range.
    frequencySlider.setSkewFactorFromMidPoint(kMidHz);
    setUpLabel(gainLabel, "eq gain label", "g");
    MixerPanelStyle::setUpSlider(gainSlider, "gain slider", kMinGainDb, kMaxGainDb, kStep, " dB", kTextBoxWidth);
    setUpLabel(qLabel, "eq q factor label", "q");
    MixerPanelStyle::setUpSlider(qSlider, "q factor slider", kMinQ, kMaxQ, kStep, {}, kTextBoxWidth);
    // A skew of 0.5 squares the position: half the travel gives 0.2 + 19.8 * 0.25 = 5.15 before
    // rounding to the step, so low values get finer control.
    qSlider.setSkewFactor(kQSkew);
    for (juce::Slider* slider : { &frequencySlider, &gainSlider, &qSlider })
        setUpVelocity(*slider);
    addAndMakeVisible(frequencyLabel);
    addAndMakeVisible(frequencySlider);
    addAndMakeVisible(gainLabel);
    addAndMakeVisible(gainSlider);
    addAndMakeVisible(qLabel);
    addAndMakeVisible(qSlider);

    cellButton.setName("eq button");
    cellButton.setTooltip("Choose an equalizer");
    addAndMakeVisible(cellButton);

    setUpLabel(speakerLabel, "speaker label", "Loudspeaker");
    addAndMakeVisible(speakerLabel);
    speakerCombo.setEditableText(false);
    speakerCombo.setJustificationType(juce::Justification::centredLeft);
    speakerCombo.setTextWhenNothingSelected({});
    speakerCombo.setTextWhenNoChoicesAvailable("(no choices)");
    addAndMakeVisible(speakerCombo);

    applyToggle.setName("apply eq toggle button");
    applyToggle.setColour(juce::TextButton::buttonColourId, juce::Colour(kApplyToggleArgb));
    applyToggle.setBounds(kApplyToggle);
    addAndMakeVisible(applyToggle);
    disableToggle.setName("disable eq toggle button");
    disableToggle.setBounds(kDisableToggle);
    addAndMakeVisible(disableToggle);

    setUpLabel(onGainLabel, "on gain label", "On gain");
    onGainLabel.setBounds(kOnGainLabel);
    addAndMakeVisible(onGainLabel);
    MixerPanelStyle::setUpSlider(onGainSlider, "on gain slider", -kOnGainDb, kOnGainDb, kStep, " dB", kTextBoxWidth);
    onGainSlider.setBounds(kOnGainSlider);
    addAndMakeVisible(onGainSlider);

    for (juce::Slider* slider : { &frequencySlider, &gainSlider, &qSlider, &onGainSlider })
        slider->addListener(this);
    for (juce::Button* button : { (juce::Button*)&cellButton, (juce::Button*)&applyToggle, (juce::Button*)&disableToggle })
        button->addListener(this);
    speakerCombo.addListener(this);

    setSize(kInitialWidth, kInitialHeight);
}

EQPanel::~EQPanel() = default;

void EQPanel::refresh()
{
    MixerState& mixer = delegate->project.mixer;
    DisplayState& display = delegate->project.display;
    applyToggle.setToggleState(mixer.apply_eq != 0, juce::dontSendNotification);

    const int c = display.spk_select, e = display.eq_select;
    char* text = nullptr;
    // text stays null when no slot is chosen or the controller fills in none. The slot is read
    // only when text is set; otherwise the idle values are shown.
    if (e >= 0)
        delegate->getEQLinkText(c, e, &text);
    if (text != nullptr) {
        cellButton.setButtonText(externalText(text));
        const EqSlot& slot = mixer.eq[c][e];
        frequencySlider.setValue(slot.freq, juce::dontSendNotification);
        gainSlider.setValue(slot.gain, juce::dontSendNotification);
        qSlider.setValue(slot.qfct, juce::dontSendNotification);
    } else {
        cellButton.setButtonText("No equalizer selected");
        frequencySlider.setValue(kIdleHz, juce::dontSendNotification);
        gainSlider.setValue(kIdleGainDb, juce::dontSendNotification);
        qSlider.setValue(kIdleQ, juce::dontSendNotification);
        // Written straight into the working display state without an announcement, so that
        // selectedType and the menu find no slot selected.
        display.eq_select = -1;
    }

    // Item ids are j + 1, because 0 means no selection in a ComboBox: loudspeaker 2 has id 3.
    // Loudspeakers outside the spk_include mask or without a name are left out; if the selected
    // one is among them, the combo shows blank.
    speakerCombo.clear(juce::dontSendNotification);
    const MeasurementSettings& measurement = delegate->project.measurement;
    for (int j = 0; j < std::min((int)measurement.nchan_spk, kMixerChannels); ++j)
        if (((display.spk_include >> j) & 1u) != 0 && measurement.names_spk[j][0] != '\0')
            speakerCombo.addItem(externalText(measurement.names_spk[j], kNameSize), j + 1);
    speakerCombo.setSelectedId(display.spk_select + 1, juce::dontSendNotification);

    disableToggle.setToggleState(display.bypass_selected_eq != 0, juce::dontSendNotification);
    onGainSlider.setValue(mixer.apply_eq_gain, juce::dontSendNotification);
}

int EQPanel::selectedType() const
{
    const DisplayState& display = delegate->project.display;
    const int c = display.spk_select, e = display.eq_select;
    // Gives -1 for indices outside the mixer's arrays, as opposed to 0 for an empty slot.
    // applySlider relies on this as its range check before it indexes eq[c][e].
    if (c < 0 || c >= kMixerChannels || e < 0 || e >= kMixerEqSlots)
        return -1;
    return delegate->project.mixer.eq[c][e].type;
}

void EQPanel::updateEnabled()
{
    const Activity on = activityOf(selectedType());
    frequencySlider.setEnabled(on.frequency);
    frequencyLabel.setEnabled(on.frequency);
    gainSlider.setEnabled(on.gain);
    gainLabel.setEnabled(on.gain);
    qSlider.setEnabled(on.q);
    qLabel.setEnabled(on.q);
    disableToggle.setEnabled(on.disable);
}

void EQPanel::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(MixerPanelStyle::backgroundArgb));
}

void EQPanel::resized()
{
    const int w = getWidth();
    frame.setBounds(0, kFrameY, w, kFrameHeight);
    const int sliderWidth = w - kSliderRightMargin;
    frequencyLabel.setBounds(kCaptionX, kFrequencyY, kCaptionWidth, kRowHeight);
    frequencySlider.setBounds(kSliderX, kFrequencyY, sliderWidth, kRowHeight);
    gainLabel.setBounds(kCaptionX, kGainY, kCaptionWidth, kRowHeight);
    gainSlider.setBounds(kSliderX, kGainY, sliderWidth, kRowHeight);
    qLabel.setBounds(kCaptionX, kQY, kCaptionWidth, kRowHeight);
    qSlider.setBounds(kSliderX, kQY, sliderWidth, kRowHeight);
    cellButton.setBounds(kCellButton);
    speakerLabel.setBounds(kSpeakerLabel);
    speakerCombo.setBounds(kSpeakerCombo);
}

void EQPanel::applySlider(juce::Slider* slider, bool final)
{
    MixerState& mixer = delegate->project.mixer;
    const DisplayState& display = delegate->project.display;
    const int c = display.spk_select, e = display.eq_select;
    // The on gain belongs to the whole mixer, so it is handled before the slot check and works
    // with nothing selected; final makes no difference to it.
    if (slider == &onGainSlider) {
        mixer.apply_eq_gain = (float)slider->getValue();
        delegate->setMixerState(mixer, true);
        return;
    }
    if (selectedType() < 0)
        return;
    // Frequency and gain share one controller call, so the one not being moved is taken from the
    // slot and keeps its value.
    const EqSlot& slot = mixer.eq[c][e];
    if (slider == &frequencySlider)
        delegate->setEQFreqGain(c, MixerPanelStyle::roundWhole(slider->getValue()), slot.gain, e, final);
    else if (slider == &gainSlider)
        delegate->setEQFreqGain(c, slot.freq, (float)slider->getValue(), e, final);
    else if (slider == &qSlider)
        delegate->setEQQ(c, (float)slider->getValue(), e, final);
}

void EQPanel::sliderValueChanged(juce::Slider* slider)
{
    applySlider(slider, false);
}

void EQPanel::sliderDragEnded(juce::Slider* slider)
{
    // Sends the slider's value once more, now marked final, because sliderValueChanged never marks
    // its calls so.
    applySlider(slider, true);
}

void EQPanel::buttonClicked(juce::Button* button)
{
    DisplayState& display = delegate->project.display;
    if (button == &cellButton) {
        showCellMenu();
    } else if (button == &applyToggle) {
        // The equaliser switch is mixer state and the disable toggle below is display state, so
        // each goes through its own controller call.
        delegate->project.mixer.apply_eq = button->getToggleState() ? 1 : 0;
        delegate->setMixerState(delegate->project.mixer, true);
    } else if (button == &disableToggle) {
        display.bypass_selected_eq = button->getToggleState() ? 1 : 0;
        delegate->setDisplayState(display);
    }
}

void EQPanel::comboBoxChanged(juce::ComboBox* comboBox)
{
    // Id 0 means nothing is selected and would give loudspeaker -1. Otherwise id 3 becomes
    // loudspeaker 2; this handler leaves eq_select as it is.
    if (comboBox != &speakerCombo || comboBox->getSelectedId() <= 0)
        return;
    delegate->project.display.spk_select = comboBox->getSelectedId() - 1;
    delegate->setDisplayState(delegate->project.display);
}

void EQPanel::showCellMenu()
{
    const DisplayState& display = delegate->project.display;
    // Copies, taken before the menu opens, so that the action applies to the slot the menu was
    // built for even if the selection changes meanwhile.
    const int c = display.spk_select, e = display.eq_select;
    const int chosen = Dialogs::get().showMenu(EQCellMenu::build(*delegate, c, e), juce::PopupMenu::Options());
    EQCellMenu::perform(*delegate, c, e, chosen);
    // Reloads the controls whatever was chosen, since an action may have changed the selection or
    // the slot.
    refresh();
}
