// Safe saving on file systems that refuse what others allow: a mode change
// refused (FAT through FUSE, a bind mount that denies them) is no failure,
// no mode change is asked where the mode is right already, and a folder that
// cannot be flushed to disk (a failing medium) fails the save, while one
// whose file system cannot sync folders at all does not; a save lock that
// cannot be written fails the save before it makes or replaces anything.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "device/zeq_safe_file.h"
#include "device/zeq_save_lock.h"
#include "device/zeq_status.h"
#include "settings_file_support.h"
#include "support/RefusedFileCalls.h"
#include "support/WithoutPermissionOverride.h"

namespace {

int write_hello(FILE* f, void*) { return fputs("hello\n", f) < 0; }

// Mode changes fail with `refusal` while it is in scope.
struct RefusedModes
{
    explicit RefusedModes(int refusal) { refused_calls::modeErrno = refusal; }
    ~RefusedModes() { refused_calls::modeErrno = 0; }
};

// Folder syncs fail with `refusal` while it is in scope.
struct RefusedFolderSyncs
{
    explicit RefusedFolderSyncs(int refusal)
    {
        refused_calls::folderSyncs = 0;
        refused_calls::folderSyncFailsFrom = 1;
        refused_calls::folderSyncErrno = refusal;
    }
    ~RefusedFolderSyncs() { refused_calls::folderSyncErrno = 0; }
};

// Writes and data syncs of save locks fail with `refusal` from the one
// numbered `from` on, while it is in scope.
struct RefusedLockWrites
{
    RefusedLockWrites(int refusal, int from)
    {
        refused_calls::lockWrites = 0;
        refused_calls::lockWriteFailsAt = from;
        refused_calls::lockWriteErrno = refusal;
    }
    ~RefusedLockWrites() { refused_calls::lockWriteErrno = 0; }
};

// Reads of files whose path holds `part` fail with `refusal` while it is in
// scope.
struct RefusedReads
{
    RefusedReads(int refusal, const std::string& part) : part(part)
    {
        refused_calls::readFailsIn = this->part.c_str();
        refused_calls::readErrno = refusal;
    }
    ~RefusedReads()
    {
        refused_calls::readErrno = 0;
        refused_calls::readFailsIn = "";
    }
    const std::string part;
};

} // namespace

// Settings files, a new file and one replaced, and a file put in place where
// nothing stands, each saved whole where every mode change is refused. A
// new file has the mode new files get, and a replaced one keeps its own,
// as their temporary files are made with them. Before, each save failed and
// left nothing; then new and replaced files stayed at 0600.
TEST(SafeSaveRefusals, AModeChangeTheFileSystemRefusesIsNoFailure)
{
    const refused_calls::UsualUmask usual;
    for (int refusal : {ENOSYS, EPERM, ENOTSUP}) {
        SCOPED_TRACE(refusal);
        ScratchDir dir;
        const std::string path = dir.path("s.zeq"), other = dir.path("o.zeq");
        write_text(path, "old\n");
        ASSERT_EQ(refused_calls::realChmod(path.c_str(), 0640), 0);
        const RefusedModes refused(refusal);
        refused_calls::modeChanges = 0;

        EXPECT_EQ(zeq_safe_save(path.c_str(), write_hello, nullptr), 0);
        EXPECT_EQ(read_text(path), "hello\n");
        EXPECT_EQ(refused_calls::modeOf(path), 0640u);
        EXPECT_EQ(zeq_safe_save(dir.path("new.zeq").c_str(), write_hello, nullptr), 0);
        EXPECT_EQ(read_text(dir.path("new.zeq")), "hello\n");
        EXPECT_EQ(refused_calls::modeOf(dir.path("new.zeq")), 0644u);
        Records records;
        EXPECT_EQ(records.save(other), 0);
        zeq_control back {};
        EXPECT_EQ(zeq_control_load(&back, other.c_str()), 0);

        char* temp = zeq_safe_temp_name(dir.path("p_measurement.wav").c_str());
        ASSERT_NE(temp, nullptr);
        write_text(temp, "new");
        EXPECT_EQ(zeq_safe_commit_new(temp, dir.path("p_measurement.wav").c_str(), path.c_str()), 0);
        EXPECT_EQ(read_text(dir.path("p_measurement.wav")), "new");
        EXPECT_EQ(refused_calls::modeOf(dir.path("p_measurement.wav")), 0644u); // as it was made: 0640 was refused
        std::free(temp);
        EXPECT_GT(refused_calls::modeChanges.load(), 0); // asked for, and refused
        EXPECT_EQ(count_entries_of(dir.dir()), 4);
    }

    // Any other failure of a mode change still fails the save, the old file kept.
    ScratchDir dir;
    const std::string path = dir.path("s.zeq");
    write_text(path, "old\n");
    ASSERT_EQ(refused_calls::realChmod(path.c_str(), 0666), 0); // a mode the umask does not give
    const RefusedModes refused(EIO);
    EXPECT_EQ(zeq_safe_save(path.c_str(), write_hello, nullptr), ZEQ_ERR_FILE);
    EXPECT_EQ(read_text(path), "old\n");
    EXPECT_EQ(count_entries_of(dir.dir()), 1);
}

// A read-only file, and one only its owner may read, saved over by its user
// where every mode change is refused: replaced, keeping its mode, as its
// temporary file is made with it (seen by the writer) and written through
// the descriptor that made it. Before, the temporary file was made writable
// by its owner and a read-only file came out 0644.
TEST(SafeSaveRefusals, AReadOnlyFileStaysReadOnlyWhereModesAreRefused)
{
    const refused_calls::UsualUmask usual;
    ScratchDir dir;
    const std::string probe = dir.path("probe");
    write_text(probe, "");
    ASSERT_EQ(refused_calls::realChmod(probe.c_str(), 0444), 0);
    const WithoutPermissionOverride asUser;
    if (!WithoutPermissionOverride::refusesWriteTo(probe.c_str()))
        GTEST_SKIP() << "this test cannot act as a user who is not root";
    ASSERT_EQ(unlink(probe.c_str()), 0);
    const auto noteMode = [](FILE* f, void* seen) {
        struct stat st;
        *(unsigned*)seen = fstat(fileno(f), &st) == 0 ? (unsigned)(st.st_mode & 07777) : ~0u;
        return write_hello(f, nullptr);
    };
    for (int refusal : {ENOSYS, EPERM})
        for (unsigned mode : {0444u, 0600u}) {
            SCOPED_TRACE(std::to_string(refusal) + ", mode " + std::to_string(mode));
            const std::string path = dir.path("s.zeq");
            write_text(path, "old\n");
            ASSERT_EQ(refused_calls::realChmod(path.c_str(), mode), 0);
            const RefusedModes refused(refusal);
            unsigned seen = 0;
            EXPECT_EQ(zeq_safe_save(path.c_str(), noteMode, &seen), 0);
            EXPECT_EQ(seen, mode);
            EXPECT_EQ(read_text(path), "hello\n");
            EXPECT_EQ(refused_calls::modeOf(path), mode);
            EXPECT_EQ(count_entries_of(dir.dir()), 1);
            ASSERT_EQ(unlink(path.c_str()), 0);
        }
}

// A file whose mode is right already gets no mode change; a replaced file
// of a mode the umask would not give still takes its mode. Before, every
// save changed the mode.
TEST(SafeSaveRefusals, NoModeChangeWhereTheModeIsRightAlready)
{
    const refused_calls::UsualUmask usual;
    ScratchDir dir;
    const std::string path = dir.path("s.zeq");
    write_text(path, "old\n");
    ASSERT_EQ(refused_calls::realChmod(path.c_str(), 0600), 0);
    refused_calls::modeChanges = 0;
    ASSERT_EQ(zeq_safe_save(path.c_str(), write_hello, nullptr), 0);
    EXPECT_EQ(refused_calls::modeChanges.load(), 0);
    EXPECT_EQ(refused_calls::modeOf(path), 0600u);

    ASSERT_EQ(refused_calls::realChmod(path.c_str(), 0640), 0);
    ASSERT_EQ(zeq_safe_save(path.c_str(), write_hello, nullptr), 0);
    EXPECT_EQ(refused_calls::modeChanges.load(), 0); // made with it
    EXPECT_EQ(refused_calls::modeOf(path), 0640u);

    ASSERT_EQ(refused_calls::realChmod(path.c_str(), 0666), 0);
    ASSERT_EQ(zeq_safe_save(path.c_str(), write_hello, nullptr), 0);
    EXPECT_EQ(refused_calls::modeChanges.load(), 1);
    EXPECT_EQ(refused_calls::modeOf(path), 0666u);
}

// A folder sync that fails with EIO fails the save and the move, each made
// all the same (ZEQ_ERR_SYNC), no temporary file left; EINVAL, from a file
// system that cannot sync folders, fails nothing. Before, both succeeded.
TEST(SafeSaveRefusals, AFolderThatCannotBeFlushedToDiskFailsTheSave)
{
    ScratchDir dir;
    const std::string path = dir.path("s.zeq");
    write_text(path, "old\n");
    {
        const RefusedFolderSyncs failing(EIO);
        EXPECT_EQ(zeq_safe_save(path.c_str(), write_hello, nullptr), ZEQ_ERR_SYNC);
        EXPECT_EQ(read_text(path), "hello\n");
        EXPECT_EQ(count_entries_of(dir.dir()), 1);
        EXPECT_EQ(zeq_safe_move(path.c_str(), dir.path("moved.zeq").c_str()), ZEQ_ERR_SYNC);
        EXPECT_EQ(read_text(dir.path("moved.zeq")), "hello\n");
        EXPECT_EQ(zeq_safe_sync_folder(path.c_str()), ZEQ_ERR_FILE);
        EXPECT_GT(refused_calls::folderSyncs.load(), 2);
    }
    {
        const RefusedFolderSyncs cannot(EINVAL);
        EXPECT_EQ(zeq_safe_save(path.c_str(), write_hello, nullptr), 0);
        EXPECT_EQ(zeq_safe_move(path.c_str(), dir.path("again.zeq").c_str()), 0);
        EXPECT_EQ(zeq_safe_sync_folder(path.c_str()), 0);
        EXPECT_GT(refused_calls::folderSyncs.load(), 2);
    }
    EXPECT_EQ(count_entries_of(dir.dir()), 2);
}

// A save under its file's lock, each write of whose lock (its lines, and the
// sync of the one with the file's digest) fails in turn, on a failing medium
// (EIO) or a full disk (ENOSPC): the save fails before it makes or replaces
// anything, saying the lock was why, and leaves no file; from the first
// failure past its last lock write, it saves. Before, the save made its file
// unlisted and succeeded, and a kill then left a file no lock proved.
TEST(SafeSaveRefusals, ALockWriteThatFailsFailsTheSaveBeforeItReplacesAnything)
{
    for (int refusal : {EIO, ENOSPC})
        for (int from = 1;; ++from) {
            SCOPED_TRACE(std::to_string(refusal) + ", failing from lock write " + std::to_string(from));
            ScratchDir dir;
            const std::string path = dir.path("s.zeq");
            write_text(path, "old\n");
            zeq_save_lock* lock = nullptr;
            ASSERT_EQ(zeq_save_lock_take(path.c_str(), 0, &lock), 0);
            int rc = 0, writes = 0;
            {
                const RefusedLockWrites failing(refusal, from);
                rc = zeq_safe_save(path.c_str(), write_hello, nullptr);
                writes = refused_calls::lockWrites.load();
                EXPECT_EQ(zeq_save_lock_list_error(path.c_str()), writes < from ? 0 : refusal);
            }
            zeq_save_lock_release(lock);
            if (writes < from) {
                EXPECT_EQ(rc, 0);
                EXPECT_EQ(read_text(path), "hello\n");
                EXPECT_EQ(count_entries_of(dir.dir()), 1);
                EXPECT_GT(from, 3); // its name, its stamp, its digest and that digest's sync
                break;
            }
            EXPECT_EQ(rc, ZEQ_ERR_LOCK);
            EXPECT_EQ(read_text(path), "old\n");
            EXPECT_EQ(count_entries_of(dir.dir()), 1); // neither its temporary file nor the lock
        }
}

// A file its save lock is to prove whole that cannot be read back for its
// digest (a failing medium: EIO): a 40 MB recording a repair copied is not
// listed at all and its note fails; a save's temporary file fails the save,
// which leaves no file. Before, each was listed without a digest, unproven,
// and the save went on.
TEST(SafeSaveRefusals, AFileThatCannotBeReadForItsDigestIsNeitherListedNorKept)
{
    ScratchDir dir;
    const std::string target = dir.path("p_measurement.wav");
    zeq_save_lock* lock = nullptr;
    ASSERT_EQ(zeq_save_lock_take(target.c_str(), 0, &lock), 0);
    const std::string name = temp_holding(target, std::string(40000000, 'r'));
    ASSERT_FALSE(name.empty());
    {
        const RefusedReads failing(EIO, name);
        EXPECT_EQ(zeq_save_lock_note_file(target.c_str(), dir.path(name).c_str(), nullptr, 1), ZEQ_ERR_FILE);
    }
    EXPECT_TRUE(digests_listed_for(target + ".saving-lock", name).empty());
    EXPECT_EQ(zeq_save_lock_whole_temp(target.c_str(), name.c_str()), 0);
    ASSERT_EQ(unlink(dir.path(name).c_str()), 0);

    char* saved = nullptr;
    {
        const RefusedReads failing(EIO, "p_measurement.wav.saving-");
        EXPECT_EQ(zeq_safe_prepare(target.c_str(), write_hello, nullptr, &saved), ZEQ_ERR_FILE);
    }
    EXPECT_EQ(saved, nullptr);
    EXPECT_EQ(count_entries_of(dir.dir()), 1); // the lock file alone
    zeq_save_lock_release(lock);
    EXPECT_EQ(count_entries_of(dir.dir()), 0);
}
