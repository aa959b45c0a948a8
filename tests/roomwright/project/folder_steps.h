// The calls by which a program changes its folder (rename, renameat2, link,
// linkat, unlink, remove), watched from inside a test program: each goes
// through hooks the program defines, one just before it, which may fail it
// as a file system would, and one just after it; and the folder, copied as
// it stands, is what a kill right before such a call would leave. Included
// by one source file of a program of its own (OWN_PROGRAM), as it defines the
// C library's calls for the whole program.
#pragma once

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace folder_steps
{
enum class Call
{
    rename,
    renameat2,
    link,
    linkat,
    unlink,
    remove
};

struct Step
{
    Call call;
    const char* from; // the path the call changes (the old name of a rename or link)
    const char* to;   // the new name; null for unlink and remove
    unsigned flags;   // renameat2's
};

// Defined by the program that includes this: what it does just before the
// call; 0 to make the call, or the errno it fails with instead (not made).
int before(const Step& step);
// What it does once the call was made, with the call's result.
void after(const Step& step, int result);

// The call, made between the hooks; errno is what the call left.
template <class Make> int through(const Step& step, Make make)
{
    if (const int refusal = before(step); refusal != 0) {
        errno = refusal;
        return -1;
    }
    const int result = make();
    const int why = errno;
    after(step, result);
    errno = why;
    return result;
}
} // namespace folder_steps

namespace
{
// The folder watched, and where its copies go; nothing is copied while empty.
std::string watched;
std::string copiesRoot;
std::vector<std::string> copies;
bool copying = false;

// The folder itself, or a path in it.
bool inWatched(const char* path)
{
    const size_t n = watched.size();
    return n > 0 && path != nullptr && std::strncmp(path, watched.c_str(), n) == 0 && (path[n] == '\0' || path[n] == '/');
}

// A copy with the times and the mode of the file, as a kill would have left
// that file; what no copy keeps is which file it is (its inode).
void copyFile(const std::string& from, const std::string& to)
{
    const int in = open(from.c_str(), O_RDONLY);
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char buffer[1 << 16];
    ssize_t n = 0;
    while (in >= 0 && out >= 0 && (n = read(in, buffer, sizeof buffer)) > 0)
        if (write(out, buffer, (size_t)n) != n)
            break;
    struct stat st;
    if (in >= 0 && out >= 0 && fstat(in, &st) == 0) {
        const timespec times[2] = {st.st_atim, st.st_mtim};
        futimens(out, times);
        fchmod(out, st.st_mode & 07777);
    }
    if (in >= 0)
        close(in);
    if (out >= 0)
        close(out);
}

// The watched folder's files as they stand now, into a new copy.
void copyFolder()
{
    if (copying || copiesRoot.empty())
        return;
    copying = true;
    static int made = 0; // never a name twice, whatever the list held
    const std::string into = copiesRoot + "/" + std::to_string(made++);
    mkdir(into.c_str(), 0755);
    if (DIR* d = opendir(watched.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string from = watched + "/" + e->d_name;
            struct stat st;
            if (lstat(from.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                copyFile(from, into + "/" + e->d_name);
        }
        closedir(d);
    }
    copies.push_back(into);
    copying = false;
}

template <class Call> Call next(const char* name)
{
    return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

std::string pathOf(int fd)
{
    char path[4096];
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
    return n > 0 ? std::string(path, (size_t)n) : std::string();
}
} // namespace

extern "C" int rename(const char* from, const char* to) noexcept
{
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    return folder_steps::through({folder_steps::Call::rename, from, to, 0}, [&] { return real(from, to); });
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) noexcept
{
    static const auto real = next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return folder_steps::through({folder_steps::Call::renameat2, from, to, flags},
                                 [&] { return real(fromFolder, from, toFolder, to, flags); });
}

extern "C" int link(const char* from, const char* to) noexcept
{
    static const auto real = next<int (*)(const char*, const char*)>("link");
    return folder_steps::through({folder_steps::Call::link, from, to, 0}, [&] { return real(from, to); });
}

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) noexcept
{
    static const auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
    return folder_steps::through({folder_steps::Call::linkat, from, to, (unsigned)flags},
                                 [&] { return real(fromFolder, from, toFolder, to, flags); });
}

extern "C" int unlink(const char* path) noexcept
{
    static const auto real = next<int (*)(const char*)>("unlink");
    return folder_steps::through({folder_steps::Call::unlink, path, nullptr, 0}, [&] { return real(path); });
}

extern "C" int remove(const char* path) noexcept
{
    static const auto real = next<int (*)(const char*)>("remove");
    return folder_steps::through({folder_steps::Call::remove, path, nullptr, 0}, [&] { return real(path); });
}
