// Which folders left in /dev/shm a test program's memory folder removes, and
// that its own goes with it.
#include "support/RamTempFolder.h"

#include <sys/time.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

bool exists(const std::string& path)
{
    // lstat does not follow links, so a symbolic link counts as existing even when its target is
    // gone.
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// O_EXCL makes a file already at `path` a failure. A failed ASSERT here returns from this helper
// only, so the calling test goes on.
void makeFile(const std::string& path)
{
    const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path;
    close(fd);
}

// Sets the modification time back, which removeLeftFolders compares with its 60-second limit.
void age(const std::string& path, time_t seconds)
{
    const timeval was = { time(nullptr) - seconds, 0 };
    const timeval times[2] = { was, was };
    ASSERT_EQ(utimes(path.c_str(), times), 0) << path;
}

TEST(RamTempFolder, RemovesOnlyWhatNoLivingProgramHolds)
{
    struct statfs fs;
    if (statfs(RamTempFolder::kBase, &fs) != 0 || fs.f_type != TMPFS_MAGIC || access(RamTempFolder::kBase, W_OK) != 0)
        GTEST_SKIP() << RamTempFolder::kBase << " is no RAM-backed folder this user can write";

    // Age counts only where "lock" is missing: "lock-free" goes at age 0 and "locked" stays at
    // 3600, while "empty-old" goes because 120 >= 60 and "empty-new" stays because 0 < 60.
    enum Lock { None, Free, Held };
    struct Row {
        const char* name;
        const char* lockName; // the lock file, or none
        Lock lock;
        time_t ageSeconds;
        bool stays;
    } rows[] = {
        { "locked", "lock", Held, 3600, true },
        { "lock-free", "lock", Free, 0, false },
        { "empty-old", nullptr, None, 120, false },
        { "empty-new", nullptr, None, 0, true },
        { "taking-free-old", "lock.taking", Free, 120, false },
        { "taking-held-old", "lock.taking", Held, 120, true },
        { "taking-free-new", "lock.taking", Free, 0, true },
    };
    std::vector<int> held;
    std::vector<std::string> paths;
    for (const Row& row : rows) {
        const std::string path = std::string(RamTempFolder::kBase) + "/" + RamTempFolder::kPrefix + "selftest-" +
                                 std::to_string(getpid()) + "-" + row.name;
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
        paths.push_back(path);
        if (row.lockName != nullptr) {
            makeFile(path + "/" + row.lockName);
            // A second file means the folder goes only if it is removed with its contents; a plain
            // rmdir would fail.
            makeFile(path + "/recording.wav");
        }
        if (row.lock == Held) {
            // Another open file: its lock keeps out any other, this program's too.
            const int fd = open((path + "/" + row.lockName).c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
            held.push_back(fd);
        }
        // Comes after the files are made, since making an entry in a folder renews its
        // modification time.
        age(path, row.ageSeconds);
    }

    RamTempFolder folder;
    // Sweeps the left folders before it makes its own, so the rows must be complete by now.
    folder.SetUp();
    const char* tmp = std::getenv("TMPDIR");
    ASSERT_NE(tmp, nullptr);
    // Copied because TearDown changes TMPDIR, after which the pointer from getenv may no longer
    // hold.
    const std::string own = tmp;
    EXPECT_EQ(own.rfind(std::string(RamTempFolder::kBase) + "/" + RamTempFolder::kPrefix, 0), 0u) << own;
    EXPECT_TRUE(exists(own + "/lock"));

    for (size_t k = 0; k < std::size(rows); ++k)
        EXPECT_EQ(exists(paths[k]), rows[k].stays) << rows[k].name;

    folder.TearDown();
    EXPECT_FALSE(exists(own));
    for (int fd : held)
        close(fd);
    // Removes the rows that were to stay; for those already gone this does nothing.
    for (const std::string& path : paths) {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
}

} // namespace
