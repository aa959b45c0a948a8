// A temporary folder in memory for a test program whose campaigns save,
// copy and sync thousands of small files and depend on no disk's own
// behaviour (the kills and failing disks they play are interposed calls):
// there a sync costs nothing, so a busy disk beside them never slows them.
// Registered as a global environment, it makes a folder of its own in
// /dev/shm (where that is a RAM-backed file system this user can write) and
// points TMPDIR, where the toolkit makes temporary files, at it; it removes
// the folder when the program ends, and folders that programs killed before
// they could do so left there (their process is gone). Elsewhere the
// program keeps the usual temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    }

private:
    // Folders of programs that ended without removing theirs (killed at a
    // time limit): the process whose id a name holds is gone.
    static void removeLeftFolders()
    {
        DIR* dir = opendir(kBase);
        if (dir == nullptr)
            return;
        const size_t prefix = std::strlen(kPrefix);
        while (const dirent* entry = readdir(dir)) {
            if (std::strncmp(entry->d_name, kPrefix, prefix) != 0)
                continue;
            const long pid = std::strtol(entry->d_name + prefix, nullptr, 10);
            const std::string path = std::string(kBase) + "/" + entry->d_name;
            struct stat st;
            if (pid <= 0 || (kill((pid_t)pid, 0) != 0 && errno == ESRCH)) {
                if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid()) {
                    std::error_code ignored;
                    std::filesystem::remove_all(path, ignored);
                }
            }
        }
        closedir(dir);
    }

    std::string folder;
    std::optional<std::string> previous;
};
