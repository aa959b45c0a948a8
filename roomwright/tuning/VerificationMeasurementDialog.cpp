/*
 * Fills the verification box's controls from the working project and reads them back when asked.
 * The constructor lists the microphone positions, sets the toggles from the mixer's apply switches
 * and places everything at fixed bounds. The choices stay in the controls until getOptions copies
 * them into the caller's record; nothing here writes them to the project.
 */
#include "roomwright/tuning/VerificationMeasurementDialog.h"

#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/tuning/PresetNames.h"

namespace
{
constexpr int kWidth = 520, kHeight = 156;
const juce::Rectangle<int> kPositionLabelBounds { 40, 32, 144, 24 };
const juce::Rectangle<int> kPositionBounds { 40, 60, 224, 24 };
const juce::Rectangle<int> kProcessingLabelBounds { 296, 32, 224, 24 };
const juce::Rectangle<int> kFirstToggleBounds { 296, 60, 224, 24 }; // the others follow below it
} // namespace

VerificationMeasurementDialog::VerificationMeasurementDialog(MEZDelegate& d) : delegate(d)
{
    const MixerState& mixer = delegate.project.mixer;
    const MeasurementSettings& m = delegate.project.measurement;

    presetnames::setUpChoiceCombo(position, this);
    // The stored count is capped, so a larger nchan_mic can't take the loop past kMaxMicPositions
    // names.
    for (int p = 0; p < std::min<int>(m.nchan_mic, kMaxMicPositions); ++p) {
        const juce::String name = presetnames::read(m.names_mic[p]);
        // Unnamed positions are left out, but ids still follow the stored index: with names at 0
        // and 2 only, the list holds ids 1 and 3. Ids start at 1 because a combo box uses 0 for no
        // selection.
        if (name.isNotEmpty())
            position.addItem(name, p + 1);
    }
    // Position 1 may be unnamed: the first listed position, never none while
    // there is one, so that the measurement gets a position from 0.
    presetnames::selectFirstItem(position);
    position.setBounds(kPositionBounds);

    const std::pair<juce::ToggleButton*, bool> toggles[] = {
        { &gainDelay, mixer.apply_trim != 0 },
        { &equalizer, mixer.apply_eq != 0 },
        { &bassManagement, mixer.apply_bm != 0 },
        { &toneControl, mixer.apply_tc != 0 },
    };
    // Four rows of 24 from y 60 end at 156, which is kHeight, so another toggle needs a taller
    // box.
    juce::Rectangle<int> bounds = kFirstToggleBounds;
    for (auto [toggle, on] : toggles) {
        toggle->setName(toggle->getButtonText());
        toggle->setToggleState(on, juce::dontSendNotification);
        toggle->addListener(this);
        toggle->setBounds(bounds);
        bounds.translate(0, bounds.getHeight());
    }

    for (juce::Label* label : { &positionLabel, &processingLabel })
        presetnames::setUpChoiceLabel(*label);
    positionLabel.setBounds(kPositionLabelBounds);
    processingLabel.setBounds(kProcessingLabelBounds);

    for (juce::Component* child : std::initializer_list<juce::Component*> {
             &gainDelay, &equalizer, &bassManagement, &position, &toneControl, &positionLabel, &processingLabel })
        addAndMakeVisible(child);
    setSize(kWidth, kHeight);
}

int VerificationMeasurementDialog::getOptions(VerificationMeasurementOptions& options)
{
    options.applyGainDelay = gainDelay.getToggleState();
    options.applyEqs = equalizer.getToggleState();
    options.applyBmgtCrossovers = bassManagement.getToggleState();
    options.applyToneControl = toneControl.getToggleState();
    // Undoes the + 1 of the item ids: id 3 gives position 2, and no selection, id 0, gives -1.
    options.microphonePosition = position.getSelectedId() - 1;
    return options.microphonePosition;
}
