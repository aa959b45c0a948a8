// Setwright's boxes, all through the dialog seam, modal: the information icon,
// or the warning icon for a box that reports a failure or warns (warn); the
// first button answers 1; with two buttons the second answers 0 and takes
// Escape; with three the second answers 2 and the third answers 0 with Escape.
#pragma once

#include "ui/Dialogs.h"

namespace ZEQAlert {

// The request ask() shows.
AlertRequest request(const juce::String& title, const juce::String& message, const juce::StringArray& buttons,
                     juce::Component* custom = nullptr);

int ask(const juce::String& title, const juce::String& message, const juce::StringArray& buttons,
        juce::Component* custom = nullptr);

// As request() and ask(), with the warning icon.
AlertRequest warning(const juce::String& title, const juce::String& message, const juce::StringArray& buttons);
int warn(const juce::String& title, const juce::String& message, const juce::StringArray& buttons);

// A box whose Escape answers `escapeButton` (an index into `buttons`), for
// boxes where Escape must not start anything. Returns the index of the
// button pressed; a box dismissed otherwise counts as Escape.
int choose(const juce::String& title, const juce::String& message, const juce::StringArray& buttons,
           int escapeButton);

} // namespace ZEQAlert
