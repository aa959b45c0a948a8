// Roomwright's "ERROR!" box: the warning icon, the message and "OK".
#pragma once

#include <juce_core/juce_core.h>

void showErrorBox(const juce::String& message);
