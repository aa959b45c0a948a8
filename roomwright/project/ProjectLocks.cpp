#include "roomwright/project/ProjectLocks.h"

#include "device/zeq_save_lock.h"
#include "device/zeq_status.h"

#include <errno.h>

#include <algorithm>

namespace
{
// The file whose mode the project's new files take.
juce::File modeSource(const juce::File& project, const juce::File& like)
{
    return project.existsAsFile() || like == juce::File() ? project : like;
}
} // namespace

ProjectLocks::ProjectLocks(const juce::File& project, const juce::File& like)
    : files {project, companionsOf(project).excitation, companionsOf(project).measurement},
      // A recording's lock is as narrow as the project file, whose mode a new recording takes.
      locks {SaveLock(files[0], SaveLock::kWaitMs, like), SaveLock(files[1], SaveLock::kWaitMs, modeSource(project, like)),
             SaveLock(files[2], SaveLock::kWaitMs, modeSource(project, like))}
{
}

bool ProjectLocks::held() const
{
    for (const SaveLock& lock : locks)
        if (!lock.isHeld())
            return false;
    return true;
}

int ProjectLocks::status() const
{
    for (const SaveLock& lock : locks)
        if (const int why = lock.saveStatus(); why != 0)
            return why;
    return 0;
}

juce::File ProjectLocks::troubled(int& status) const
{
    for (int i = 0; i < 3; ++i) {
        status = locks[i].saveStatus();
        if (status == ZEQ_ERR_FOREIGN || (locks[i].isHeld() && status != 0))
            return files[i];
    }
    status = 0;
    return {};
}

juce::String ProjectLocks::refusal() const
{
    for (int i = 0; i < 3; ++i)
        if (const int why = locks[i].saveStatus(); why != 0)
            return saveLockRefusal(files[i], why);
    return {};
}

bool ProjectLocks::unlistedAreLeftovers() const
{
    const int why = locks[0].saveStatus();
    if (why == ZEQ_ERR_FOREIGN)
        return true;
    const int error = zeq_save_lock_list_error(files[0].getFullPathName().toRawUTF8());
    return locks[0].isHeld() && error != EACCES && error != EROFS;
}

bool ProjectLocks::removeCopiesWholeElsewhere() const
{
    if (status() != 0)
        return false; // another user's, a damaged one, or another save that runs: nothing is theirs to judge
    juce::Array<juce::File> listed;
    for (const juce::File& file : files)
        listed.addArray(saveLeftoversOf(file));
    // Elsewhere: any other file of the folder, but what these locks list and the locks.
    const auto elsewhere = [&listed](const juce::File& f) {
        return !listed.contains(f) && !f.getFileName().endsWith(".saving-lock");
    };
    bool remaining = false;
    for (int i = 0; i < 3; ++i)
        for (const juce::File& leftover : saveLeftoversOf(files[i])) {
            const juce::Array<juce::File> others = regularFilesBeside(leftover, elsewhere);
            const bool whole = saveLeftoverIsOwn(files[i], leftover)
                               && std::any_of(others.begin(), others.end(), [&leftover](const juce::File& other) {
                                      return other.hasIdenticalContentTo(leftover);
                                  });
            remaining = remaining || !whole || !leftover.deleteFile();
        }
    return !remaining;
}
