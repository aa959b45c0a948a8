#include "roomwright/controller/FileStamp.h"

#include "device/zeq_ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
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
    // The size is looked at before a byte is read: a file larger than any
    // project or settings file is refused unread, and has no digest.
    const int fd = open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat st;
    std::string bytes;
    bool whole = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= ZEQ_INI_MAX_BYTES;
    if (whole) {
        // At most the size looked at, and one byte more to find a file that grew.
        bytes.resize((size_t)st.st_size + 1);
        size_t got = 0;
        ssize_t n = 0;
        while (got < bytes.size() && (n = read(fd, &bytes[got], bytes.size() - got)) > 0)
            got += (size_t)n;
        whole = n >= 0 && got <= (size_t)st.st_size;
        bytes.resize(got);
    }
    close(fd);
    return whole ? (uint64_t)std::hash<std::string_view> {}(bytes) : 0;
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
