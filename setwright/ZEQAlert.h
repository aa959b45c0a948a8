// Setwright's boxes, all through the dialog seam: information icon, modal; the
// first button answers 1; with two buttons the second answers 0 and takes
// Escape; with three the second answers 2 and the third answers 0 with Escape.
#pragma once

#include "ui/Dialogs.h"

namespace ZEQAlert {

int ask(const juce::String& title, const juce::String& message, const juce::StringArray& buttons,
        juce::Component* custom = nullptr);

} // namespace ZEQAlert
