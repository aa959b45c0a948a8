/*
 * Converts preset names between fixed byte slots and strings, and fills and styles the controls of
 * the choice dialogs. The functions keep no state and work on what the caller passes in.
 */
#include "roomwright/tuning/PresetNames.h"
#include "ui/ExternalText.h"

#include <cstring>

namespace presetnames
{
juce::String read(const char (&slot)[kNameSize])
{
    return externalText(slot, kNameSize);
}

// The cut falls back to a character boundary: if a two-byte character occupies bytes 22 and 23,
// the limit of 23 lands on its second byte, so the cut moves to 22 and the whole character is
// dropped.
void store(char (&slot)[kNameSize], const juce::String& text)
{
    const char* utf8 = text.toRawUTF8();
    const size_t length = std::strlen(utf8);
    size_t cut = std::min(length, (size_t)kStoredNameBytes);
    // Back up to the start of the character the limit falls in.
    while (cut < length && cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80)
        --cut;
    // Clearing the whole slot first supplies the ending zero and wipes the tail of a longer
    // earlier name.
    std::memset(slot, 0, sizeof slot);
    std::memcpy(slot, utf8, cut);
}

void addActivePresets(juce::ComboBox& combo, const int32_t* on, const char (*names)[kNameSize], int count,
                      int firstId)
{
    for (int i = 0; i < count; ++i) {
        const juce::String name = read(names[i]);
        if (on[i] != 0 && name.isNotEmpty())
            combo.addItem(name, firstId + i);
    }
}
// The combo keeps a plain pointer to the listener, so the listener must outlive it or be removed
// first.
void setUpChoiceCombo(juce::ComboBox& combo, juce::ComboBox::Listener* listener)
{
    combo.setEditableText(false);
    combo.setJustificationType(juce::Justification::centredLeft);
    combo.setTextWhenNothingSelected({});
    combo.setTextWhenNoChoicesAvailable("(no choices)");
    combo.addListener(listener);
}

void setUpChoiceLabel(juce::Label& label, juce::Justification justification)
{
    label.setFont(juce::Font(15.0f, juce::Font::plain).withTypefaceStyle("Regular"));
    label.setJustificationType(justification);
    label.setEditable(false, false, false);
}

void selectFirstItem(juce::ComboBox& combo)
{
    if (combo.getNumItems() > 0)
        combo.setSelectedItemIndex(0, juce::dontSendNotification);
}
} // namespace presetnames
