// What a save cut short left of a measurement project, looked for when the
// project is opened and the recordings beside it are not the ones its file
// names. A save replaces the project file first and its recordings after it,
// so a project file whose recordings are still under their temporary names
// is completed. A newer project file left under its temporary name (by saves
// that replaced the recordings first) that matches the recordings is offered
// to the user. Recordings that belong to neither are renamed, never deleted.
// Everything is done holding the save locks of the project's three files, so
// a save running in another window is never taken for one cut short.
#pragma once

#include "roomwright/controller/ProjectCompanions.h"

class InterruptedSave
{
public:
    // `stated`: what the project file, as the load read it, says of its recordings.
    InterruptedSave(const juce::File& project, const RecordingFacts& stated);

    // Looks and acts; asks the user (through the dialog seam) before a newer
    // save takes the place of the project file. False when the user cancelled
    // the open (nothing changed then); else the project's files, as they are
    // now, are to be read. Nothing is done while another save of the project
    // runs.
    bool recover();

    // What was renamed, and to what, for the user; empty when nothing was.
    const juce::String& note() const noexcept { return kept; }

private:
    const juce::File project;
    const CompanionNames names;
    const RecordingFacts stated;
    juce::String kept;
};
