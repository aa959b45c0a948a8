#include "roomwright/project/ProjectLocks.h"

#include "device/zeq_status.h"

ProjectLocks::ProjectLocks(const juce::File& project)
    : files {project, companionsOf(project).excitation, companionsOf(project).measurement},
      locks {SaveLock(files[0]), SaveLock(files[1]), SaveLock(files[2])}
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

void ProjectLocks::removeLeftovers() const
{
    for (const SaveLock& lock : locks)
        lock.removeLeftovers();
}

bool ProjectLocks::mayHaveLeftovers(const juce::File& project)
{
    const CompanionNames n = companionsOf(project);
    return saveLeftoversMayBeBeside(project) || saveLeftoversMayBeBeside(n.excitation)
           || saveLeftoversMayBeBeside(n.measurement);
}
