/*
 * Lays out five ticked toggles at fixed places and, when reasons are given, a text box below them
 * that makes the dialog taller. The table toggleRows supplies the toggles' texts and is read again
 * when tooltips and reason lines are composed. The setters change the toggles silently, and the
 * caller reads the choice back through the getters.
 */
#include "setwright/ZEQOpenSettingsDialog.h"

namespace {

const juce::Rectangle<int> labelBounds { 24, 32, 184, 24 };
constexpr float labelFontHeight = 15.0f;
constexpr int toggleX = 208;
constexpr int toggleY = 32;
constexpr int toggleWidth = 144;
constexpr int toggleHeight = 24;
// The reasons below the toggles.
constexpr int reasonsX = 24;
constexpr int reasonsGap = 8;
constexpr int reasonsWidth = 336;
constexpr int reasonsBottomMargin = 8;
constexpr float reasonsFontHeight = 14.0f;

// The tooltip here is the base text; setReasons() appends to a copy of it.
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

    // Must stand in the order of toggleRows, since one index picks both the toggle and its row.
    juce::ToggleButton* toggles[] = { &soundSettings, &inputs, &outputs, &loudspeakerSetup, &controls };
    for (int i = 0; i < 5; ++i) {
        auto* t = toggles[i];
        t->setName(toggleRows[i].name);
        t->setButtonText(toggleRows[i].text);
        t->setTooltip(toggleRows[i].tooltip);
        t->setToggleState(true, juce::dontSendNotification);
        addAndMakeVisible(t);
        // The rows start at y 32, 56, 80, 104 and 128, so the last ends at 152, the dialog's
        // height without reasons.
        t->setBounds(toggleX, toggleY + i * toggleHeight, toggleWidth, toggleHeight);
    }

    reasons.setMultiLine(true, true);
    reasons.setReadOnly(true);
    reasons.setCaretVisible(false);
    // No scrollbars are needed because setReasons() sizes the box to its text.
    reasons.setScrollbarsShown(false);
    reasons.setFont(juce::Font(reasonsFontHeight));
    reasons.setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    reasons.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    reasons.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    // Added hidden; it appears once there is a reason to show.
    addChildComponent(reasons);
    setSize(width, height);
}

void ZEQOpenSettingsDialog::setReasons(const juce::String& presets, const juce::String& inputsReason,
                                       const juce::String& outputsReason, const juce::String& controlsReason)
{
    juce::ToggleButton* toggles[] = { &soundSettings, &inputs, &outputs, &controls };
    // The loudspeaker setup, row 3, has no reason, so the fourth toggle here takes its text from
    // row 4.
    const int rows[] = { 0, 1, 2, 4 }; // their rows in toggleRows
    const juce::String* texts[] = { &presets, &inputsReason, &outputsReason, &controlsReason };
    juce::StringArray lines;
    for (int i = 0; i < 4; ++i) {
        const ToggleRow& row = toggleRows[rows[i]];
        // Built from the table's text each time, so an earlier reason is dropped rather than added
        // to.
        toggles[i]->setTooltip(texts[i]->isEmpty() ? juce::String(row.tooltip)
                                                   : juce::String(row.tooltip) + "\n" + *texts[i]);
        if (texts[i]->isNotEmpty())
            lines.add(juce::String(row.text) + ": " + *texts[i]);
    }
    reasons.setColour(juce::TextEditor::textColourId, label.findColour(juce::Label::textColourId));
    reasons.setText(lines.joinIntoString("\n"), false);
    reasons.setVisible(!lines.isEmpty());
    // Shrinks the dialog again if an earlier call had made it taller.
    if (lines.isEmpty()) {
        setSize(width, height);
        return;
    }
    // The width has to be set before the height is measured, because it decides where lines wrap;
    // the height of 1 is a placeholder. The box starts at 152 + 8 = 160.
    reasons.setBounds(reasonsX, height + reasonsGap, reasonsWidth, 1);
    // The indent counts above and below: text 34 high with an indent of 4 makes a box of 42, and
    // the dialog becomes 160 + 42 + 8 = 210 high.
    const int textHeight = reasons.getTextHeight() + 2 * reasons.getTopIndent();
    reasons.setSize(reasonsWidth, textHeight);
    setSize(width, reasons.getBottom() + reasonsBottomMargin);
}

void ZEQOpenSettingsDialog::setToggleStates(bool presets, bool inputsFlag, bool outputsFlag, bool controlsFlag)
{
    soundSettings.setToggleState(presets, juce::dontSendNotification);
    inputs.setToggleState(inputsFlag, juce::dontSendNotification);
    outputs.setToggleState(outputsFlag, juce::dontSendNotification);
    controls.setToggleState(controlsFlag, juce::dontSendNotification);
}

// Enabling is separate from ticking: a disabled toggle keeps its tick and its getter still reports
// it, so a caller wanting it off also uses setToggleStates().
void ZEQOpenSettingsDialog::setEnabledStates(bool presets, bool inputsFlag, bool outputsFlag, bool controlsFlag)
{
    soundSettings.setEnabled(presets);
    inputs.setEnabled(inputsFlag);
    outputs.setEnabled(outputsFlag);
    controls.setEnabled(controlsFlag);
}
