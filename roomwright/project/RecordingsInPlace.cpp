/*
 * Takes the two recordings in turn, sets aside whatever stands at a name and then commits the
 * found file to it. A failure ends the work at once: moves already made stay made, and `moves`
 * tells how far it got.
 */
#include "roomwright/project/RecordingsInPlace.h"

#include "device/zeq_safe_file.h"

#include <string>

bool putRecordingsInPlace(const RecordingSources& sources, const CompanionNames& names, const juce::File& project,
                          juce::StringArray& kept, juce::StringArray& moves, bool& unsynced)
{
    const std::string like = project.getFullPathName().toStdString();
    for (int k = 0; k < 2; ++k) {
        if (sources.of[k] == names[k] || sources.of[k] == juce::File()) // none: saved without recordings
            continue;
        // The link is asked for separately because exists() follows it and says no when its target
        // is gone.
        if (names[k].exists() || names[k].isSymbolicLink()) {
            const juce::File apart = keepRecordingApart(names[k]);
            if (apart == juce::File()) {
                moves.add("could not be moved: " + names[k].getFileName());
                return false;
            }
            kept.add(renamedLine(names[k], apart));
            moves.add("moved: " + renamedLine(names[k], apart));
        }
        const std::string to = names[k].getFullPathName().toStdString();
        const bool moved = tookName(
            zeq_safe_commit_new(sources.of[k].getFullPathName().toRawUTF8(), to.c_str(), like.c_str()), unsynced);
        // Added for a failed move as well, before the early return.
        moves.add((moved ? "moved: " : "could not be moved: ") + renamedLine(sources.of[k], names[k]));
        if (!moved)
            return false;
    }
    return true;
}
