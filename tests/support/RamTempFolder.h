// A temporary folder in memory for a test program whose campaigns save,
// copy and sync thousands of small files and depend on no disk's own
// behaviour (the kills and failing disks they play are interposed calls):
// there a sync costs nothing, so a busy disk beside them never slows them.
// Registered as a global environment, it makes a folder of its own in
// /dev/shm (where that is a RAM-backed file system this user can write) and
// points TMPDIR, where the toolkit makes temporary files, at it; it removes
// the folder when the program ends, and folders that programs killed before
// they could do so left there. A program holds the lock (flock) of its
// folder's file "lock" while it or a child of it lives, which no PID
// namespace sharing /dev/shm can fake: a folder goes only with its lock free,
// or, killed before its lock was made, a minute after it was made itself.
// Elsewhere the program keeps the usual temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#ifndef TMPFS_MAGIC
#define TMPFS_MAGIC 0x01021994
#endif

class RamTempFolder : public ::testing::Environment
{
public:
    static constexpr const char* kBase = "/dev/shm";
    static constexpr const char* kPrefix = "zeq-test-temp-";

    void SetUp() override
    {
        struct statfs fs;
        if (statfs(kBase, &fs) != 0 || fs.f_type != TMPFS_MAGIC || access(kBase, W_OK | X_OK) != 0) {
            std::printf("%s is no RAM-backed folder this user can write: the usual temporary folder is used\n", kBase);
            return;
        }
        removeLeftFolders();
        std::string pattern = std::string(kBase) + "/" + kPrefix + std::to_string(getpid()) + "-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::printf("no folder could be made in %s (%s): the usual temporary folder is used\n", kBase,
                        std::strerror(errno));
            return;
        }
        // Locked before it takes its name: a folder's "lock" is never free while its program lives.
        const std::string taking = pattern + "/lock.taking", lock = pattern + "/lock";
        lockFd = open(taking.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        if (lockFd < 0 || flock(lockFd, LOCK_EX | LOCK_NB) != 0 || rename(taking.c_str(), lock.c_str()) != 0) {
            std::printf("the folder %s could not be locked (%s): the usual temporary folder is used\n",
                        pattern.c_str(), std::strerror(errno));
            release();
            std::error_code ignored;
            std::filesystem::remove_all(pattern, ignored);
            return;
        }
        folder = pattern;
        const char* was = std::getenv("TMPDIR");
        previous = was != nullptr ? std::optional<std::string>(was) : std::nullopt;
        setenv("TMPDIR", folder.c_str(), 1);
    }

    void TearDown() override
    {
        if (folder.empty())
            return;
        if (previous)
            setenv("TMPDIR", previous->c_str(), 1);
        else
            unsetenv("TMPDIR");
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        folder.clear();
        release();
    }

private:
    void release()
    {
        if (lockFd >= 0)
            close(lockFd);
        lockFd = -1;
    }

    // Folders of programs that ended without removing theirs (killed at a
    // time limit): this user's, whose lock nothing holds. Removed holding it.
    static void removeLeftFolders()
    {
        DIR* dir = opendir(kBase);
        if (dir == nullptr)
            return;
        const size_t prefix = std::strlen(kPrefix);
        while (const dirent* entry = readdir(dir)) {
            if (std::strncmp(entry->d_name, kPrefix, prefix) != 0)
                continue;
            const std::string path = std::string(kBase) + "/" + entry->d_name;
            struct stat st;
            if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
                continue;
            int lock = open((path + "/lock").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (lock < 0 && errno == ENOENT) {
                // Killed before its lock took its name: a program lives in
                // that state for microseconds, not for a minute.
                if (time(nullptr) - st.st_mtime < kUnlockedFolderAge)
                    continue;
                lock = open((path + "/lock.taking").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
                if (lock < 0 && errno == ENOENT) {
                    rmdir(path.c_str()); // only ever empty
                    continue;
                }
            }
            if (lock < 0)
                continue; // not one of ours
            if (fstat(lock, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
                flock(lock, LOCK_EX | LOCK_NB) == 0) {
                std::error_code ignored;
                std::filesystem::remove_all(path, ignored);
            }
            close(lock);
        }
        closedir(dir);
    }

    static constexpr time_t kUnlockedFolderAge = 60;

    std::string folder;
    int lockFd = -1;
    std::optional<std::string> previous;
};
