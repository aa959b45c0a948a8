// A main window's title in both programs: the application's name, then the
// open document's name once there is one, then " - offline" while no device
// is open ("Roomwright - proj1 - offline").
#pragma once

#include <juce_core/juce_core.h>

namespace WindowTitle {

juce::String compose(const juce::String& applicationName, const juce::String& documentName, bool online);

} // namespace WindowTitle
