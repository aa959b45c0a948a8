/*
 * Lays out a caption and two tick boxes at fixed positions and reports the ticks on request. No
 * listener is attached: the getters read the toggles directly, so the component must still exist
 * when the caller asks for the result.
 */
#include "roomwright/tuning/ResetMixerDialog.h"

#include "roomwright/tuning/PresetNames.h"

namespace
{
// The box holds two rows of 24 pixels and ends where the toggles do, at 152 + 96 = 248, so it must
// change together with the bounds below.
constexpr int kResetBoxWidth = 248, kResetBoxHeight = 48;
const juce::Rectangle<int> kLabelBounds { 0, 0, 150, 24 };
const juce::Rectangle<int> kGainDelayBounds { 152, 0, 96, 24 };
const juce::Rectangle<int> kEqualizerBounds { 152, 24, 96, 24 };
} // namespace

ResetMixerDialog::ResetMixerDialog()
{
    presetnames::setUpChoiceLabel(label, juce::Justification::centredRight);
    label.setBounds(kLabelBounds);
    gainDelay.setBounds(kGainDelayBounds);
    equalizer.setBounds(kEqualizerBounds);
    for (juce::ToggleButton* toggle : { &gainDelay, &equalizer }) {
        toggle->setName(toggle->getButtonText());
        toggle->setToggleState(true, juce::dontSendNotification);
    }
    for (juce::Component* child : std::initializer_list<juce::Component*> { &label, &gainDelay, &equalizer })
        addAndMakeVisible(child);
    setSize(kResetBoxWidth, kResetBoxHeight);
}

bool ResetMixerDialog::getResetGainDelay() const
{
    return gainDelay.getToggleState();
}

bool ResetMixerDialog::getResetEqualizer() const
{
    return equalizer.getToggleState();
}
