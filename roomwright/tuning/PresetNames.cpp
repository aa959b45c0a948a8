#include "roomwright/tuning/PresetNames.h"

#include <cstring>

namespace presetnames
{
juce::String read(const char (&slot)[kNameSize])
{
    return juce::String::fromUTF8(slot, (int)strnlen(slot, kNameSize));
}

void store(char (&slot)[kNameSize], const juce::String& text)
{
    const char* utf8 = text.toRawUTF8();
    const size_t length = std::strlen(utf8);
    size_t cut = std::min(length, (size_t)kStoredNameBytes);
    // Back up to the start of the character the limit falls in.
    while (cut < length && cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80)
        --cut;
    std::memset(slot, 0, sizeof slot);
    std::memcpy(slot, utf8, cut);
}
} // namespace presetnames
