// Names of presets and groups in their fixed 25-byte slots, as the dialogs
// show and store them, and the preset lists of the choice dialogs.
#pragma once

#include "roomwright/controller/ProjectState.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace presetnames
{
// Most bytes of text a dialog stores in a slot; the project file reads one more.
constexpr int kStoredNameBytes = 23;

// The slot's text, read as UTF-8 up to its zero (or its end).
juce::String read(const char (&slot)[kNameSize]);
// Stores the text, cut after the last whole UTF-8 character within
// kStoredNameBytes bytes, followed by a zero.
void store(char (&slot)[kNameSize], const juce::String& text);

// Appends one item per switched-on preset i of `count` whose name is not
// empty, with id firstId + i; presets that are off or unnamed leave a gap.
void addActivePresets(juce::ComboBox& combo, const int32_t* on, const char (*names)[kNameSize], int count,
                      int firstId);

// The common look of the choice dialogs' combos (not editable, text on the
// left, "(no choices)" when empty) and labels (15-point plain text).
void setUpChoiceCombo(juce::ComboBox& combo, juce::ComboBox::Listener* listener);
void setUpChoiceLabel(juce::Label& label, juce::Justification justification = juce::Justification::centredLeft);
// Shows the combo's first item, if any, without notifying: a choice combo
// with items never starts empty, whatever ids its items have.
void selectFirstItem(juce::ComboBox& combo);
} // namespace presetnames
