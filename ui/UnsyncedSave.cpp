/*
 * Words the outcome of a failed or unsynced save for a box, leaving lock troubles to
 * saveLockRefusal.
 */
#include "ui/UnsyncedSave.h"

#include "device/zeq_status.h"
#include "ui/SaveLock.h"

juce::String unsyncedSaveText(const juce::String& done, const juce::String& what)
{
    return done + ", but its folder could not be written to disk, so " + what
           + " may not outlast a power cut or the removal of the medium.";
}

juce::String saveFailureText(const juce::File& target, int status, const juce::String& advice)
{
    // Caught first, as saveLockRefusal would answer this status with the advice alone.
    if (status == ZEQ_ERR_SYNC)
        return unsyncedSaveText(target.getFullPathName() + " was saved", "the save") + "\n" + advice;
    return saveLockRefusal(target, status, advice);
}
