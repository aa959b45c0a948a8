// The loudspeaker and microphone-position names as the measurement page edits
// them: one comma-separated line split into the record's 25-byte slots, and
// the slots joined into a line again.
#pragma once

#include "roomwright/controller/ProjectState.h"

#include <juce_core/juce_core.h>

class MeasurementNames
{
public:
    // The most bytes of text a slot takes from an editor; the project-file
    // reader's 24 leave no room for a character cut at the end.
    static constexpr int kStoredBytes = kNameSize - 2;

    // Writes the name into the slot: at most kStoredBytes bytes of whole
    // UTF-8 characters, then a zero.
    static void store(char (&slot)[kNameSize], const juce::String& name);
    // Splits the line at its commas into slots 0, 1, ... (at most `count`),
    // each entry trimmed, empty ones included; slots after the last entry keep
    // their names. Returns the number of entries stored.
    static int split(const juce::String& line, char (*slots)[kNameSize], int count);
    // The first `count` names joined with ", ".
    static juce::String join(const char (*slots)[kNameSize], int count);
    // A slot's text, whatever bytes it holds.
    static juce::String nameOf(const char (&slot)[kNameSize]);
};
