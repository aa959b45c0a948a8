// A file system that refuses what some do, played inside a test program:
// mode changes that fail (FAT through FUSE: ENOSYS; a bind mount that denies
// them: EPERM) or are ignored (a bind mount that ignores them), folders whose sync fails (a failing medium: EIO; one that
// cannot sync folders: EINVAL), writes to save locks that fail (a failing
// medium: EIO; a full disk: ENOSPC), the copy that replaces a read-only save
// lock refused at its open or at its writes (a full disk or quota, a failing
// or read-only medium, a folder that refuses new files), checks of write
// access that a read-only medium refuses (EROFS), and reads of chosen files
// that fail (a failing medium: EIO). Included by one source file of a program of its own
// (OWN_PROGRAM), as it defines the C library's calls for the whole program;
// with nothing asked, every call goes through.
#pragma once

#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/UsualUmask.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace refused_calls
{
// The errno a name in the environment variable `variable` stands for; 0 for none.
inline int errnoNamed(const char* variable)
{
    const char* name = std::getenv(variable);
    if (name == nullptr)
        return 0;
    const struct
    {
        const char* name;
        int value;
    } known[] = {{"ENOSYS", ENOSYS}, {"EPERM", EPERM}, {"ENOTSUP", ENOTSUP}, {"EIO", EIO},
                 {"EINVAL", EINVAL}, {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT},   {"EROFS", EROFS}};
    for (const auto& k : known)
        if (std::strcmp(name, k.name) == 0)
            return k.value;
    return 0;
}

// Every mode change fails with this errno; 0: they go through. Set from
// ZEQ_TEST_REFUSE_MODES ("ENOSYS", "EPERM") for a program that runs refused
// throughout.
inline std::atomic<int> modeErrno {errnoNamed("ZEQ_TEST_REFUSE_MODES")};
// Every mode change is ignored instead: it says it was made, and changes
// nothing (a bind mount that ignores them).
inline std::atomic<bool> modesIgnored {false};
// Mode changes asked for, refused or not.
inline std::atomic<int> modeChanges {0};

// Syncs of folders fail with this errno, from the sync numbered
// `folderSyncFailsFrom` (counted from 1 in `folderSyncs`) on; 0: they go through.
inline std::atomic<int> folderSyncErrno {0};
inline std::atomic<int> folderSyncFailsFrom {1};
inline std::atomic<int> folderSyncs {0};

// Writes and data syncs of save lock files (names ending in ".saving-lock")
// fail with this errno, from the one numbered `lockWriteFailsAt` (counted
// from 1 in `lockWrites`, while it is set) on; 0: they go through.
inline std::atomic<int> lockWriteErrno {0};
inline std::atomic<int> lockWriteFailsAt {1};
inline std::atomic<int> lockWrites {0};

// The copy that replaces a read-only save lock (names ending in
// ".saving-lock-new") is refused with lockCopyOpenErrno at its open, and with
// lockCopyWriteErrno at its writes (pwrite) and data syncs; 0: they go
// through. Each refusal counts in `lockCopyRefusals`.
inline std::atomic<int> lockCopyOpenErrno {0};
inline std::atomic<int> lockCopyWriteErrno {0};
inline std::atomic<int> lockCopyRefusals {0};

// Checks of write access (faccessat) to paths that contain
// `writeAccessRefusedIn` fail with `writeAccessErrno`; 0: they go through.
// The name is set before the errno.
inline std::atomic<int> writeAccessErrno {0};
inline std::atomic<const char*> writeAccessRefusedIn {""};

// Reads (read, pread) of files whose path contains `readFailsIn` fail with
// `readErrno`; 0: they go through. The name is set before the errno.
inline std::atomic<int> readErrno {0};
inline std::atomic<const char*> readFailsIn {""};

template <class Call> Call next(const char* name)
{
    return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

// A mode change of the test's own, past the refusal.
inline int realChmod(const char* path, mode_t mode)
{
    static const auto real = next<int (*)(const char*, mode_t)>("chmod");
    return real(path, mode);
}

// Whether the mode change asked for is not made: refused (-1, errno set) or
// ignored (*result 0).
inline bool refuseModeChange(int* result = nullptr)
{
    ++modeChanges;
    if (modesIgnored.load()) {
        if (result != nullptr)
            *result = 0;
        return true;
    }
    if (result != nullptr)
        *result = -1;
    const int refusal = modeErrno.load();
    if (refusal == 0)
        return false;
    errno = refusal;
    return true;
}

// The permission bits of the file at `path`; ~0u where there is none.
inline unsigned modeOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (unsigned)(st.st_mode & 07777) : ~0u;
}

using ::UsualUmask;

// The path of the file open as `fd`; empty when it cannot be told.
inline std::string pathOf(int fd)
{
    char path[4096];
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
    return n > 0 ? std::string(path, (size_t)n) : std::string();
}

inline bool endsWith(const std::string& path, const std::string& suffix)
{
    return path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Whether a write or data sync of `fd` fails here (errno set): a save
// lock's, from the numbered one on.
inline bool refuseLockWrite(int fd)
{
    const int refusal = lockWriteErrno.load();
    if (refusal == 0 || !endsWith(pathOf(fd), ".saving-lock"))
        return false;
    if (++lockWrites < lockWriteFailsAt.load())
        return false;
    errno = refusal;
    return true;
}

// Whether a call on the file at `path` fails here with `refusal` (errno
// set): one on a save lock's copy.
inline bool refuseLockCopy(int refusal, const std::string& path)
{
    if (refusal == 0 || !endsWith(path, ".saving-lock-new"))
        return false;
    ++lockCopyRefusals;
    errno = refusal;
    return true;
}

// Whether a write or data sync of `fd` fails here (errno set): a save lock's
// copy's.
inline bool refuseLockCopyWrite(int fd)
{
    const int refusal = lockCopyWriteErrno.load();
    return refusal != 0 && refuseLockCopy(refusal, pathOf(fd));
}

// Whether a check of write access to `path` fails here (errno set).
inline bool refuseWriteAccess(const char* path, int mode)
{
    const int refusal = writeAccessErrno.load();
    if (refusal == 0 || (mode & W_OK) == 0 || std::strstr(path, writeAccessRefusedIn.load()) == nullptr)
        return false;
    errno = refusal;
    return true;
}

// Whether a read of `fd` fails here (errno set): one of a file named so.
inline bool refuseRead(int fd)
{
    const int refusal = readErrno.load();
    if (refusal == 0 || pathOf(fd).find(readFailsIn.load()) == std::string::npos)
        return false;
    errno = refusal;
    return true;
}

// Whether the sync of `fd` fails here (errno set): a folder's, from the
// numbered one on.
inline bool refuseSync(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    const int count = ++folderSyncs;
    const int refusal = folderSyncErrno.load();
    if (refusal == 0 || count < folderSyncFailsFrom.load())
        return false;
    errno = refusal;
    return true;
}
} // namespace refused_calls

extern "C" int fchmod(int fd, mode_t mode) noexcept
{
    static const auto real = refused_calls::next<int (*)(int, mode_t)>("fchmod");
    int result = 0;
    return refused_calls::refuseModeChange(&result) ? result : real(fd, mode);
}

extern "C" int chmod(const char* path, mode_t mode) noexcept
{
    int result = 0;
    return refused_calls::refuseModeChange(&result) ? result : refused_calls::realChmod(path, mode);
}

extern "C" int fchmodat(int folder, const char* path, mode_t mode, int flags) noexcept
{
    static const auto real = refused_calls::next<int (*)(int, const char*, mode_t, int)>("fchmodat");
    int result = 0;
    return refused_calls::refuseModeChange(&result) ? result : real(folder, path, mode, flags);
}

extern "C" ssize_t write(int fd, const void* bytes, size_t size)
{
    static const auto real = refused_calls::next<ssize_t (*)(int, const void*, size_t)>("write");
    return refused_calls::refuseLockWrite(fd) ? -1 : real(fd, bytes, size);
}

extern "C" ssize_t pwrite(int fd, const void* bytes, size_t size, off_t offset)
{
    static const auto real = refused_calls::next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    return refused_calls::refuseLockCopyWrite(fd) ? -1 : real(fd, bytes, size, offset);
}

extern "C" int open(const char* path, int flags, ...)
{
    static const auto real = refused_calls::next<int (*)(const char*, int, ...)>("open");
    unsigned mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list more;
        va_start(more, flags);
        mode = va_arg(more, unsigned);
        va_end(more);
    }
    const int refusal = refused_calls::lockCopyOpenErrno.load();
    return refusal != 0 && refused_calls::refuseLockCopy(refusal, path) ? -1 : real(path, flags, mode);
}

extern "C" int faccessat(int folder, const char* path, int mode, int flags) noexcept
{
    static const auto real = refused_calls::next<int (*)(int, const char*, int, int)>("faccessat");
    return refused_calls::refuseWriteAccess(path, mode) ? -1 : real(folder, path, mode, flags);
}

extern "C" ssize_t read(int fd, void* bytes, size_t size)
{
    static const auto real = refused_calls::next<ssize_t (*)(int, void*, size_t)>("read");
    return refused_calls::refuseRead(fd) ? -1 : real(fd, bytes, size);
}

extern "C" ssize_t pread(int fd, void* bytes, size_t size, off_t offset)
{
    static const auto real = refused_calls::next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    return refused_calls::refuseRead(fd) ? -1 : real(fd, bytes, size, offset);
}

extern "C" int fdatasync(int fd)
{
    static const auto real = refused_calls::next<int (*)(int)>("fdatasync");
    return refused_calls::refuseLockWrite(fd) || refused_calls::refuseLockCopyWrite(fd) ? -1 : real(fd);
}

// A program that interposes fsync itself defines ZEQ_REFUSED_CALLS_OWN_FSYNC
// and asks refused_calls::refuseSync from its own.
#ifndef ZEQ_REFUSED_CALLS_OWN_FSYNC
extern "C" int fsync(int fd)
{
    static const auto real = refused_calls::next<int (*)(int)>("fsync");
    return refused_calls::refuseSync(fd) ? -1 : real(fd);
}
#endif
