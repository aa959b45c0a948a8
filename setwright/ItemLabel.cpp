#include "setwright/ItemLabel.h"

#include "ui/ExternalText.h"

#include <cstring>

juce::String itemlabel::of(const char* name, size_t size, const char* fallback, int index)
{
    const juce::String text = externalText(name, size);
    // A blank name would make an empty item, which a list leaves out.
    if (text.trim().isEmpty())
        return juce::String(fallback) + juce::String(index + 1);
    return text;
}
