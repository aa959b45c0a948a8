// The file choosers of project and settings files: they open in the last
// data folder and go through the dialog seam.
#pragma once

#include "ui/Dialogs.h"

// A file matching `pattern` chosen in the last data folder; an empty File
// when cancelled. Saving warns before overwriting.
juce::File chooseDataFile(const juce::String& title, const juce::String& pattern, FileRequest::Kind kind);

// A file to save as, chosen in the last data folder: a name typed without an
// extension gets `extension` (".zeqc"), and when a file of that name exists
// the user is asked before it is overwritten. An empty File when cancelled.
juce::File chooseDataFileToSave(const juce::String& title, const juce::String& extension);

// The same without either question: for a save that asks itself, once it
// knows everything it would replace or remove.
juce::File chooseDataFileToSaveUnasked(const juce::String& title, const juce::String& extension);
