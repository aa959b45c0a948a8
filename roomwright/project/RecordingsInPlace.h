// Recordings a save cut short left under temporary names, put where an open
// of their project finds them: at their own names.
#pragma once

#include "roomwright/project/RecordingsFolder.h"

// Moves the recordings of `sources` that are still under temporary names to
// their names `names`, stopping at the first that cannot be moved. A file
// standing at a name (the older recording a save cut short meant to replace,
// or a file it had yet to keep apart) is first kept under a new name: `kept`
// receives a line for it; one put there after that is never replaced. Each
// takes the mode of the project file `project`, as its save would have given
// it. `moves` receives a line for each move made or tried; `unsynced` is set
// where a move took its name but the folder could not be flushed to disk.
// False when one failed.
bool putRecordingsInPlace(const RecordingSources& sources, const CompanionNames& names, const juce::File& project,
                          juce::StringArray& kept, juce::StringArray& moves, bool& unsynced);
