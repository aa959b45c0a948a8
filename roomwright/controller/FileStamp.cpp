/*
 * Identifies a file by its stat fields or by a digest of its content. stampOf follows links and
 * accepts regular files only, while linkStampOf looks at the link itself and accepts links only;
 * what fails the test gets a default FileStamp.
 */
#include "roomwright/controller/FileStamp.h"

#include "device/zeq_file_digest.h"

#include <sys/stat.h>

namespace
{
int64_t nanoseconds(const timespec& t)
{
    return (int64_t)t.tv_sec * 1000000000 + (int64_t)t.tv_nsec;
}
} // namespace

uint64_t contentDigestOf(const juce::File& file)
{
    int64_t size = 0;
    uint64_t digest = 0;
    // A failed digest comes back as 0, so callers must read 0 as no digest.
    return zeq_file_digest(file.getFullPathName().toRawUTF8(), 1, &size, &digest) == 0 ? digest : 0;
}

namespace
{
FileStamp stampFrom(const struct stat& st)
{
    return {(int64_t)st.st_size, (uint64_t)st.st_dev, (uint64_t)st.st_ino, nanoseconds(st.st_mtim),
            nanoseconds(st.st_ctim)};
}
} // namespace

FileStamp stampOf(const juce::File& file)
{
    struct stat st;
    if (stat(file.getFullPathName().toRawUTF8(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return stampFrom(st);
}

FileStamp linkStampOf(const juce::File& file)
{
    struct stat st;
    if (lstat(file.getFullPathName().toRawUTF8(), &st) != 0 || !S_ISLNK(st.st_mode))
        return {};
    return stampFrom(st);
}
