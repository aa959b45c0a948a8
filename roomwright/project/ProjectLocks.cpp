#include "roomwright/project/ProjectLocks.h"

#include "device/zeq_save_lock.h"
#include "device/zeq_status.h"

#include <errno.h>

#include <algorithm>
#include <cstring>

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
        if (status == ZEQ_ERR_FOREIGN || status == ZEQ_ERR_UNREADABLE || (locks[i].isHeld() && status != 0))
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

namespace
{
// Whether the bytes of `part` are the first bytes of `whole`: all of them,
// or fewer, as a copy cut short holds them.
bool beginsWith(const juce::File& whole, const juce::File& part)
{
    if (part.getSize() > whole.getSize())
        return false;
    juce::FileInputStream a(whole), b(part);
    if (!a.openedOk() || !b.openedOk())
        return false;
    char x[1 << 16], y[1 << 16];
    for (;;) {
        const int got = b.read(y, (int)sizeof y);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (a.read(x, got) != got || std::memcmp(x, y, (size_t)got) != 0)
            return false;
    }
}
} // namespace

bool ProjectLocks::removeSpareCopies(bool dryRun) const
{
    if (status() != 0)
        return false; // another user's, a damaged one, or another save that runs: nothing is theirs to judge
    juce::Array<juce::File> listed;
    for (const juce::File& file : files)
        listed.addArray(saveLeftoversOf(file));
    // Elsewhere: any other file of the folder, but what these locks list and the locks.
    const auto elsewhere = [&listed](const juce::File& f) {
        return !listed.contains(f) && !f.getFileName().contains(".saving-lock");
    };
    bool remaining = false;
    for (int i = 0; i < 3; ++i)
        for (const juce::File& leftover : saveLeftoversOf(files[i])) {
            // Unfinished: this program's, never proven whole. Or every byte of it stands in another file.
            bool spare = saveLeftoverIsOwn(files[i], leftover) && !saveLeftoverIsWhole(files[i], leftover);
            if (!spare) {
                const juce::Array<juce::File> others = regularFilesBeside(leftover, elsewhere);
                spare = std::any_of(others.begin(), others.end(),
                                    [&leftover](const juce::File& other) { return beginsWith(other, leftover); });
            }
            remaining = remaining || !spare || (!dryRun && !leftover.deleteFile());
        }
    return !remaining;
}
