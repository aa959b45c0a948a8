#include "ui/SaveLock.h"

#include "device/zeq_safe_file.h"
#include "device/zeq_save_lock.h"
#include "device/zeq_status.h"
#include "ui/ExternalText.h"

#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

SaveLock::SaveLock(const juce::File& t, int waitMs, const juce::File& like) : target(t)
{
    const std::string likePath = like.getFullPathName().toStdString();
    why = zeq_save_lock_take_like(target.getFullPathName().toRawUTF8(), likePath.c_str(), waitMs, &lock);
}

SaveLock::~SaveLock()
{
    zeq_save_lock_release(lock);
}

int SaveLock::saveStatus() const
{
    if (!isHeld())
        return why != 0 ? why : -1;
    return zeq_save_lock_list_error(target.getFullPathName().toRawUTF8()) != 0 ? ZEQ_ERR_LOCK : 0;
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

namespace
{
// The file at `path`, a name the lock library made for `target` (`nameOf`).
juce::File fileNamedFor(const juce::File& target, char* (*nameOf)(const char*))
{
    char* path = nameOf(target.getFullPathName().toRawUTF8());
    const juce::File named(externalText(path != nullptr ? path : ""));
    std::free(path);
    return named;
}
} // namespace

juce::File saveLockFileOf(const juce::File& target)
{
    return fileNamedFor(target, zeq_save_lock_file_of);
}

namespace
{
// Why a save lock cannot list a save's files, as a clause that names it; the
// rest of a box's sentence: what that means for the save, and what to do;
// and when an open can put in order what a save cut short left under it.
struct LockTrouble
{
    juce::String clause, rest, until;
};

// What the holder of a lock met: why it cannot list (zeq_save_lock_list_error)
// and why its read-only file was not replaced (zeq_save_lock_replace_error).
struct LockErrors
{
    int list = 0, replace = 0;
};

LockErrors errorsOf(const juce::File& target)
{
    const std::string path = target.getFullPathName().toStdString();
    return {zeq_save_lock_list_error(path.c_str()), zeq_save_lock_replace_error(path.c_str())};
}

// The user who owns the file `st` describes, by name where there is one.
juce::String ownerOf(const struct stat& st)
{
    const passwd* owner = getpwuid(st.st_uid);
    return owner != nullptr ? externalText(owner->pw_name) : juce::String(st.st_uid);
}

// What a box says after why a lock cannot list: what that means for the save.
const char* const kUnlisted = ", so it cannot list the files this save would make: nothing was written or replaced. ";
const char* const kReadOnlyMedium = " (its medium is read-only)";
const char* const kElsewhere = "Please save in a different directory.";
const char* const kWhereWritable = "where it can be written";

// For the read-only lock file `lockFile` of the user's own that no copy
// could replace, made at `copy`: why, from the errno `error` the copy met
// (0: not known), and what to do.
LockTrouble notReplacedOf(const juce::File& lockFile, const juce::File& copy, int error)
{
    const juce::String named = "The save lock " + lockFile.getFullPathName()
                               + " is read-only, and no copy of it that can be written could be made beside it";
    const juce::String unlisted(kUnlisted), freeSome = "once some space is freed on its medium",
        full = unlisted + "Free some space on its medium and save again, or save on another medium.";
    switch (error) {
    case ENOSPC: return {named + " (its medium is full)", full, freeSome};
    case EDQUOT: return {named + " (your quota on its medium is used up)", full, freeSome};
    case EIO:
        return {named + " (an input/output error: its medium may be failing)",
                unlisted + "Please save on another medium.", "where its medium does not fail"};
    case EROFS: return {named + kReadOnlyMedium, unlisted + kElsewhere, "where the medium can be written"};
    case EACCES:
        return {named + " (its folder does not let you make files)",
                unlisted + "Please save in a folder where you can make files.", "where the folder can be written"};
    case EEXIST:
        return {named + ": " + copy.getFullPathName() + " is in the way (this program did not make it)",
                unlisted + "Move that file away, or make the save lock writable (it is yours).",
                "once that file is moved away"};
    default:
        return {named, unlisted + "Make it writable (it is yours), or save in a folder where you can make files.",
                "once it can be written (it is yours: make it writable)"};
    }
}

// For the lock of `target` whose holder met `errors`: its last line damaged,
// another user's, read-only, or not written.
LockTrouble troubleOf(const juce::File& target, const LockErrors& errors)
{
    const juce::File lockFile = saveLockFileOf(target);
    const juce::String named = "The save lock " + lockFile.getFullPathName(), unlisted(kUnlisted);
    if (errors.list == EBADMSG)
        return {named + " is damaged: its last line cannot be read", unlisted + "Please save under another name.",
                kWhereWritable};
    struct stat st;
    const bool found = lstat(lockFile.getFullPathName().toRawUTF8(), &st) == 0;
    if (found && st.st_uid != geteuid())
        return {named + " belongs to another user (" + ownerOf(st) + ")",
                ", whose save of this file was cut short; it cannot list the files this save would make, so nothing "
                "was written or replaced. Ask them to save the file once more, or save under another name.",
                kWhereWritable};
    // One of the user's own that a read-only project made read-only is
    // replaced by one that can be written; this one could not be.
    if (found && errors.list == EACCES)
        return notReplacedOf(lockFile, fileNamedFor(target, zeq_save_lock_replacement_of), errors.replace);
    if (errors.list == EROFS)
        return {named + " could not be written" + kReadOnlyMedium, unlisted + kElsewhere, kWhereWritable};
    return {named + " could not be written (its medium may be full, failing or read-only)",
            unlisted + "Please try to save again in a different directory.", kWhereWritable};
}

// For the lock file `lockFile` that this user cannot read (ZEQ_ERR_UNREADABLE).
LockTrouble unreadableTroubleOf(const juce::File& lockFile)
{
    const juce::String named = "The save lock " + lockFile.getFullPathName() + " cannot be read";
    const juce::String unknown = ", so which files beside it it lists is unknown: nothing was written or replaced.";
    struct stat st;
    if (lstat(lockFile.getFullPathName().toRawUTF8(), &st) == 0 && st.st_uid != geteuid())
        return {named + ": it belongs to another user (" + ownerOf(st) + ")",
                unknown + " Ask them to save the file once more, or save under another name.", {}};
    return {named + ": its permissions do not let you read it",
            unknown + " Make it readable and writable (it is yours), or save under another name.", {}};
}
} // namespace

juce::String foreignLockReason(const juce::File& target)
{
    struct stat st;
    if (lstat(saveLockFileOf(target).getFullPathName().toRawUTF8(), &st) != 0)
        return "it is gone";
    if (S_ISDIR(st.st_mode))
        return "it is a folder";
    if (S_ISLNK(st.st_mode))
        return "it is a symbolic link";
    if (!S_ISREG(st.st_mode))
        return "it is no file";
    return st.st_nlink > 1 ? "another name links to it" : "it holds something else";
}

juce::String saveLockTrouble(const juce::File& target)
{
    const LockErrors errors = errorsOf(target);
    return errors.list != 0 ? troubleOf(target, errors).clause : juce::String();
}

juce::String saveLockAwaits(const juce::File& target)
{
    const LockErrors errors = errorsOf(target);
    return errors.list != 0 ? troubleOf(target, errors).until : juce::String();
}

juce::String unreadableLockClause(const juce::File& target)
{
    return unreadableTroubleOf(saveLockFileOf(target)).clause;
}

juce::String saveLockRefusal(const juce::File& target, int status, const juce::String& otherwise)
{
    if (status != ZEQ_ERR_FOREIGN && status != ZEQ_ERR_LOCK && status != ZEQ_ERR_UNREADABLE)
        return otherwise;
    const juce::File lockFile = saveLockFileOf(target);
    if (status == ZEQ_ERR_FOREIGN)
        return lockFile.getFullPathName() + " is not a save lock of this program's own: " + foreignLockReason(target)
               + ". It was left as it is. Move it away, or save under another name.";
    if (status == ZEQ_ERR_UNREADABLE) {
        const LockTrouble trouble = unreadableTroubleOf(lockFile);
        return trouble.clause + trouble.rest;
    }
    LockErrors errors = errorsOf(target);
    if (errors.list == 0) {
        // Let go of once its save failed: taken once more, as the next save
        // would take it, to learn why.
        const SaveLock again(target, 0);
        errors = errorsOf(target);
    }
    const LockTrouble trouble = troubleOf(target, errors);
    return trouble.clause + trouble.rest;
}

void SaveLock::removeLeftovers() const
{
    // A lock that cannot list is another user's, listing their files, or a
    // damaged one: what it proves is read, never removed.
    if (saveStatus() != 0)
        return;
    for (const juce::File& f : saveLeftoversOf(target))
        if (saveLeftoverIsOwn(target, f))
            f.deleteFile();
}

int saveUnderLock(const juce::File& target, const std::function<int()>& save)
{
    const SaveLock lock(target);
    // A save makes nothing its lock cannot list.
    if (const int status = lock.saveStatus(); status != 0)
        return status;
    lock.removeLeftovers();
    return save();
}
