/*
 * Both setup dialogs pass their labels and combo boxes through these helpers while building
 * themselves, which keeps the two looking alike.
 */
#include "ui/ZEQLoudspeakerSetupDialog.h"

namespace {

constexpr float labelFontHeight = 15.0f;

} // namespace

void ZEQLoudspeakerSetupDialog::styleLabel(juce::Label& label)
{
    label.setFont(juce::Font(labelFontHeight).withTypefaceStyle("Regular"));
    label.setJustificationType(juce::Justification::centredRight);
    label.setEditable(false, false, false);
    // These ids colour the editor a label opens for typing, not the label's own text.
    label.setColour(juce::TextEditor::textColourId, juce::Colours::black);
    label.setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
}

void ZEQLoudspeakerSetupDialog::styleComboBox(juce::ComboBox& box)
{
    box.setEditableText(false);
    box.setJustificationType(juce::Justification::centredLeft);
    box.setTextWhenNothingSelected({});
    box.setTextWhenNoChoicesAvailable("(no choices)");
}
