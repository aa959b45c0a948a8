/*
 * Applies one fixed look to combos and labels that callers own, and picks a starting entry without
 * telling listeners; it keeps no state.
 */
#include "roomwright/tuning/DialogControls.h"

namespace
{
constexpr float kLabelFontHeight = 15.0f;
} // namespace

namespace dialogcontrols
{
void setUpCombo(juce::ComboBox& combo, juce::ComboBox::Listener* listener)
{
    combo.setEditableText(false);
    combo.setJustificationType(juce::Justification::centredLeft);
    combo.setTextWhenNothingSelected({});
    combo.setTextWhenNoChoicesAvailable("(no choices)");
    // The combo keeps a bare pointer, so the listener must outlive it or be removed first.
    combo.addListener(listener);
}

void selectFirstItem(juce::ComboBox& combo)
{
    if (combo.getNumItems() > 0)
        combo.setSelectedItemIndex(0, juce::dontSendNotification);
}

void setUpLabel(juce::Label& label, juce::Justification justification)
{
    label.setFont(juce::Font(kLabelFontHeight, juce::Font::plain).withTypefaceStyle("Regular"));
    label.setJustificationType(justification);
    label.setEditable(false, false, false);
}
} // namespace dialogcontrols
