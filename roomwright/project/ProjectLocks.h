// The save locks of a measurement project's three files (ui/SaveLock.h),
// taken in the order every save and open of the project takes them, so that
// two of them never wait on each other.
#pragma once

#include "roomwright/project/ProjectCompanions.h"
#include "ui/SaveLock.h"

class ProjectLocks
{
public:
    // Takes the locks of `project` and its recordings, each waiting at most
    // SaveLock::kWaitMs for another save of that file.
    explicit ProjectLocks(const juce::File& project);

    bool held() const;
    // 0 when all three are held and list every file a save makes; else the
    // first lock's reason why not (SaveLock::saveStatus).
    int status() const;
    // The first of the three files whose lock was not taken as a lock of this
    // program's (ZEQ_ERR_FOREIGN) or cannot list what a save makes (another
    // user's lock file, a damaged one, one that could not be written); none
    // when there is none. Another save that runs is no such trouble.
    // `status` receives that lock's status (SaveLock::saveStatus).
    juce::File troubled(int& status) const;
    // What a box says of the first lock that stops a save (saveLockRefusal);
    // empty when none does, or only another save that runs.
    juce::String refusal() const;

    // Removes what saves of the three files cut short left (SaveLock::removeLeftovers).
    void removeLeftovers() const;

    // Whether saves of the three files of `project` may have left temporary
    // files beside them (saveLeftoversMayBeBeside).
    static bool mayHaveLeftovers(const juce::File& project);

private:
    const juce::File files[3];
    const SaveLock locks[3];

    JUCE_DECLARE_NON_COPYABLE(ProjectLocks)
};
