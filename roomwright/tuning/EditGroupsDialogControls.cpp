/*
 * Sets up and places the controls the group editors share, and converts between member lists and
 * bit masks. fillList and maskOf are inverse steps tied by one rule, item id = bit index + 1, so
 * neither can change its numbering alone.
 */
#include "roomwright/tuning/EditGroupsDialogControls.h"

#include "roomwright/tuning/PresetNames.h"

namespace groupcontrols
{
void place(juce::Component& parent, juce::Component& child, const juce::String& name, juce::Rectangle<int> bounds)
{
    child.setName(name);
    child.setBounds(bounds);
    parent.addAndMakeVisible(child);
}

void setUpToggle(juce::ToggleButton& toggle, const juce::String& text, juce::Button::Listener* listener)
{
    toggle.setButtonText(text);
    toggle.addListener(listener);
}

void setUpLabel(juce::Label& label, const juce::String& text)
{
    label.setText(text, juce::dontSendNotification);
    presetnames::setUpChoiceLabel(label);
}

void setUpNameEditor(juce::TextEditor& editor, const juce::String& tooltip, juce::TextEditor::Listener* listener)
{
    editor.setMultiLine(false);
    editor.setReturnKeyStartsNewLine(false);
    editor.setReadOnly(false);
    editor.setScrollbarsShown(false);
    editor.setCaretVisible(true);
    editor.setPopupMenuEnabled(true);
    editor.setTooltip(tooltip);
    editor.setEscapeAndReturnKeysConsumed(false);
    editor.addListener(listener);
}

void setUpMemberList(MultiselectComboBox& list, MultiselectComboBox::Listener* listener)
{
    list.allowEmptySelection = false;
    list.addListener(listener);
}

void fillList(MultiselectComboBox& list, const char (*names)[kNameSize], int count, const int32_t* listed,
              uint64_t mask)
{
    list.clear();
    // The mask has 64 bits, and shifting a 64-bit value by 64 or more is undefined in C++, so the
    // loop stops there whatever the count.
    for (int i = 0; i < count && i < 64; ++i) {
        // A skipped entry leaves its id unused instead of moving later ones up: with entry 1
        // filtered out, entries 0 and 2 are still items 1 and 3.
        if (listed != nullptr && listed[i] == 0)
            continue;
        list.addItem(presetnames::read(names[i]), i + 1); // an empty name adds nothing
        if ((mask >> i) & 1u)
            list.setItemTicked(i + 1, true);
    }
}

uint64_t maskOf(const MultiselectComboBox& list, int count)
{
    uint64_t mask = 0;
    // Asks by id up to the member count, as gaps make the number of items useless as a limit.
    // Ticks on items 1 and 3 give 1 + 4 = 5. The one being shifted is 64 bits wide so that bits
    // above 31 work.
    for (int i = 0; i < count && i < 64; ++i)
        if (list.isItemTicked(i + 1))
            mask |= uint64_t {1} << i;
    return mask;
}
} // namespace groupcontrols
