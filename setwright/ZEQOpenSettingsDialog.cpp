#include "setwright/ZEQOpenSettingsDialog.h"

namespace {

const juce::Rectangle<int> labelBounds { 24, 32, 184, 24 };
constexpr float labelFontHeight = 15.0f;
constexpr int toggleX = 208;
constexpr int toggleY = 32;
constexpr int toggleWidth = 144;
constexpr int toggleHeight = 24;

struct ToggleRow
{
    const char* name;
    const char* text;
    const char* tooltip;
};

// From top to bottom, one row every toggleHeight pixels.
const ToggleRow toggleRows[] = {
    { "soundSettings", "Sound Settings", "Immersive audio, tone control, ON/OFF for bass management and calibration" },
    { "inputs", "Inputs", "Name, mappings, gain/delay" },
    { "outputs", "Outputs", "Gain/delay, equalizers, bass management" },
    { "loudspeakerSetup", "Loudspeaker Setup", "Loudspeaker setup" },
    { "controls", "Misc", "Current input, display, remote settings, ..." },
};

} // namespace

ZEQOpenSettingsDialog::ZEQOpenSettingsDialog()
{
    label.setName("new label");
    label.setText("Load the following settings:", juce::dontSendNotification);
    label.setFont(juce::Font(labelFontHeight, juce::Font::plain).withTypefaceStyle("Regular"));
    label.setJustificationType(juce::Justification::centredRight);
    label.setEditable(false, false, false);
    addAndMakeVisible(label);
    label.setBounds(labelBounds);

    juce::ToggleButton* toggles[] = { &soundSettings, &inputs, &outputs, &loudspeakerSetup, &controls };
    for (int i = 0; i < 5; ++i) {
        auto* t = toggles[i];
        t->setName(toggleRows[i].name);
        t->setButtonText(toggleRows[i].text);
        t->setTooltip(toggleRows[i].tooltip);
        t->setToggleState(true, juce::dontSendNotification);
        addAndMakeVisible(t);
        t->setBounds(toggleX, toggleY + i * toggleHeight, toggleWidth, toggleHeight);
    }
    setSize(width, height);
}

void ZEQOpenSettingsDialog::setToggleStates(bool presets, bool inputsFlag, bool outputsFlag, bool controlsFlag)
{
    soundSettings.setToggleState(presets, juce::dontSendNotification);
    inputs.setToggleState(inputsFlag, juce::dontSendNotification);
    outputs.setToggleState(outputsFlag, juce::dontSendNotification);
    controls.setToggleState(controlsFlag, juce::dontSendNotification);
}

void ZEQOpenSettingsDialog::setEnabledStates(bool presets, bool inputsFlag, bool outputsFlag, bool controlsFlag)
{
    soundSettings.setEnabled(presets);
    inputs.setEnabled(inputsFlag);
    outputs.setEnabled(outputsFlag);
    controls.setEnabled(controlsFlag);
}
