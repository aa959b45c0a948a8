// The lock a save holds on its target: one holder at a time across
// processes, let go of when the holder ends however it ends, and no file of
// its own left behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "device/zeq_safe_file.h"
#include "device/zeq_save_lock.h"
#include "device/zeq_save_lock_lines.h"
#include "device/zeq_status.h"
#include "settings_file_support.h"
#include "support/LockTries.h"
#include "support/UsualUmask.h"
#include "support/WithoutPermissionOverride.h"

namespace {

bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// A second process that takes the lock of `path`, says so through a pipe and
// then waits to be killed. No other thread of this program runs when it
// forks, so the child may call the library.
pid_t holdInAnotherProcess(const std::string& path)
{
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        zeq_save_lock* lock = nullptr;
        const char answer = zeq_save_lock_take(path.c_str(), 0, &lock) == 0 ? 'y' : 'n';
        if (write(ready[1], &answer, 1) != 1)
            _exit(1);
        for (;;)
            pause();
    }
    close(ready[1]);
    char answer = 'n';
    if (pid < 0 || read(ready[0], &answer, 1) != 1 || answer != 'y') {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(ready[0]);
        return -1;
    }
    close(ready[0]);
    return pid;
}

} // namespace

TEST(SaveLock, OneHolderAtATimeAndNoFileLeft)
{
    ScratchDir dir;
    const std::string target = dir.path("room.zeqc");
    zeq_save_lock* first = nullptr;
    ASSERT_EQ(zeq_save_lock_take(target.c_str(), 0, &first), 0);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(exists(target + ".saving-lock"));
    EXPECT_FALSE(exists(target)); // the target itself is not made

    // A second holder in this process opens the file on its own, as another
    // program would: it waits at least its time, never a part of a
    // millisecond less, and gives up.
    zeq_save_lock* second = nullptr;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(zeq_save_lock_take(target.c_str(), 100, &second), ZEQ_ERR_BUSY);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_EQ(second, nullptr);
    // Another file of the folder is locked on its own.
    zeq_save_lock* other = nullptr;
    ASSERT_EQ(zeq_save_lock_take(dir.path("room_measurement.wav").c_str(), 0, &other), 0);
    zeq_save_lock_release(other);

    zeq_save_lock_release(first);
    EXPECT_FALSE(exists(target + ".saving-lock"));
    ASSERT_EQ(zeq_save_lock_take(target.c_str(), 0, &second), 0);
    zeq_save_lock_release(second);
    zeq_save_lock_release(nullptr);
    EXPECT_EQ(count_entries_of(dir.dir()), 0);
}

// A taker waits while the holder finishes, then has the lock. The holder
// lets go once the taker has found the lock held and tried again.
TEST(SaveLock, ATakerGetsTheLockWhenTheHolderLetsGo)
{
    ScratchDir dir;
    const std::string target = dir.path("settings.zeq");
    zeq_save_lock* holder = nullptr;
    ASSERT_EQ(zeq_save_lock_take(target.c_str(), 0, &holder), 0);
    LockTries tries(target);
    ASSERT_TRUE(tries.ok());
    bool waited = false;
    std::thread finish([&] {
        waited = tries.waitFor(2);
        zeq_save_lock_release(holder);
    });
    zeq_save_lock* taker = nullptr;
    EXPECT_EQ(zeq_save_lock_take(target.c_str(), 60000, &taker), 0);
    finish.join();
    EXPECT_TRUE(waited) << "the taker did not try again while the lock was held";
    ASSERT_NE(taker, nullptr);
    EXPECT_TRUE(exists(target + ".saving-lock")); // the taker's own, made after the holder removed its
    zeq_save_lock_release(taker);
    EXPECT_EQ(count_entries_of(dir.dir()), 0);
}

// Another process holds the lock; killed, it holds nothing, and the lock file
// it left is taken over and removed by the next holder.
TEST(SaveLock, AKilledHolderLetsGo)
{
    ScratchDir dir;
    const std::string target = dir.path("room.zeqc");
    const pid_t holder = holdInAnotherProcess(target);
    ASSERT_GT(holder, 0);
    zeq_save_lock* lock = nullptr;
    EXPECT_EQ(zeq_save_lock_take(target.c_str(), 50, &lock), ZEQ_ERR_BUSY);
    ASSERT_EQ(kill(holder, SIGKILL), 0);
    ASSERT_EQ(waitpid(holder, nullptr, 0), holder);
    EXPECT_TRUE(exists(target + ".saving-lock"));
    ASSERT_EQ(zeq_save_lock_take(target.c_str(), 0, &lock), 0);
    zeq_save_lock_release(lock);
    EXPECT_EQ(count_entries_of(dir.dir()), 0);
}

TEST(SaveLock, RefusesWhatCannotBeLocked)
{
    ScratchDir dir;
    zeq_save_lock* lock = nullptr;
    EXPECT_EQ(zeq_save_lock_take(nullptr, 0, &lock), ZEQ_ERR_ARGUMENT);
    EXPECT_EQ(zeq_save_lock_take("", 0, &lock), ZEQ_ERR_ARGUMENT);
    EXPECT_EQ(zeq_save_lock_take(dir.path("x").c_str(), 0, nullptr), ZEQ_ERR_ARGUMENT);
    EXPECT_EQ(zeq_save_lock_take(dir.path("no/such/folder.zeq").c_str(), 0, &lock), ZEQ_ERR_FILE);
    // The lock's name taken by a folder, or by a link that could lead
    // anywhere: no lock of ours, left as it is (before, told apart from a
    // folder that cannot be written by nothing).
    ASSERT_EQ(mkdir(dir.path("a.zeq.saving-lock").c_str(), 0755), 0);
    EXPECT_EQ(zeq_save_lock_take(dir.path("a.zeq").c_str(), 0, &lock), ZEQ_ERR_FOREIGN);
    ASSERT_EQ(symlink(dir.path("elsewhere").c_str(), dir.path("b.zeq.saving-lock").c_str()), 0);
    EXPECT_EQ(zeq_save_lock_take(dir.path("b.zeq").c_str(), 0, &lock), ZEQ_ERR_FOREIGN);
    EXPECT_FALSE(exists(dir.path("elsewhere")));
    EXPECT_EQ(lock, nullptr);
    struct stat st;
    EXPECT_TRUE(lstat(dir.path("a.zeq.saving-lock").c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    EXPECT_TRUE(lstat(dir.path("b.zeq.saving-lock").c_str(), &st) == 0 && S_ISLNK(st.st_mode));
}

// A lock file names the target's files and their stamps: it is readable and
// writable by no more users than the target (or, for a target not there
// yet, the file whose mode it will take), from the moment it is made. One
// that a killed save left beside a read-only target stays so, and its owner
// takes it all the same, as a user, to list what it makes. Before, every
// lock file was 0666 less the umask.
TEST(SaveLock, ALockFileIsNoWiderThanItsTarget)
{
    const UsualUmask usual;
    const struct
    {
        int target, like; // modes; -1: no such file
        unsigned lock;
    } cases[] = {
        {0600, -1, 0600}, {0640, -1, 0640}, {0444, -1, 0444}, {0644, 0600, 0600},
        {-1, 0640, 0640}, {-1, -1, 0644},   {0666, -1, 0644}, {0600, 0644, 0600},
    };
    ScratchDir dir;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.target) + " like " + std::to_string(c.like));
        const std::string target = dir.path("p" + std::to_string(n) + ".zeqc"),
                          like = dir.path("q" + std::to_string(n++) + ".zeqc");
        for (const auto& [path, mode] : {std::pair{target, c.target}, std::pair{like, c.like}})
            if (mode >= 0) {
                write_text(path, "x");
                ASSERT_EQ(chmod(path.c_str(), (mode_t)mode), 0);
            }
        zeq_save_lock* lock = nullptr;
        ASSERT_EQ(zeq_save_lock_take_like(target.c_str(), like.c_str(), 0, &lock), 0);
        struct stat st;
        ASSERT_EQ(stat((target + ".saving-lock").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.lock);
        // Listed through the descriptor that made it, whatever its mode; the
        // temporary file keeps it there once let go of, as a kill would.
        char* temp = zeq_safe_temp_name(target.c_str());
        EXPECT_NE(temp, nullptr);
        std::free(temp);
        zeq_save_lock_release(lock);
    }

    // The read-only target's lock, taken again by its owner as a user: it
    // lists what that save makes, and stays 0444.
    const std::string target = dir.path("p2.zeqc"), lockFile = target + ".saving-lock";
    const WithoutPermissionOverride asUser;
    if (!WithoutPermissionOverride::refusesWriteTo(lockFile.c_str()))
        GTEST_SKIP() << "this test cannot act as a user who is not root";
    zeq_save_lock* lock = nullptr;
    ASSERT_EQ(zeq_save_lock_take(target.c_str(), 0, &lock), 0);
    EXPECT_EQ(zeq_save_lock_list_error(target.c_str()), 0);
    char* second = zeq_safe_temp_name(target.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(zeq_save_lock_owns_temp(target.c_str(), std::string(second).substr(dir.path("").size()).c_str()), 1);
    std::free(second);
    zeq_save_lock_release(lock);
    struct stat st;
    ASSERT_EQ(stat(lockFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

// The read-only lock a killed save of a read-only target left, taken by its
// owner as a user, is replaced whole by a copy of its lines made beside it
// with its mode, never by a change of its mode: it keeps every line, stays
// 0444 and lists what the new save makes, after a last line a kill cut
// short. A copy that a holder killed on its way left at the replacement's
// name goes; a file of the user's there stays, and the lock is then taken
// read-only, telling why it was not replaced: the file in the way, or, for
// a copy of ours that a folder without write permission keeps, that
// folder's refusal. A read-only file that is no lock is neither taken nor replaced,
// and a lock this user cannot read is refused as such and left as it is. Before, the owner's write bit was added
// for the open, which file systems that refuse or ignore mode changes never
// gave, and such a lock stopped every later save; an unreadable lock was
// taken for a folder that cannot be written.
TEST(SaveLock, AReadOnlyLockOfTheUsersOwnIsReplacedWholeWithItsMode)
{
    const UsualUmask usual;
    ScratchDir dir;
    const std::string target = dir.path("p.zeqc"), lockFile = target + ".saving-lock",
                      replacement = target + ".saving-lock-new";
    write_text(target, "x");
    ASSERT_EQ(chmod(target.c_str(), 0444), 0);
    // What a killed save leaves: its lock, listing a temporary file that is still there.
    zeq_save_lock* lock = nullptr;
    ASSERT_EQ(zeq_save_lock_take(target.c_str(), 0, &lock), 0);
    char* temp = zeq_safe_temp_name(target.c_str());
    ASSERT_NE(temp, nullptr);
    const std::string left = std::string(temp).substr(dir.path("").size());
    std::free(temp);
    zeq_save_lock_release(lock);
    const std::string lines = read_text(lockFile);
    ASSERT_FALSE(lines.empty());

    const WithoutPermissionOverride asUser;
    if (!WithoutPermissionOverride::refusesWriteTo(lockFile.c_str()))
        GTEST_SKIP() << "this test cannot act as a user who is not root";
    const auto modeOf = [](const std::string& path) {
        struct stat st;
        return lstat(path.c_str(), &st) == 0 ? (unsigned)(st.st_mode & 07777) : ~0u;
    };
    const struct
    {
        const char* what;
        std::string atReplacement; // what stands at the replacement's name; none when empty
        bool folderReadOnly;
        int notReplaced; // why the lock was not replaced; 0: it was
    } cases[] = {
        {"nothing at the replacement's name", "", false, 0},
        {"a copy a killed holder cut short", lines.substr(0, lines.size() / 2), false, 0},
        {"a file of the user's", "the user's notes\n", false, EEXIST},
        {"a copy a killed holder cut short, in a folder without write permission", lines.substr(0, 1), true, EACCES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool replaced = c.notReplaced == 0;
        const std::string before = read_text(lockFile);
        std::remove(replacement.c_str());
        if (!c.atReplacement.empty()) {
            write_text(replacement, c.atReplacement);
            ASSERT_EQ(chmod(replacement.c_str(), 0444), 0);
        }
        if (c.folderReadOnly)
            ASSERT_EQ(chmod(dir.path("").c_str(), 0555), 0);
        ASSERT_EQ(zeq_save_lock_take(target.c_str(), 0, &lock), 0);
        EXPECT_EQ(zeq_save_lock_list_error(target.c_str()), replaced ? 0 : EACCES);
        EXPECT_EQ(zeq_save_lock_replace_error(target.c_str()), c.notReplaced);
        EXPECT_EQ(zeq_save_lock_owns_temp(target.c_str(), left.c_str()), 1);
        if (replaced) {
            char* made = zeq_safe_temp_name(target.c_str());
            ASSERT_NE(made, nullptr);
            std::remove(made);
            std::free(made);
        }
        zeq_save_lock_release(lock);
        if (c.folderReadOnly)
            ASSERT_EQ(chmod(dir.path("").c_str(), 0700), 0);
        EXPECT_EQ(read_text(lockFile).substr(0, before.size()), before);
        EXPECT_EQ(read_text(lockFile).size() > before.size(), replaced);
        EXPECT_EQ(modeOf(lockFile), 0444u);
        EXPECT_EQ(exists(replacement), !replaced);
        if (!replaced)
            EXPECT_EQ(read_text(replacement), c.atReplacement);
    }

    ASSERT_EQ(std::remove(replacement.c_str()), 0);
    // Its last line cut short by a kill: dropped in the replacement, so that
    // what this holder lists stands whole after the lines before it.
    const std::string whole = read_text(lockFile);
    const auto rewrite = [&](const std::string& text) {
        ASSERT_EQ(chmod(lockFile.c_str(), 0644), 0);
        write_text(lockFile, text);
        ASSERT_EQ(chmod(lockFile.c_str(), 0444), 0);
    };
    rewrite(whole + "S 12");
    ASSERT_EQ(zeq_save_lock_take(target.c_str(), 0, &lock), 0);
    EXPECT_EQ(zeq_save_lock_list_error(target.c_str()), 0);
    char* made = zeq_safe_temp_name(target.c_str());
    ASSERT_NE(made, nullptr);
    std::remove(made);
    std::free(made);
    zeq_save_lock_release(lock);
    EXPECT_EQ(read_text(lockFile).substr(0, whole.size() + 2), whole + "R ");

    // A read-only file of the user's at the lock's name, which is no list:
    // neither taken nor replaced.
    rewrite("the user's notes\n");
    struct stat before, after;
    ASSERT_EQ(stat(lockFile.c_str(), &before), 0);
    EXPECT_EQ(zeq_save_lock_take(target.c_str(), 0, &lock), ZEQ_ERR_FOREIGN);
    ASSERT_EQ(stat(lockFile.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(read_text(lockFile), "the user's notes\n");
    EXPECT_FALSE(exists(replacement));

    rewrite(whole);
    ASSERT_EQ(chmod(lockFile.c_str(), 0), 0);
    EXPECT_EQ(zeq_save_lock_take(target.c_str(), 0, &lock), ZEQ_ERR_UNREADABLE);
    EXPECT_EQ(lock, nullptr);
    EXPECT_EQ(modeOf(lockFile), 0u);
}

// A target whose name leaves no room for ".saving-lock" gets a lock file
// whose name is cut short to fit, the same one in every process: another
// process's hold keeps this one waiting. Two long names that start alike
// get two locks. Where the whole name fits, it is the one it always was.
// Before, such a lock could not be taken.
TEST(SaveLock, ALongNameGetsALockFileThatFitsAndIsTheSameInEveryProcess)
{
    ScratchDir dir;
    const std::string stem(240, 'p');
    const std::string target = dir.path(stem + "_measurement.wav"), other = dir.path(stem + "_excitation.wav");
    const pid_t holder = holdInAnotherProcess(target);
    ASSERT_GT(holder, 0);
    EXPECT_EQ(zeq_save_lock_file_exists(target.c_str()), 1);
    zeq_save_lock* lock = nullptr;
    EXPECT_EQ(zeq_save_lock_take(target.c_str(), 50, &lock), ZEQ_ERR_BUSY);
    zeq_save_lock* second = nullptr;
    ASSERT_EQ(zeq_save_lock_take(other.c_str(), 0, &second), 0);
    EXPECT_EQ(count_entries_of(dir.dir()), 2);
    zeq_save_lock_release(second);
    ASSERT_EQ(kill(holder, SIGKILL), 0);
    ASSERT_EQ(waitpid(holder, nullptr, 0), holder);
    ASSERT_EQ(zeq_save_lock_take(target.c_str(), 0, &lock), 0);
    zeq_save_lock_release(lock);
    EXPECT_EQ(count_entries_of(dir.dir()), 0);

    const std::string fits = dir.path(std::string(243, 'q')); // 243 + 12 = 255 bytes
    ASSERT_EQ(zeq_save_lock_take(fits.c_str(), 0, &lock), 0);
    EXPECT_TRUE(exists(fits + ".saving-lock"));
    zeq_save_lock_release(lock);
}

// A long target's temporary files are made under names cut short to fit,
// listed in its lock (itself under a name cut short) before they are made,
// and proven its own, also to the next holder; the lock file goes with the
// last of them. A lock an earlier version left, listing such names, whose
// last line a kill cut short, is still a lock. Before, that lock was taken
// for a file of the user's and refused.
TEST(SaveLock, ALongTargetsTemporaryFilesAreListedUnderNamesCutShort)
{
    ScratchDir dir;
    const std::string base = std::string(250, 'l') + ".zeqc", target = dir.path(base);
    zeq_save_lock* lock = nullptr;
    ASSERT_EQ(zeq_save_lock_take(target.c_str(), 0, &lock), 0);
    char* temp = zeq_safe_temp_name(target.c_str());
    ASSERT_NE(temp, nullptr);
    const std::string name = std::string(temp).substr(dir.dir().size() + 1);
    std::free(temp);
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(zeq_safe_is_temp_name(name.c_str(), base.c_str()), 1);
    EXPECT_EQ(zeq_save_lock_owns_temp(target.c_str(), name.c_str()), 1);
    zeq_save_lock_release(lock);
    EXPECT_EQ(zeq_save_lock_file_exists(target.c_str()), 1);

    ASSERT_EQ(zeq_save_lock_take(target.c_str(), 0, &lock), 0);
    EXPECT_EQ(zeq_save_lock_owns_temp(target.c_str(), name.c_str()), 1);
    ASSERT_EQ(unlink(dir.path(name).c_str()), 0);
    zeq_save_lock_release(lock);
    EXPECT_EQ(count_entries_of(dir.dir()), 0);

    char* lockPath = zeq_save_lock_file_of(target.c_str());
    ASSERT_NE(lockPath, nullptr);
    write_text(lockPath, name + "\n" + name.substr(0, name.size() - 3));
    std::free(lockPath);
    ASSERT_EQ(zeq_save_lock_take(target.c_str(), 0, &lock), 0);
    EXPECT_EQ(zeq_save_lock_knows_temp(target.c_str(), name.c_str()), 1);
    EXPECT_EQ(zeq_save_lock_owns_temp(target.c_str(), name.c_str()), 0); // a bare name proves nothing
    zeq_save_lock_release(lock);
    EXPECT_EQ(count_entries_of(dir.dir()), 0);
}

// A recording a repair copies, of 40 MB as a measurement of 16 loudspeakers
// by 16 microphones nearly is, noted once written whole and synced: its line
// carries the digest of all its bytes (FNV-1a, worked out here), and the
// file is proven whole. Before, a file larger than a settings file was
// listed without a digest and never proven whole.
TEST(SaveLock, ALargeFileIsListedWithItsDigestAndProvenWhole)
{
    ScratchDir dir;
    const std::string target = dir.path("p_measurement.wav");
    zeq_save_lock* lock = nullptr;
    ASSERT_EQ(zeq_save_lock_take(target.c_str(), 0, &lock), 0);
    std::string bytes(40000000, '\0');
    uint64_t expected = 0xcbf29ce484222325ULL;
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = (char)((i * 2654435761u) >> 24);
        expected = (expected ^ (unsigned char)bytes[i]) * 0x100000001b3ULL;
    }
    const std::string name = temp_holding(target, bytes);
    ASSERT_FALSE(name.empty());

    EXPECT_EQ(zeq_save_lock_note_file(target.c_str(), dir.path(name).c_str(), nullptr, 1), 0);
    EXPECT_EQ(digests_listed_for(target + ".saving-lock", name), std::vector<uint64_t>{expected});
    EXPECT_EQ(zeq_save_lock_whole_temp(target.c_str(), name.c_str()), 1);
    ASSERT_EQ(unlink(dir.path(name).c_str()), 0);
    zeq_save_lock_release(lock);
    EXPECT_EQ(count_entries_of(dir.dir()), 0);
}

// A save killed at any moment while it makes its temporary files: every
// file it leaves is one its lock proves its own, which the next holder
// removes, so none stays for good. The names are listed before the files are
// made. Before, a kill between a file's making and its listing left an empty
// file no save would ever remove.
TEST(SaveLock, AKillWhileTemporaryFilesAreMadeLeavesNoneForGood)
{
    ScratchDir dir;
    const std::string target = dir.path("room.zeqc");
    std::mt19937 pick(12345);
    int stayed = 0;
    for (int round = 0; round < 40; ++round) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // No other thread of this program runs when it forks.
            close(ready[0]);
            zeq_save_lock* lock = nullptr;
            if (zeq_save_lock_take(target.c_str(), 0, &lock) != 0)
                _exit(1);
            for (bool told = false;; told = true) {
                char* temp = zeq_safe_temp_name(target.c_str());
                if (!told && write(ready[1], "y", 1) != 1)
                    _exit(1);
                if (temp != nullptr)
                    unlink(temp);
                free(temp);
            }
        }
        close(ready[1]);
        char answer = 'n';
        const bool started = read(ready[0], &answer, 1) == 1;
        close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(pick() % 3000));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        ASSERT_TRUE(started);

        // The next holder removes what the lock proves its own.
        zeq_save_lock* next = nullptr;
        ASSERT_EQ(zeq_save_lock_take(target.c_str(), 0, &next), 0);
        DIR* d = opendir(dir.dir().c_str());
        while (dirent* e = d != nullptr ? readdir(d) : nullptr)
            if (zeq_safe_is_temp_name(e->d_name, "room.zeqc") && zeq_save_lock_owns_temp(target.c_str(), e->d_name))
                unlink(dir.path(e->d_name).c_str());
        if (d != nullptr)
            closedir(d);
        zeq_save_lock_release(next);
        const int left = count_entries_of(dir.dir());
        stayed += left;
        if (left > 0)
            system(("rm -f '" + dir.dir() + "'/*").c_str()); // each round from an empty folder
    }
    EXPECT_EQ(stayed, 0) << "files left for good";
}

// Every line a holder writes, the next one reads back as it was: each kind
// with the extremes of each of its fields, and names of the longest a file
// may have, every byte of them escaped. Before, an inode number of 2^63 or
// more was written unsigned and read signed, and the list was refused.
TEST(SaveLockLines, EveryLineWrittenIsReadBackWithTheExtremesOfEveryField)
{
    const uint64_t u64max = UINT64_MAX;
    const int64_t i64min = INT64_MIN, i64max = INT64_MAX;
    std::string escaped(255, '%');
    for (size_t i = 0; i < escaped.size(); i += 3)
        escaped[i] = (char)(1 + i % 31); // control bytes
    const std::string names[] = {"p.zeqc.saving-Ab12Yz", "a name with spaces \xE2\x82\xAC\x7f", escaped,
                                 std::string(255, '\xff')};
    struct Row
    {
        const char* what;
        int kind;
        int64_t listed;
        file_stamp stamp;
        int digested;
        uint64_t digest;
    };
    const Row rows[] = {
        {"reserved, earliest", NOTE_RESERVED, i64min, {}, 0, 0},
        {"reserved, latest", NOTE_RESERVED, i64max, {}, 0, 0},
        {"withdrawn", NOTE_WITHDRAWN, 0, {}, 0, 0},
        {"stamp, all zero", NOTE_STAMP, 0, {0, 0, 0, 0}, 1, 0},
        {"stamp, inode 2^63", NOTE_STAMP, 0, {1ULL << 63, 1, 2, 3}, 0, 0},
        {"stamp, largest", NOTE_STAMP, 0, {u64max, i64max, i64max, i64max}, 1, u64max},
        {"stamp, earliest times", NOTE_STAMP, 0, {u64max - 1, i64min, 0, i64min}, 1, 1},
    };
    for (const Row& row : rows)
        for (const std::string& name : names) {
            SCOPED_TRACE(std::string(row.what) + ", name of " + std::to_string(name.size()) + " bytes");
            lock_note note {};
            note.kind = row.kind;
            note.name = const_cast<char*>(name.c_str());
            note.listed_ns = row.listed;
            note.stamp = row.stamp;
            note.digested = row.digested;
            note.digest = row.digest;
            char line[2048];
            const size_t length = zeq_save_lock_format_note(&note, line, sizeof line);
            ASSERT_GT(length, 1u);
            ASSERT_EQ(line[length - 1], '\n');
            ASSERT_EQ(std::string(line).find('\n'), length - 1); // one line
            line[length - 1] = '\0';
            lock_note back {};
            ASSERT_EQ(zeq_save_lock_parse_note(line, &back), 1) << line;
            EXPECT_EQ(back.kind, row.kind);
            EXPECT_EQ(std::string(back.name), name);
            if (row.kind == NOTE_RESERVED)
                EXPECT_EQ(back.listed_ns, row.listed);
            if (row.kind == NOTE_STAMP) {
                EXPECT_EQ(back.stamp.ino, row.stamp.ino);
                EXPECT_EQ(back.stamp.btime_ns, row.stamp.btime_ns);
                EXPECT_EQ(back.stamp.size, row.stamp.size);
                EXPECT_EQ(back.stamp.mtime_ns, row.stamp.mtime_ns);
                EXPECT_EQ(back.digested, row.digested);
                EXPECT_EQ(back.digest, row.digest);
            }
        }
}

// A lock a killed save left on a share that gives 64-bit file ids lists
// inode numbers of 2^63 and more: the next save takes it, and removes the
// file it proves its own. Before, the whole list was "foreign" and every
// later save of the file failed.
TEST(SaveLockLines, ALockListingInodesOf2To63AndMoreIsTaken)
{
    ScratchDir dir;
    const std::string target = dir.path("p.zeqc"), leftover = "p.zeqc.saving-Ab12Yz";
    write_text(dir.path(leftover), "");
    char* lockPath = zeq_save_lock_file_of(target.c_str());
    ASSERT_NE(lockPath, nullptr);
    struct stat st;
    ASSERT_EQ(stat(dir.path(leftover).c_str(), &st), 0);
    const int64_t mtime = (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
    write_text(lockPath, "S 9223372036854775808 0 0 " + std::to_string(mtime) + " - " + leftover
                             + "\nS 18446744073709551615 1 0 0 - p.zeqc.saving-Other1\n");
    std::free(lockPath);
    zeq_save_lock* lock = nullptr;
    ASSERT_EQ(zeq_save_lock_take(target.c_str(), 0, &lock), 0);
    EXPECT_EQ(zeq_save_lock_owns_temp(target.c_str(), leftover.c_str()), 1); // by its size and time
    zeq_save_lock_release(lock);
}

// A lock file a save left, listing a temporary file it proved whole, whose
// last line a damaged medium spoiled: taken to be read only, as another
// user's is. Its notes still tell which file is the program's; nothing is
// made or listed under it, and it is never written, cut short or removed,
// also once none of the files it lists is there. A file that holds no whole
// note before the damage, or notes after it, stays no lock; a last line a
// kill cut short is still dropped, and the list goes on, and so is a block
// of NUL bytes alone, which a power cut leaves where the file grew before
// its bytes reached the disk. Before, every damaged last line made the lock
// file foreign, and the files it lists were known to no open.
TEST(SaveLock, ALockWhoseLastLineIsDamagedIsTakenToBeReadOnly)
{
    enum Taken
    {
        kReadOnly,
        kCutShortDropped,
        kForeign
    };
    struct Row
    {
        const char* what;
        bool notesBefore; // the save's own lines come first
        std::string last;
        Taken taken;
    };
    std::string control;
    for (char c = 1; c < 32; ++c)
        if (c != '\n')
            control += c;
    const Row rows[] = {
        {"a line of garbage", true, "g@rbage\n", kReadOnly},
        {"garbage without a newline", true, "g@rbage", kReadOnly},
        {"a run of control bytes", true, control, kReadOnly},
        {"a line that starts as a stamp does", true, "S 12 x\n", kReadOnly},
        {"a line with a NUL byte", true, std::string("R 1 p.zeqc.saving-\0bc123\n", 25), kReadOnly},
        {"NUL bytes, then a note's start", true, std::string(8, '\0') + "R", kReadOnly},
        {"a line longer than any note", true, std::string(3000, 'R') + "\n", kReadOnly},
        {"a stamp a kill cut short", true, "S 12 x", kCutShortDropped},
        {"a name a kill cut short", true, "p.zeqc.sav", kCutShortDropped},
        {"a block of NUL bytes a power cut left", true, std::string(64, '\0'), kCutShortDropped},
        {"garbage alone", false, "g@rbage\n", kForeign},
        {"garbage, then a note", true, "g@rbage\nR 1 p.zeqc.saving-Zz99Zz\n", kForeign},
        {"two lines of garbage", true, "g@rbage\nmore\n", kForeign},
    };
    const zeq_file_writer writeText = [](FILE* file, void*) { return fputs("the measurement\n", file) < 0 ? 1 : 0; };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScratchDir dir;
        const std::string target = dir.path("p.zeqc");
        zeq_save_lock* lock = nullptr;
        ASSERT_EQ(zeq_save_lock_take(target.c_str(), 0, &lock), 0);
        char* made = nullptr;
        ASSERT_EQ(zeq_safe_prepare(target.c_str(), writeText, nullptr, &made), 0);
        const std::string leftover = made, name = leftover.substr(dir.dir().size() + 1);
        std::free(made);
        zeq_save_lock_release(lock);
        char* lockName = zeq_save_lock_file_of(target.c_str());
        ASSERT_NE(lockName, nullptr);
        const std::string lockPath = lockName;
        std::free(lockName);
        const std::string notes = read_text(lockPath);
        ASSERT_NE(notes.find("S "), std::string::npos);
        const std::string bytes = (row.notesBefore ? notes : std::string()) + row.last;
        write_text(lockPath, bytes);
        const int entries = count_entries_of(dir.dir());

        const int status = zeq_save_lock_take(target.c_str(), 0, &lock);
        if (row.taken == kForeign) {
            EXPECT_EQ(status, ZEQ_ERR_FOREIGN);
            EXPECT_EQ(lock, nullptr);
            EXPECT_EQ(read_text(lockPath), bytes);
            continue;
        }
        ASSERT_EQ(status, 0);
        EXPECT_EQ(zeq_save_lock_knows_temp(target.c_str(), name.c_str()), 1);
        EXPECT_EQ(zeq_save_lock_owns_temp(target.c_str(), name.c_str()), 1);
        EXPECT_EQ(zeq_save_lock_whole_temp(target.c_str(), name.c_str()), 1);
        if (row.taken == kCutShortDropped) {
            EXPECT_EQ(zeq_save_lock_list_error(target.c_str()), 0);
            EXPECT_EQ(read_text(lockPath), notes);
            zeq_save_lock_release(lock);
            continue;
        }
        EXPECT_EQ(zeq_save_lock_list_error(target.c_str()), EBADMSG);
        char* temp = zeq_safe_temp_name(target.c_str());
        EXPECT_EQ(temp, nullptr);
        std::free(temp);
        EXPECT_EQ(zeq_save_lock_note_file(target.c_str(), leftover.c_str(), nullptr, 1), ZEQ_ERR_LOCK);
        EXPECT_EQ(count_entries_of(dir.dir()), entries);
        // Kept with none of its files there: it is no holder's to remove.
        ASSERT_EQ(unlink(leftover.c_str()), 0);
        zeq_save_lock_release(lock);
        EXPECT_TRUE(exists(lockPath));
        EXPECT_EQ(read_text(lockPath), bytes);
    }
}
