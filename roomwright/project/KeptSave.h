// A newer save that a save cut short left beside a project, kept as a project
// of its own ("<name> (interrupted save).zeqc") as a save of it would be made,
// holding the locks of its three files: its recordings copied beside their
// new names (listed in those locks, and proven whole there once on disk), its
// project file moved there, then the copies given their names. Until the
// project file moves, the newer save waits where it was, whole with its
// recordings; once it has moved, the kept project's own open puts whatever
// still waits in order, and nothing moves back. Nothing the newer save had
// is removed here.
#pragma once

#include "roomwright/project/RecordingsFolder.h"

struct KeepingApart
{
    juce::StringArray moves; // a line for each step made or tried, for the user
    bool unsynced = false;   // a move took its name, but its folder could not be flushed to disk
    bool cancelled = false;  // the user cancelled the copies: nothing changed
    // The project file is at its kept name, but not all of its recordings
    // took theirs: they wait beside it under temporary names its locks list.
    bool waiting = false;
};

// The tags of the names files are kept under (keptProjectNameFor): a newer
// save its lock proves whole; a file its lock proves a save left, but not
// whole; a file named like a save's temporary file that nothing proves a
// save's own (no lock lists it, or the file at a listed name is another).
extern const char* const kInterruptedSaveTag;
extern const char* const kLeftByASaveTag;
extern const char* const kNamedLikeATemporaryFileTag;

// The name under which a newer save of `project` is kept, tagged `tag`
// (keptProjectNameFor): one whose save locks list no file still there, once
// the copies they list that nothing needs are removed (ProjectLocks::
// removeSpareCopies: those an open or save keeping a save apart made before
// it was stopped); a name whose locks list the only copy of a recording
// waiting for it is never chosen again. With `dryRun`, nothing is removed:
// the name it would be, for a question asked first.
juce::File keptSaveNameFor(const juce::File& project, const juce::String& tag, bool dryRun = false);

// The user's line for `save` kept as `keptAs`: where it went, and with
// what of its recordings.
juce::String keptSaveLine(const NewerSave& save, const juce::File& keptAs);

// Puts in order what keeping a save of `project` apart left when it was cut
// short, holding the locks of each kept name's files: where a kept project
// file is there, the copies of its recordings that wait under temporary
// names take their names; where none is, the copies its locks list that
// nothing needs go (removeSpareCopies). Done by the opens and saves of
// `project`, so nothing a keeping left waits under a temporary name for
// good. Returns what was moved, for the user (empty where nothing was);
// `unsynced` as KeepingApart's.
juce::String tidyKeptSaves(const juce::File& project, bool& unsynced);

// Keeps `newer` as the project `keptAs` (a name keptSaveNameFor gave),
// its files taking the mode of the file `modeOf` (the project's). The copies
// are made behind a progress window when they are large. True when the kept
// project is whole at its name; false when a step failed or the user
// cancelled (see `result`). A failure before the project file moved leaves
// the newer save where it was, to be found again; the copies made for it go.
// One after it leaves the kept project with the copies that could not take
// their names waiting beside it (`result.waiting`).
bool keepSaveApart(const NewerSave& newer, const juce::File& keptAs, const juce::File& modeOf, KeepingApart& result);
