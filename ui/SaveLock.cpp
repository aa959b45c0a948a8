#include "ui/SaveLock.h"

#include "device/zeq_safe_file.h"
#include "device/zeq_save_lock.h"
#include "device/zeq_status.h"

#include <cstdlib>
#include <string>

SaveLock::SaveLock(const juce::File& t, int waitMs) : target(t)
{
    why = zeq_save_lock_take(target.getFullPathName().toRawUTF8(), waitMs, &lock);
}

SaveLock::~SaveLock()
{
    zeq_save_lock_release(lock);
}

juce::Array<juce::File> saveLeftoversOf(const juce::File& target)
{
    juce::Array<juce::File> found;
    const std::string name = target.getFileName().toStdString(), path = target.getFullPathName().toStdString();
    for (const juce::File& f : target.getParentDirectory().findChildFiles(juce::File::findFiles, false, "*")) {
        const std::string child = f.getFileName().toStdString();
        if (zeq_safe_is_temp_name(child.c_str(), name.c_str()) && zeq_save_lock_knows_temp(path.c_str(), child.c_str()))
            found.add(f);
    }
    return found;
}

bool saveLeftoverIsOwn(const juce::File& target, const juce::File& leftover)
{
    return zeq_save_lock_owns_temp(target.getFullPathName().toRawUTF8(), leftover.getFileName().toRawUTF8()) != 0;
}

bool saveLeftoverIsWhole(const juce::File& target, const juce::File& leftover)
{
    return zeq_save_lock_whole_temp(target.getFullPathName().toRawUTF8(), leftover.getFileName().toRawUTF8()) != 0;
}

bool saveLeftoversMayBeBeside(const juce::File& target)
{
    return zeq_save_lock_file_exists(target.getFullPathName().toRawUTF8()) != 0;
}

juce::String saveLockRefusal(const juce::File& target, int status)
{
    if (status != ZEQ_ERR_FOREIGN)
        return {};
    char* path = zeq_save_lock_file_of(target.getFullPathName().toRawUTF8());
    const juce::String lockFile = juce::String::fromUTF8(path != nullptr ? path : "");
    std::free(path);
    return lockFile + " is not a save lock of this program's own: another name links to it, or it holds something "
                      "else. It was left as it is. Move it away, or save under another name.";
}

void SaveLock::removeLeftovers() const
{
    if (!isHeld())
        return;
    for (const juce::File& f : saveLeftoversOf(target))
        if (saveLeftoverIsOwn(target, f))
            f.deleteFile();
}

int saveUnderLock(const juce::File& target, const std::function<int()>& save)
{
    const SaveLock lock(target);
    if (!lock.isHeld())
        return lock.status();
    lock.removeLeftovers();
    return save();
}
