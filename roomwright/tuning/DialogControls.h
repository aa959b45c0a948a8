// The common look of the tuning dialogs' choice combos and captions.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace dialogcontrols
{
// Not editable, text on the left, an empty text when nothing is selected and
// "(no choices)" without items; the listener hears its changes.
void setUpCombo(juce::ComboBox& combo, juce::ComboBox::Listener* listener);
// Shows the first listed item, if any, without notifying: a combo with items
// never starts empty, whatever ids its items have.
void selectFirstItem(juce::ComboBox& combo);
// A fixed caption in the 15-point plain "Regular" font, not editable.
void setUpLabel(juce::Label& label, juce::Justification justification = juce::Justification::centredLeft);
} // namespace dialogcontrols
