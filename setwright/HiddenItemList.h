// A combo box of named items some of which are hidden: the hidden ones are
// left out, except the one in use, which is listed and turns the box's text
// red so the user sees it is hidden. Used for the preset and input lists.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace hiddenitemlist {

const juce::Colour hiddenInUseColour { 0xffff0000 };

// Refills `box` silently with items 0..count-1 (id = item + 1) and selects `inUse` + 1.
inline void fill(juce::ComboBox& box, int count, const std::function<bool(int)>& hidden,
                 const std::function<juce::String(int)>& name, int inUse)
{
    box.clear(juce::dontSendNotification);
    box.setColour(juce::ComboBox::textColourId, box.getLookAndFeel().findColour(juce::ComboBox::textColourId));
    for (int i = 0; i < count; ++i) {
        if (!hidden(i)) {
            box.addItem(name(i), i + 1);
        } else if (i == inUse) {
            box.addItem(name(i), i + 1);
            box.setColour(juce::ComboBox::textColourId, hiddenInUseColour);
        }
    }
    box.setSelectedId(inUse + 1, juce::dontSendNotification);
}

} // namespace hiddenitemlist
