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
    // SaveLock::kWaitMs for another save of that file. Lock files it makes
    // are readable by no more users than the project file, or, where it is
    // not there yet, the file `like` whose mode its files take.
    explicit ProjectLocks(const juce::File& project, const juce::File& like = {});

    bool held() const;
    // 0 when all three are held and list every file a save makes; else the
    // first lock's reason why not (SaveLock::saveStatus).
    int status() const;
    // The first of the three files whose lock was not taken as a lock of this
    // program's (ZEQ_ERR_FOREIGN), cannot be read (ZEQ_ERR_UNREADABLE), or
    // cannot list what a save makes (another user's lock file, a damaged one,
    // one that could not be written); none when there is none. Another save
    // that runs is no such trouble.
    // `status` receives that lock's status (SaveLock::saveStatus).
    juce::File troubled(int& status) const;
    // What a box says of the first lock that stops a save (saveLockRefusal);
    // empty when none does, or only another save that runs.
    juce::String refusal() const;

    // Whether files named as temporary files of saves of the project file
    // that its lock does not list are what saves of this user's cut short
    // left: its lock is held and is not another user's, or what stands at
    // its name is no lock at all (no save can hold it).
    bool unlistedAreLeftovers() const;

    // Removes, of what the three locks list, the copies that nothing needs:
    // those still as this program left them that no save finished writing
    // (never proven whole), and any whose bytes (all of them, or the first of
    // another's, as a copy cut short holds them) stand in another file of the
    // folder. These are what keeping a save apart, stopped on its way, left
    // (KeptSave). True when the locks list no file that is still there after
    // that. With `dryRun`, nothing is removed: true when all could be.
    bool removeSpareCopies(bool dryRun = false) const;

private:
    const juce::File files[3];
    const SaveLock locks[3];

    JUCE_DECLARE_NON_COPYABLE(ProjectLocks)
};
