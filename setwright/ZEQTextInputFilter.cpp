#include "setwright/ZEQTextInputFilter.h"

#include "device/zeq_settings.h"

juce::String ZEQTextInputFilter::filterNewText(juce::TextEditor&, const juce::String& newInput)
{
    char text[bufferSize] = {};
    // Whole characters only: copyToUTF8 never splits one.
    newInput.copyToUTF8(text, sizeof text);
    zeq_sanitize_name(text);
    return juce::String::fromUTF8(text);
}
