// The file a save chooser's answer names: it always ends in the type's
// extension, so the open chooser (which lists only that type) finds the file
// again, and names derived from it (a project's recordings) come from the
// whole name the user gave.
#pragma once

#include <juce_core/juce_core.h>

// `chosen` when it is empty (cancelled) or its name already ends in
// `extension` (".zeq"); otherwise `chosen` with `extension` appended, also
// after a dot of its own ("measured.v2" becomes "measured.v2.zeqc"). The
// chooser warned about the name as typed only, so when a file of the new
// name exists the user is asked (through the dialog seam) before it is
// overwritten; an empty File when not.
juce::File withSaveExtension(const juce::File& chosen, const juce::String& extension);

// The same name, for a caller that asks before overwriting itself: never asks.
juce::File savedNameFor(const juce::File& chosen, const juce::String& extension);

// True when the name of `file` ends in `extension` after at least one
// character of its own, compared as the platform compares file names.
bool endsInExtension(const juce::File& file, const juce::String& extension);
