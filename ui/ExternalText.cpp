#include "ui/ExternalText.h"

#include <cstring>
#include <string>

namespace
{
const char kReplacementUtf8[] = "\xEF\xBF\xBD"; // U+FFFD in UTF-8

// Bytes of the sequence a lead byte starts, with the range its second byte
// must lie in (later bytes are 0x80..0xBF): the well-formed sequences of
// UTF-8, without overlong forms, surrogates or values above U+10FFFF.
// 0 for a byte that starts none.
struct Utf8Lead
{
    int length;
    unsigned char low, high;
};

Utf8Lead utf8LeadOf(unsigned char b)
{
    if (b < 0x80)
        return {1, 0, 0};
    if (b >= 0xC2 && b <= 0xDF)
        return {2, 0x80, 0xBF};
    if (b == 0xE0)
        return {3, 0xA0, 0xBF};
    if (b == 0xED)
        return {3, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF)
        return {3, 0x80, 0xBF};
    if (b == 0xF0)
        return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3)
        return {4, 0x80, 0xBF};
    if (b == 0xF4)
        return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

// How many bytes from `at` form a whole sequence (its length), or, when they
// do not, the negated length of the broken piece (at least 1), which stands
// for one U+FFFD.
int utf8SequenceAt(const unsigned char* at, const unsigned char* end)
{
    const Utf8Lead lead = utf8LeadOf(*at);
    if (lead.length == 0)
        return -1;
    for (int k = 1; k < lead.length; ++k) {
        const unsigned char low = k == 1 ? lead.low : 0x80;
        const unsigned char high = k == 1 ? lead.high : 0xBF;
        if (at + k >= end || at[k] < low || at[k] > high)
            return -k;
    }
    return lead.length;
}
} // namespace

juce::String externalText(const char* bytes, size_t size, int maxChars)
{
    if (bytes == nullptr)
        return {};
    const auto* at = reinterpret_cast<const unsigned char*>(bytes);
    const void* nul = std::memchr(bytes, 0, size);
    const auto* end = nul != nullptr ? static_cast<const unsigned char*>(nul) : at + size;

    std::string text;
    int chars = 0;
    while (at < end) {
        if (maxChars >= 0 && chars == maxChars) {
            text += "...";
            break;
        }
        const int n = utf8SequenceAt(at, end);
        if (n > 0)
            text.append(reinterpret_cast<const char*>(at), static_cast<size_t>(n));
        else
            text += kReplacementUtf8;
        at += n > 0 ? n : -n;
        ++chars;
    }
    // Valid UTF-8 now, so the framework's copy of it is exact.
    return juce::String(juce::CharPointer_UTF8(text.data()), juce::CharPointer_UTF8(text.data() + text.size()));
}

juce::String externalText(const juce::String& text)
{
    const char* bytes = text.toRawUTF8();
    return externalText(bytes, std::strlen(bytes));
}
