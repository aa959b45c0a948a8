#include "ui/SaveLock.h"

#include "device/zeq_safe_file.h"
#include "device/zeq_save_lock.h"

#include <string>

SaveLock::SaveLock(const juce::File& t, int waitMs) : target(t)
{
    why = zeq_save_lock_take(target.getFullPathName().toRawUTF8(), waitMs, &lock);
}

SaveLock::~SaveLock()
{
    zeq_save_lock_release(lock);
}

juce::Array<juce::File> saveLeftoversOf(const juce::File& target, SaveLock::InnerTempName inner)
{
    juce::Array<juce::File> found;
    const std::string name = target.getFileName().toStdString(), path = target.getFullPathName().toStdString();
    for (const juce::File& f : target.getParentDirectory().findChildFiles(juce::File::findFiles, false, "*")) {
        const std::string child = f.getFileName().toStdString();
        const size_t head = inner != nullptr ? inner(child.c_str()) : 0;
        const std::string temp = child.substr(0, head > 0 ? head : child.size());
        if (zeq_safe_is_temp_name(temp.c_str(), name.c_str()) && zeq_save_lock_knows_temp(path.c_str(), temp.c_str()))
            found.add(f);
    }
    return found;
}

bool saveLeftoversMayBeBeside(const juce::File& target)
{
    return zeq_save_lock_file_exists(target.getFullPathName().toRawUTF8()) != 0;
}

void SaveLock::removeLeftovers(InnerTempName inner) const
{
    if (!isHeld())
        return;
    for (const juce::File& f : saveLeftoversOf(target, inner))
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
