// Names of presets and groups in their fixed 25-byte slots, as the dialogs
// show and store them.
#pragma once

#include "roomwright/controller/ProjectState.h"

#include <juce_core/juce_core.h>

namespace presetnames
{
// Most bytes of text a dialog stores in a slot; the project file reads one more.
constexpr int kStoredNameBytes = 23;

// The slot's text, read as UTF-8 up to its zero (or its end).
juce::String read(const char (&slot)[kNameSize]);
// Stores the text, cut after the last whole UTF-8 character within
// kStoredNameBytes bytes, followed by a zero.
void store(char (&slot)[kNameSize], const juce::String& text);
} // namespace presetnames
