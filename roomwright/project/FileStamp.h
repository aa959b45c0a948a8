// How a file stood on disk when the program last wrote, read or looked at it:
// which file it is (device and inode), its size, and the times of its last
// write and of its last change of any kind. A file with the same stamp is
// taken to hold what it held then. A file put at the name (a copy that kept
// its time, say) is another inode, and one written over in place has a new
// change time, which no program can set back: either is read again before it
// is trusted.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

struct FileStamp
{
    int64_t size = -1; // -1: no file
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t modifiedNs = 0; // last write, ns since 1970
    int64_t changedNs = 0;  // last change of content, name or attributes, ns since 1970

    bool exists() const noexcept { return size >= 0; }
    bool operator==(const FileStamp& o) const noexcept
    {
        return size == o.size && device == o.device && inode == o.inode && modifiedNs == o.modifiedNs
               && changedNs == o.changedNs;
    }
    bool operator!=(const FileStamp& o) const noexcept { return !(*this == o); }
};

// A digest of the bytes of the (small) file `file`, to tell whether it still
// holds what it held, whatever its stamp says; 0 for none that can be read,
// and, unread, for one larger than any project file (ZEQ_INI_MAX_BYTES): a
// limit of its own, as zeq_file_digest reads files of any size.
uint64_t contentDigestOf(const juce::File& file);

// The stamp of the file at `file`'s path; no file (size -1) when there is
// none or it is no file (a folder).
FileStamp stampOf(const juce::File& file);

// Whether `a` and `b` name the same file: the same path, or, where one
// stands there, the same file on the same device (a path through a link to
// its folder, say).
bool isSameFile(const juce::File& a, const juce::File& b);

// The stamp of the symbolic link at `file`'s path itself, its size that of
// the path it holds; no file when no link stands there.
FileStamp linkStampOf(const juce::File& file);
