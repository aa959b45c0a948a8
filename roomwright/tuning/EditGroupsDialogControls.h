// What the group and selection editors share: the look of their name editors
// and member lists, and the mapping between a member list and a bit mask.
#pragma once

#include "roomwright/controller/ProjectState.h"
#include "ui/MultiselectComboBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace groupcontrols
{
// Names the child, gives it its fixed bounds and shows it in the parent.
void place(juce::Component& parent, juce::Component& child, const juce::String& name, juce::Rectangle<int> bounds);

void setUpToggle(juce::ToggleButton& toggle, const juce::String& text, juce::Button::Listener* listener);
// A fixed caption in the dialogs' 15-point plain text.
void setUpLabel(juce::Label& label, const juce::String& text);

// A one-line name editor; Return and Escape are left to the window's buttons.
void setUpNameEditor(juce::TextEditor& editor, const juce::String& tooltip, juce::TextEditor::Listener* listener);

// A member list whose last tick the user cannot take away.
void setUpMemberList(MultiselectComboBox& list, MultiselectComboBox::Listener* listener);

// Refills the list silently: entry i (0..count - 1) becomes item i + 1 when
// `listed` is null or listed[i] is nonzero and its name is not empty, ticked
// when bit i of mask is set.
void fillList(MultiselectComboBox& list, const char (*names)[kNameSize], int count, const int32_t* listed,
              uint64_t mask);

// Bit i set for every ticked item i + 1, i = 0..count - 1, whatever the
// number of listed items (unnamed entries leave gaps in the ids).
uint64_t maskOf(const MultiselectComboBox& list, int count);
} // namespace groupcontrols
