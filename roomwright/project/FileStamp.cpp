/*
 * Identifies files by their stat data and by a digest of their content, so that callers can
 * compare them. Failures are reported as an empty stamp or a digest of 0, not as errors.
 */
#include "roomwright/project/FileStamp.h"

#include "device/zeq_file_digest.h"
#include "device/zeq_ini.h"

#include <sys/stat.h>

namespace
{
int64_t nanoseconds(const timespec& t)
{
    // Widened before multiplying, so that the product is computed in 64 bits: 2 s and 5 ns give
    // 2000000005.
    return (int64_t)t.tv_sec * 1000000000 + (int64_t)t.tv_nsec;
}
} // namespace

uint64_t contentDigestOf(const juce::File& file)
{
    // Project files are read whole by the INI reader: a larger one is none,
    // and is not read for its digest either.
    const juce::String name = file.getFullPathName();
    // path points into name, which must therefore outlive both uses below.
    const char* path = name.toRawUTF8();
    struct stat st;
    if (stat(path, &st) != 0 || st.st_size > ZEQ_INI_MAX_BYTES)
        return 0;
    int64_t size = 0;
    uint64_t digest = 0;
    // The size is tested again because the file may have grown since stat().
    return zeq_file_digest(path, 1, &size, &digest) == 0 && size <= ZEQ_INI_MAX_BYTES ? digest : 0;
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
    // lstat() looks at the link itself, where stat() in stampOf() follows it to its target.
    if (lstat(file.getFullPathName().toRawUTF8(), &st) != 0 || !S_ISLNK(st.st_mode))
        return {};
    return stampFrom(st);
}

bool isSameFile(const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;
    const FileStamp first = stampOf(a), second = stampOf(b);
    // Inode numbers are unique only within a device, so both must match. Without the exists()
    // tests, two missing files would compare as the same.
    return first.exists() && second.exists() && first.device == second.device && first.inode == second.inode;
}
