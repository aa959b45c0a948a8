// Safe replacement of a file: the old file survives every failed save.
#include <gtest/gtest.h>

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "device/zeq_safe_file.h"
#include "device/zeq_save_lock.h"
#include "device/zeq_status.h"
#include "settings_file_support.h"
#include "support/WithoutPermissionOverride.h"

namespace {

int write_hello(FILE* f, void*) { return fputs("hello\n", f) < 0; }

// Writes half a file, then reports a failure of its own.
int fail_halfway(FILE* f, void*)
{
    fputs("half", f);
    return 1;
}

// Writes, then leaves the stream in its error state as a failed write would.
int stream_error(FILE* f, void*)
{
    fputs("new content", f);
    fgetc(f); // reading a write-only stream sets its error flag
    return 0;
}

int count_entries(const std::string& dir)
{
    int n = 0;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = d ? readdir(d) : nullptr)
        n += e->d_name[0] != '.';
    if (d)
        closedir(d);
    return n;
}

} // namespace

TEST(SafeSave, ReplacesTheFileAndKeepsItsMode)
{
    ScratchDir dir;
    std::string path = dir.path("s.zeq");
    write_text(path, "old\n");
    chmod(path.c_str(), 0640);
    ASSERT_EQ(zeq_safe_save(path.c_str(), write_hello, nullptr), 0);
    EXPECT_EQ(read_text(path), "hello\n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(count_entries(dir.dir()), 1);

    // A new file gets the usual mode of new files.
    mode_t mask = umask(027);
    ASSERT_EQ(zeq_safe_save(dir.path("new.zeq").c_str(), write_hello, nullptr), 0);
    umask(mask);
    ASSERT_EQ(stat(dir.path("new.zeq").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// The halves of a set's save: a temporary file made, written by its name as
// the recordings' writer writes it, and put in place.
int savedInHalves(const char* path)
{
    char* temp = zeq_safe_temp_name(path);
    if (temp == nullptr)
        return ZEQ_ERR_FILE;
    FILE* f = fopen(temp, "w");
    int rc = f != nullptr && write_hello(f, nullptr) == 0 && fclose(f) == 0 ? 0 : ZEQ_ERR_FILE;
    if (rc == 0)
        rc = zeq_safe_commit(temp, path);
    unlink(temp);
    free(temp);
    return rc;
}

// A read-only file (as a copy from a read-only medium keeps it, or chmod
// a-w makes it) in a folder its user may write, saved over as that user
// under the file's lock: replaced, its mode kept, nothing left beside it.
// Before, the temporary file was made read-only and could not be opened
// again to be written, and every such save failed.
TEST(SafeSave, AReadOnlyFileIsReplacedAndKeepsItsMode)
{
    const struct
    {
        const char* what;
        int (*save)(const char* path);
    } saves[] = {
        {"whole", [](const char* path) { return zeq_safe_save(path, write_hello, nullptr); }},
        {"in halves, written by its name", savedInHalves},
    };
    for (const auto& save : saves)
        for (unsigned mode : {0444u, 0400u}) {
            SCOPED_TRACE(std::string(save.what) + ", mode " + std::to_string(mode));
            ScratchDir dir;
            const std::string path = dir.path("s.zeq");
            write_text(path, "old\n");
            ASSERT_EQ(chmod(path.c_str(), mode), 0);
            const WithoutPermissionOverride asUser;
            if (!WithoutPermissionOverride::refusesWriteTo(path.c_str()))
                GTEST_SKIP() << "this test cannot act as a user who is not root";
            zeq_save_lock* lock = nullptr;
            ASSERT_EQ(zeq_save_lock_take(path.c_str(), 0, &lock), 0);
            EXPECT_EQ(save.save(path.c_str()), 0);
            zeq_save_lock_release(lock);
            EXPECT_EQ(read_text(path), "hello\n");
            struct stat st;
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, mode);
            EXPECT_EQ(count_entries(dir.dir()), 1);
        }
}

// A lock file that another user's save left (theirs, 0644), listing a file
// of theirs: this user's save under that lock, which can only read it, fails
// before it makes anything, and leaves their lock and file as they are.
// Before, the save went on with nothing of it listed.
TEST(SafeSave, ALockFileOfAnotherUserFailsTheSaveBeforeItMakesAnything)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to give a lock file to another user";
    ScratchDir dir;
    const std::string path = dir.path("s.zeq"), theirs = dir.path("s.zeq.saving-Ab12Cd");
    const std::string lockPath = path + ".saving-lock", list = "R 1000000000000000000 s.zeq.saving-Ab12Cd\n";
    write_text(path, "old\n");
    write_text(theirs, "half of theirs");
    write_text(lockPath, list);
    ASSERT_EQ(chown(lockPath.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(lockPath.c_str(), 0644), 0);
    const WithoutPermissionOverride asUser;
    if (!WithoutPermissionOverride::refusesWriteTo(lockPath.c_str()))
        GTEST_SKIP() << "this test cannot act as a user who is not root";
    zeq_save_lock* lock = nullptr;
    ASSERT_EQ(zeq_save_lock_take(path.c_str(), 0, &lock), 0); // an open may read it
    EXPECT_EQ(zeq_save_lock_list_error(path.c_str()), EACCES);
    EXPECT_EQ(zeq_safe_save(path.c_str(), write_hello, nullptr), ZEQ_ERR_LOCK);
    EXPECT_EQ(zeq_safe_temp_name(path.c_str()), nullptr);
    zeq_save_lock_release(lock);
    EXPECT_EQ(read_text(path), "old\n");
    EXPECT_EQ(read_text(lockPath), list);
    EXPECT_EQ(read_text(theirs), "half of theirs");
    EXPECT_EQ(count_entries(dir.dir()), 3);
}

TEST(SafeSave, FailuresLeaveTheOldFileUntouched)
{
    ScratchDir dir;
    std::string path = dir.path("s.zeq");
    const struct { const char* what; zeq_file_writer write; int rc; } cases[] = {
        { "writer fails", fail_halfway, 1 },
        { "stream error", stream_error, ZEQ_ERR_FILE },
    };
    for (const auto& c : cases) {
        write_text(path, "old\n");
        EXPECT_EQ(zeq_safe_save(path.c_str(), c.write, nullptr), c.rc) << c.what;
        EXPECT_EQ(read_text(path), "old\n") << c.what;
        EXPECT_EQ(count_entries(dir.dir()), 1) << c.what; // no temporary file left
    }
    EXPECT_EQ(zeq_safe_save(dir.path("no/such/folder.zeq").c_str(), write_hello, nullptr), ZEQ_ERR_FILE);
    // A folder in the target's place cannot be replaced.
    mkdir(dir.path("taken").c_str(), 0755);
    EXPECT_EQ(zeq_safe_save(dir.path("taken").c_str(), write_hello, nullptr), ZEQ_ERR_FILE);
    EXPECT_EQ(count_entries(dir.dir()), 2);
    EXPECT_EQ(zeq_safe_save(nullptr, write_hello, nullptr), ZEQ_ERR_ARGUMENT);
}

// Every section written, then a failure at the end (a full disk on close):
// the user's file keeps its old text.
static int sections_then_failure(FILE* f, void* records)
{
    const Records* r = (const Records*)records;
    int rc = zeq_version_save(f, ZEQ_MODEL_4096) | zeq_control_save(&r->control, f) |
             zeq_setup_save(&r->setup, f, ZEQ_MODEL_4096) | zeq_inputs_save(&r->inputs, f, ZEQ_MODEL_4096) |
             zeq_presets_save(&r->presets, f) | zeq_calibration_save(&r->calibration, f);
    return rc == 0 ? ZEQ_ERR_FILE : rc;
}

TEST(SafeSave, FailedSettingsSaveKeepsTheUsersFile)
{
    ScratchDir dir;
    std::string path = dir.path("user.zeq");
    Records good;
    good.control.volume_dB = -12.5f;
    ASSERT_EQ(good.save(path), 0);
    std::string before = read_text(path);
    Records other;
    EXPECT_EQ(zeq_safe_save(path.c_str(), sections_then_failure, &other), ZEQ_ERR_FILE);
    EXPECT_EQ(read_text(path), before);
    EXPECT_EQ(count_entries(dir.dir()), 1);
    EXPECT_EQ(zeq_settings_file_save(path.c_str(), ZEQ_MODEL_4096, nullptr, &other.setup, &other.inputs,
                                     &other.presets, nullptr),
              ZEQ_ERR_ARGUMENT);
    EXPECT_EQ(read_text(path), before);
}

// A file given a new name beside it: never over a file that has that name.
TEST(SafeMove, RenamesOnlyToAFreeName)
{
    ScratchDir dir;
    const std::string from = dir.path("room_measurement.wav"), free = dir.path("kept.wav"), taken = dir.path("taken.wav");
    write_text(from, "recording");
    write_text(taken, "another recording");
    EXPECT_EQ(zeq_safe_move(from.c_str(), taken.c_str()), ZEQ_ERR_FILE);
    EXPECT_EQ(read_text(from), "recording");
    EXPECT_EQ(read_text(taken), "another recording");
    EXPECT_EQ(zeq_safe_move(from.c_str(), free.c_str()), 0);
    EXPECT_EQ(read_text(free), "recording");
    EXPECT_EQ(count_entries(dir.dir()), 2);
    EXPECT_EQ(zeq_safe_move(from.c_str(), dir.path("again.wav").c_str()), ZEQ_ERR_FILE); // gone
    EXPECT_EQ(zeq_safe_move(nullptr, free.c_str()), ZEQ_ERR_ARGUMENT);
    EXPECT_EQ(zeq_safe_move(free.c_str(), ""), ZEQ_ERR_ARGUMENT);
}

// A written file put in place only where nothing stands: a file put at the
// name meanwhile stays, and so does the written one, for the caller.
TEST(SafeCommit, NewNeverReplacesAFilePutThereMeanwhile)
{
    ScratchDir dir;
    const std::string target = dir.path("p_measurement.wav"), like = dir.path("old.wav");
    write_text(like, "old");
    chmod(like.c_str(), 0640);
    char* temp = zeq_safe_temp_name(target.c_str());
    ASSERT_NE(temp, nullptr);
    write_text(temp, "new");
    write_text(target, "put there meanwhile");
    EXPECT_EQ(zeq_safe_commit_new(temp, target.c_str(), like.c_str()), ZEQ_ERR_FILE);
    EXPECT_EQ(read_text(target), "put there meanwhile");
    EXPECT_EQ(read_text(temp), "new");

    ASSERT_EQ(unlink(target.c_str()), 0);
    EXPECT_EQ(zeq_safe_commit_new(temp, target.c_str(), like.c_str()), 0);
    EXPECT_EQ(read_text(target), "new");
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(count_entries(dir.dir()), 2);
    EXPECT_EQ(zeq_safe_commit_new(nullptr, target.c_str(), like.c_str()), ZEQ_ERR_ARGUMENT);
    free(temp);
}

namespace {

bool valid_utf8(const std::string& s)
{
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = (unsigned char)s[i];
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if (((unsigned char)s[i + k] & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

std::string base_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string repeated(const std::string& piece, int times)
{
    std::string s;
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

} // namespace

// A file whose name leaves no room for ".saving-XXXXXX" within the folder's
// 255 bytes is saved all the same: its temporary file's name is cut short,
// at a character boundary, with a digest of the whole name that tells it
// from another long name's. Where the whole name fits, it is the one it
// always was. Before, such a save failed.
TEST(SafeTempName, LongNamesGetTemporaryNamesThatFit)
{
    ScratchDir dir;
    const std::string names[] = {
        repeated("p", 237) + ".zeqc",             // 242 bytes: the whole temporary name would not fit
        repeated("p", 250) + ".zeq",              // 254 bytes
        repeated("p", 251) + ".zeq",              // 255 bytes, the longest name there is
        repeated("\xC3\xA9", 121) + ".zeq",       // 246 bytes of two-byte letters
        repeated("\xE2\x82\xAC", 80) + "_x.zeq",  // 246 bytes of three-byte letters
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        const std::string path = dir.path(name);
        char* temp = zeq_safe_temp_name(path.c_str());
        ASSERT_NE(temp, nullptr);
        const std::string made = base_of(temp);
        EXPECT_LE(made.size(), 255u);
        EXPECT_TRUE(valid_utf8(made)) << made;
        EXPECT_EQ(zeq_safe_is_temp_name(made.c_str(), name.c_str()), 1) << made;
        // Another long name that starts alike is another file's.
        std::string other = name;
        other[other.size() - 5] ^= 1;
        EXPECT_EQ(zeq_safe_is_temp_name(made.c_str(), other.c_str()), 0) << made;
        unlink(temp);
        free(temp);

        ASSERT_EQ(zeq_safe_save(path.c_str(), write_hello, nullptr), 0);
        EXPECT_EQ(read_text(path), "hello\n");
        EXPECT_EQ(count_entries(dir.dir()), 1);
        unlink(path.c_str());
    }

    // A name that fits whole keeps the name earlier saves gave it.
    const std::string fits = repeated("q", 236) + ".zeqc"; // 241 + 14 = 255 bytes
    char* temp = zeq_safe_temp_name(dir.path(fits).c_str());
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(base_of(temp).substr(0, fits.size() + 8), fits + ".saving-");
    EXPECT_EQ(base_of(temp).size(), fits.size() + 14);
    unlink(temp);
    free(temp);
}

// A temporary file for a writer that writes through the descriptor that made
// it: named and listed as zeq_safe_temp_name's, with the mode of the file
// `like` (or of the target, or 0666) less the umask and nothing more, not
// even its owner's write bit; open to be written and read back.
TEST(SafeTempOpen, MakesTheFileWithItsFinalModeAndListsIt)
{
    const mode_t mask = umask(022);
    const struct
    {
        int target, like; // the files' modes; -1: none there
        bool likeNamed;   // `like` is given, else null
        unsigned made;    // 0666, or the mode it copies, less the umask
    } cases[] = {
        {-1, 0600, true, 0600},   // the target new, made like the file it will replace
        {0444, -1, false, 0444},  // read-only from the start, for it is written through its descriptor
        {0640, -1, true, 0640},   // no file at `like`: as its target
        {0666, 0400, true, 0400}, // `like` before the target
        {0666, -1, false, 0644},  // less the umask
        {-1, -1, true, 0644},     // neither there: 0666 less the umask
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.target) + " like " + std::to_string(c.like));
        ScratchDir dir;
        const std::string target = dir.path("p_measurement.wav"), like = dir.path("old.wav");
        for (const auto& [path, mode] : {std::pair{target, c.target}, std::pair{like, c.like}})
            if (mode >= 0) {
                write_text(path, "old");
                ASSERT_EQ(chmod(path.c_str(), (mode_t)mode), 0);
            }
        zeq_save_lock* lock = nullptr;
        ASSERT_EQ(zeq_save_lock_take(target.c_str(), 0, &lock), 0);
        char* temp = nullptr;
        const int fd = zeq_safe_temp_open(target.c_str(), c.likeNamed ? like.c_str() : nullptr, &temp);
        ASSERT_GE(fd, 0);
        ASSERT_NE(temp, nullptr);
        const std::string name = base_of(temp);
        EXPECT_EQ(zeq_safe_is_temp_name(name.c_str(), "p_measurement.wav"), 1) << name;
        EXPECT_EQ(zeq_save_lock_owns_temp(target.c_str(), name.c_str()), 1);
        struct stat st;
        ASSERT_EQ(stat(temp, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.made);
        char back[4] = {};
        EXPECT_EQ(write(fd, "new", 3), 3);
        EXPECT_EQ(pread(fd, back, 3, 0), 3);
        EXPECT_STREQ(back, "new");
        close(fd);
        unlink(temp);
        free(temp);
        zeq_save_lock_release(lock);
    }
    umask(mask);

    // Nothing made, and why.
    ScratchDir dir;
    char* temp = nullptr;
    errno = 0;
    EXPECT_EQ(zeq_safe_temp_open(dir.path("no/such.wav").c_str(), nullptr, &temp), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(zeq_safe_temp_open(nullptr, nullptr, &temp), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(temp, nullptr);
    EXPECT_EQ(count_entries(dir.dir()), 0);
}
