// Byte shapes that are not UTF-8, and valid multi-byte text as the control,
// each with the text that outside bytes must become: one U+FFFD per broken
// piece (the Unicode Standard's rule of maximal subparts), a NUL ending the
// value there.
#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <string>
#include <vector>

namespace byteshapes {

const std::string fffd = "\xEF\xBF\xBD";

struct Shape
{
    const char* what;
    std::string bytes; // as they stand in a file or on the link
    std::string text;  // the UTF-8 they read as
    bool endsValue;    // a NUL: nothing after it is part of the value
};

inline const std::vector<Shape>& all()
{
    static const std::vector<Shape> shapes = {
        {"lone continuation byte", "\x80", fffd, false},
        {"cut four-byte sequence", "\xF0\x9F\x98", fffd, false},
        {"overlong form", "\xC0\xAF", fffd + fffd, false},
        {"NUL inside the value", std::string(1, '\0'), "", true},
        {"byte 0xFF", "\xFF", fffd, false},
        {"valid multi-byte text", "\xC3\xBC\xE2\x82\xAC", "\xC3\xBC\xE2\x82\xAC", false},
    };
    return shapes;
}

// The text of `before`, the shape, then `after` (which a NUL cuts off).
inline std::string textOf(const Shape& s, const std::string& before, const std::string& after)
{
    return before + s.text + (s.endsValue ? "" : after);
}

// `text` with the value of the first line that starts with `key` and a blank
// replaced by `value` (bytes, kept as they are).
inline std::string withValue(const std::string& text, const std::string& key, const std::string& value)
{
    const size_t at = text.find("\n" + key + " ");
    if (at == std::string::npos)
        return text;
    const size_t start = at + 1, end = text.find('\n', start);
    return text.substr(0, start) + key + " = " + value + text.substr(end);
}

// Whether a String holds valid UTF-8 up to its terminator.
inline bool isValidText(const juce::String& text)
{
    const char* raw = text.toRawUTF8();
    return juce::CharPointer_UTF8::isValidString(raw, (int)std::strlen(raw) + 1);
}

} // namespace byteshapes
