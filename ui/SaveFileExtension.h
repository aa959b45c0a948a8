// The file a save chooser's answer names: a name typed without an extension
// gets the type's own, so the open chooser (which lists only that type) finds
// the file again.
#pragma once

#include <juce_core/juce_core.h>

// `chosen` when it is empty (cancelled) or its name has an extension;
// otherwise `chosen` with `extension` (".zeq"). The chooser warned about the
// name as typed only, so when a file of the new name exists the user is asked
// (through the dialog seam) before it is overwritten; an empty File when not.
juce::File withSaveExtension(const juce::File& chosen, const juce::String& extension);
