#include "ui/WindowTitle.h"

#include "ui/ExternalText.h"

namespace WindowTitle {

juce::String compose(const juce::String& applicationName, const juce::String& documentName, bool online)
{
    juce::String title = applicationName;
    if (documentName.isNotEmpty())
        title << " - " << externalText(documentName); // a file name's broken bytes reach the window manager as U+FFFD
    if (!online)
        title << " - offline";
    return title;
}

} // namespace WindowTitle
