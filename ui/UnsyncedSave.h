// The words both programs' boxes use for a save whose files took their names
// but whose folder could not be flushed to disk (ZEQ_ERR_SYNC): it is made,
// but is not known to last.
#pragma once

#include <juce_core/juce_core.h>

// `done` (what took place: "The new project file ... is in place"), then
// that `what` ("the save") may not outlast a power cut or the removal of the
// medium, as one sentence.
juce::String unsyncedSaveText(const juce::String& done, const juce::String& what);

// What a box says of a save of the one file `target` that returned the
// nonzero `status`: that the file was saved but may not last (ZEQ_ERR_SYNC),
// then `advice`; why its save lock stopped it (saveLockRefusal); else
// `advice`.
juce::String saveFailureText(const juce::File& target, int status, const juce::String& advice);
