// The text of both programs' "Can not connect to ZEQ" box.
#pragma once

#include <juce_core/juce_core.h>

// What keeps a program from the device: the USB-serial driver library, by the
// name the link loads it under, the device itself, and `otherProgram`
// ("Roomwright" or "Setwright") holding the link.
juce::String cannotConnectMessage(const juce::String& otherProgram);
