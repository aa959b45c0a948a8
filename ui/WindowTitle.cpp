#include "ui/WindowTitle.h"

namespace WindowTitle {

juce::String compose(const juce::String& applicationName, const juce::String& documentName, bool online)
{
    juce::String title = applicationName;
    if (documentName.isNotEmpty())
        title << " - " << documentName;
    if (!online)
        title << " - offline";
    return title;
}

} // namespace WindowTitle
