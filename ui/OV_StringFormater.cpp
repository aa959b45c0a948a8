/*
 * Scales a number and prints it in two passes of the same format, first to measure the text, then
 * to write it.
 */
#include "ui/OV_StringFormater.h"

#include <cmath>
#include <cstdio>
#include <vector>

OV_StringFormater::OV_StringFormater(const juce::String& format, float scale_)
    : formatString(format), scale(scale_)
{
}

juce::String OV_StringFormater::format(float value) const
{
    if (!std::isfinite(value))
        return {};

    const float scaled = value * scale;
    const double arg = scaled;
    const char* fmt = formatString.toRawUTF8();

    // The format is the program's own, never typed by a user.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int length = std::snprintf(nullptr, 0, fmt, arg);
    if (length < 0)
        return {};
    // One byte more for the closing zero: "    500 [Hz]" has 12 characters and needs 13 bytes.
    std::vector<char> text(static_cast<size_t>(length) + 1);
    std::snprintf(text.data(), text.size(), fmt, arg);
#pragma GCC diagnostic pop
    return juce::String::fromUTF8(text.data(), length);
}
