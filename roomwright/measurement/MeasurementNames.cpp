/*
 * Turns one comma-separated line into fixed-size name slots through split and store, and back into
 * a line through join and nameOf.
 */
#include "roomwright/measurement/MeasurementNames.h"
#include "ui/ExternalText.h"

#include <cstring>

void MeasurementNames::store(char (&slot)[kNameSize], const juce::String& name)
{
    const char* text = name.toRawUTF8();
    size_t length = std::strlen(text);
    if (length > static_cast<size_t>(kStoredBytes)) {
        // With 25-byte slots the limit is 23: if a two-byte character fills bytes 22 and 23,
        // length drops to 22 and the whole character goes.
        length = kStoredBytes;
        // Back off over continuation bytes to the start of the cut character.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xc0) == 0x80)
            --length;
    }
    // Zeroing the whole slot supplies the terminator and clears the tail of a longer earlier name.
    std::memset(slot, 0, sizeof slot);
    std::memcpy(slot, text, length);
}

int MeasurementNames::split(const juce::String& line, char (*slots)[kNameSize], int count)
{
    juce::String rest = line;
    int i = 0;
    while (rest.isNotEmpty() && i < count) {
        const int comma = rest.indexOfChar(',');
        const juce::String entry = comma < 0 ? rest : rest.substring(0, comma);
        store(slots[i], entry.trim());
        // Nothing follows a trailing comma, so "A," stores one entry, while "A,,B" stores three.
        rest = comma < 0 ? juce::String() : rest.substring(comma + 1);
        ++i;
    }
    return i;
}

juce::String MeasurementNames::join(const char (*slots)[kNameSize], int count)
{
    juce::StringArray names;
    for (int i = 0; i < count; ++i)
        names.add(nameOf(slots[i]));
    return names.joinIntoString(", ");
}

juce::String MeasurementNames::nameOf(const char (&slot)[kNameSize])
{
    return externalText(slot, kNameSize - 1);
}
