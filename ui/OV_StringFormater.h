// Turns one number into the text of a plot's pointer readout, e.g. a value held
// in kHz shown as "    500 [Hz]" with the format "%7.0f [Hz]" and scale 1000.
#pragma once

#include <juce_core/juce_core.h>

class OV_StringFormater
{
public:
    // format: printf-style, with exactly one floating-point conversion.
    OV_StringFormater(const juce::String& format, float scale);
    OV_StringFormater(const OV_StringFormater&) = default;
    OV_StringFormater& operator=(const OV_StringFormater&) = default;
    virtual ~OV_StringFormater() = default;

    // The empty text for NaN or an infinity; else value * scale (single
    // precision), widened to double, through the format.
    virtual juce::String format(float value) const;

    juce::String formatString;
    float scale;
};
