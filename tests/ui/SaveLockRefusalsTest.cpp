// A read-only save lock of the user's own (left by a killed save of a
// read-only file) whose copy that can be written cannot be made: refused at
// the copy's open or at its writes by a full disk or quota, a failing or
// read-only medium, or a folder that lets no file be made, or stopped by a
// file of the user's at the copy's name. A save under it writes nothing, and
// its box says why, from the error met, and what to do. A program of its
// own, which interposes the C library's calls.
#include "device/zeq_safe_file.h"
#include "device/zeq_status.h"
#include "support/RefusedFileCalls.h"
#include "support/WithoutPermissionOverride.h"
#include "ui/SaveLock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>

namespace
{
// Each file of `folder` by name: its bytes and permission bits.
std::map<juce::String, std::pair<juce::MemoryBlock, unsigned>> stateOf(const juce::File& folder)
{
    std::map<juce::String, std::pair<juce::MemoryBlock, unsigned>> state;
    for (const juce::File& f : folder.findChildFiles(juce::File::findFiles, false)) {
        juce::MemoryBlock bytes;
        f.loadFileAsData(bytes);
        state[f.getFileName()] = {bytes, refused_calls::modeOf(f.getFullPathName().toStdString())};
    }
    return state;
}

// The refusals of a row, undone when it ends, whatever became of it.
struct CopyRefused
{
    CopyRefused(int atOpen, int atWrites)
    {
        refused_calls::lockCopyRefusals = 0;
        refused_calls::lockCopyOpenErrno = atOpen;
        refused_calls::lockCopyWriteErrno = atWrites;
    }
    ~CopyRefused()
    {
        refused_calls::lockCopyOpenErrno = 0;
        refused_calls::lockCopyWriteErrno = 0;
    }
};
} // namespace

TEST(SaveLockRefusals, AReadOnlyLockThatCannotBeReplacedSaysWhyFromTheErrorMet)
{
    const refused_calls::UsualUmask usual;
    const juce::TemporaryFile scratch;
    const juce::File folder = scratch.getFile();
    ASSERT_TRUE(folder.createDirectory());
    const juce::File target = folder.getChildFile("p.zeqc");
    ASSERT_TRUE(target.replaceWithText("the user's project"));
    ASSERT_EQ(chmod(target.getFullPathName().toRawUTF8(), 0444), 0);
    // What a killed save of the read-only file left: its lock (0444, as the
    // file is), listing a temporary file that is still there.
    {
        const SaveLock killed(target, 0);
        ASSERT_TRUE(killed.isHeld());
        char* temp = zeq_safe_temp_name(target.getFullPathName().toRawUTF8());
        ASSERT_NE(temp, nullptr);
        std::free(temp);
    }
    const juce::File lockFile = saveLockFileOf(target), copy = folder.getChildFile("p.zeqc.saving-lock-new");
    const std::string lockPath = lockFile.getFullPathName().toStdString();
    ASSERT_EQ(refused_calls::modeOf(lockPath), 0444u);

    const juce::String named = "The save lock " + lockFile.getFullPathName()
                               + " is read-only, and no copy of it that can be written could be made beside it";
    const juce::String unlisted = ", so it cannot list the files this save would make: nothing was written or "
                                  "replaced. ";
    const juce::String full = " (its medium is full)", failing = " (an input/output error: its medium may be failing)",
                       freeSome = "Free some space on its medium and save again, or save on another medium.";
    const struct
    {
        const char* what;
        int atOpen, atWrites; // the errno injected at the copy's open, at its writes
        bool userFileInTheWay;
        bool folderReadOnly;  // the folder lets this user make no file
        juce::String why, toDo;
    } rows[] = {
        {"a full disk at the copy's open", ENOSPC, 0, false, false, full, freeSome},
        {"a full disk at the copy's writes", 0, ENOSPC, false, false, full, freeSome},
        {"a quota used up at the copy's open", EDQUOT, 0, false, false, " (your quota on its medium is used up)",
         freeSome},
        {"a quota used up at the copy's writes", 0, EDQUOT, false, false, " (your quota on its medium is used up)",
         freeSome},
        {"a failing medium at the copy's open", EIO, 0, false, false, failing, "Please save on another medium."},
        {"a failing medium at the copy's writes", 0, EIO, false, false, failing, "Please save on another medium."},
        {"a read-only medium at the copy's open", EROFS, 0, false, false, " (its medium is read-only)",
         "Please save in a different directory."},
        {"a medium turned read-only at the copy's writes", 0, EROFS, false, false, " (its medium is read-only)",
         "Please save in a different directory."},
        {"a folder that refuses new files, said so at the copy's open", EACCES, 0, false, false,
         " (its folder does not let you make files)", "Please save in a folder where you can make files."},
        {"a folder that lets this user make no file", 0, 0, false, true, " (its folder does not let you make files)",
         "Please save in a folder where you can make files."},
        {"a file of the user's at the copy's name", 0, 0, true, false,
         ": " + copy.getFullPathName() + " is in the way (this program did not make it)",
         "Move that file away, or make the save lock writable (it is yours)."},
    };

    const WithoutPermissionOverride asUser;
    if (!WithoutPermissionOverride::refusesWriteTo(lockPath.c_str()))
        GTEST_SKIP() << "this test cannot act as a user who is not root";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.userFileInTheWay) {
            ASSERT_TRUE(copy.replaceWithText("the user's notes\n"));
        }
        if (row.folderReadOnly) {
            ASSERT_EQ(chmod(folder.getFullPathName().toRawUTF8(), 0555), 0);
        }
        const auto before = stateOf(folder);
        {
            const CopyRefused refused(row.atOpen, row.atWrites);
            bool saved = false;
            const int status = saveUnderLock(target, [&saved] {
                saved = true;
                return 0;
            });
            EXPECT_EQ(status, ZEQ_ERR_LOCK);
            EXPECT_FALSE(saved);
            EXPECT_EQ(saveLockRefusal(target, status), named + row.why + unlisted + row.toDo);
            {
                const SaveLock held(target, 0);
                EXPECT_EQ(saveLockTrouble(target), named + row.why);
            }
            if (row.atOpen != 0 || row.atWrites != 0)
                EXPECT_GT(refused_calls::lockCopyRefusals.load(), 0) << "the copy was never refused";
        }
        EXPECT_TRUE(stateOf(folder) == before);
        if (row.folderReadOnly) {
            ASSERT_EQ(chmod(folder.getFullPathName().toRawUTF8(), 0755), 0);
        }
        if (row.userFileInTheWay) {
            ASSERT_TRUE(copy.deleteFile());
        }
    }

    // With nothing in its way, the copy replaces the lock, and the save goes
    // on: the leftover goes, and with it the lock, which lists nothing left.
    bool saved = false;
    EXPECT_EQ(saveUnderLock(target, [&saved] {
                  saved = true;
                  return 0;
              }),
              0);
    EXPECT_TRUE(saved);
    EXPECT_FALSE(lockFile.exists());
    EXPECT_FALSE(copy.exists());
}
