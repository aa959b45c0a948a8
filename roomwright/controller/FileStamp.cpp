#include "roomwright/controller/FileStamp.h"

#include <sys/stat.h>

#include <functional>
#include <string_view>

namespace
{
int64_t nanoseconds(const timespec& t)
{
    return (int64_t)t.tv_sec * 1000000000 + (int64_t)t.tv_nsec;
}
} // namespace

uint64_t contentDigestOf(const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes))
        return 0;
    return (uint64_t)std::hash<std::string_view> {}(std::string_view((const char*)bytes.getData(), bytes.getSize()));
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
