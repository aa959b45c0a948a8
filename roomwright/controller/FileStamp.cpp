#include "roomwright/controller/FileStamp.h"

#include <sys/stat.h>

namespace
{
int64_t nanoseconds(const timespec& t)
{
    return (int64_t)t.tv_sec * 1000000000 + (int64_t)t.tv_nsec;
}
} // namespace

FileStamp stampOf(const juce::File& file)
{
    struct stat st;
    if (stat(file.getFullPathName().toRawUTF8(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return {(int64_t)st.st_size, (uint64_t)st.st_dev, (uint64_t)st.st_ino, nanoseconds(st.st_mtim),
            nanoseconds(st.st_ctim)};
}
