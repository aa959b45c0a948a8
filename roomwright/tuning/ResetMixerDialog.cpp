#include "roomwright/tuning/ResetMixerDialog.h"

namespace
{
constexpr int kWidth = 260;
constexpr int kRowHeight = 24;
constexpr int kMargin = 8;
} // namespace

ResetMixerDialog::ResetMixerDialog()
{
    for (juce::ToggleButton* toggle : {&gainDelay, &equalizer}) {
        toggle->setName(toggle->getButtonText());
        toggle->setToggleState(true, juce::dontSendNotification);
        addAndMakeVisible(*toggle);
    }
    setSize(kWidth, 2 * kRowHeight + 2 * kMargin);
}

bool ResetMixerDialog::getResetGainDelay() const
{
    return gainDelay.getToggleState();
}

bool ResetMixerDialog::getResetEqualizer() const
{
    return equalizer.getToggleState();
}

void ResetMixerDialog::resized()
{
    auto area = getLocalBounds().reduced(kMargin);
    gainDelay.setBounds(area.removeFromTop(kRowHeight));
    equalizer.setBounds(area.removeFromTop(kRowHeight));
}
