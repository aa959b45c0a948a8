// A save's hold on its target: the leftovers of saves cut short are removed
// by name and only by the holder, and a save waits for another save of the
// same file instead of taking its temporary files for leftovers.
#include "device/zeq_safe_file.h"
#include "device/zeq_status.h"
#include "support/LockTries.h"
#include "support/SaveLeftovers.h"
#include "support/WithoutPermissionOverride.h"
#include "ui/SaveLock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

namespace
{
struct Folder
{
    Folder() { folder.createDirectory(); }
    ~Folder() { folder.deleteRecursively(); }
    juce::File file(const char* name) const { return folder.getChildFile(name); }
    const juce::File folder = juce::File::createTempFile("save-lock");
};

// A save of `target` under its lock that writes nothing; `ran` tells whether
// the lock let it start.
int saveNothingUnderLock(const juce::File& target, bool& ran)
{
    ran = false;
    return saveUnderLock(target, [&ran] {
        ran = true;
        return 0;
    });
}
} // namespace

TEST(SaveLock, TheHolderRemovesTheLeftoversOfItsTargetAndNothingElse)
{
    const Folder f;
    const juce::File target = f.file("p.zeq");
    ASSERT_TRUE(target.replaceWithText("the user's settings"));
    const juce::File leftovers[] = {saveLeftoverOf(target), saveLeftoverOf(target)};
    writeInPlace(leftovers[1], "half written");
    // A file named as a writer of an earlier version named its own inside a
    // temporary file: by its name alone, it may be the user's.
    const juce::File inner(leftovers[0].getFullPathName() + ".12-0.tmp");
    ASSERT_TRUE(inner.replaceWithText("the user's"));
    const char* const others[] = {"p.zeq.backup", "p.zeq.saving-abc12", "q.zeq.saving-abc123", "xp.zeq.saving-abc123",
                                  "p.zeq.saving-abc123.txt", "notes.txt"};
    for (const char* name : others)
        ASSERT_TRUE(f.file(name).replaceWithText("the user's"));

    // Without the lock (another save holds it), nothing goes.
    {
        const SaveLock holder(target);
        ASSERT_TRUE(holder.isHeld());
        const SaveLock second(target, 0);
        EXPECT_FALSE(second.isHeld());
        EXPECT_EQ(second.status(), ZEQ_ERR_BUSY);
        second.removeLeftovers();
        for (const juce::File& leftover : leftovers)
            EXPECT_TRUE(leftover.existsAsFile()) << leftover.getFileName();
    }
    {
        const SaveLock lock(target);
        EXPECT_EQ(saveLeftoversOf(target).size(), 2);
        lock.removeLeftovers();
    }
    for (const juce::File& leftover : leftovers)
        EXPECT_FALSE(leftover.exists()) << leftover.getFileName();
    EXPECT_EQ(target.loadFileAsString(), "the user's settings");
    EXPECT_EQ(inner.loadFileAsString(), "the user's");
    for (const char* name : others)
        EXPECT_EQ(f.file(name).loadFileAsString(), "the user's") << name;
}

// A second program saving the same file while the first one's temporary file
// is on its way: the second waits, and both saves complete. The first ends
// its save once the second has found the lock held and tried again.
TEST(SaveLock, ASaveWaitsForAnotherSaveOfTheSameFile)
{
    const Folder f;
    const juce::File target = f.file("shared.zeq");
    auto firstHolder = std::make_unique<SaveLock>(target);
    ASSERT_TRUE(firstHolder->isHeld());
    const juce::File firstTemp = saveLeftoverOf(target);
    ASSERT_TRUE(firstTemp.replaceWithText("first"));
    LockTries tries(target.getFullPathName().toStdString());
    ASSERT_TRUE(tries.ok());
    int firstCommit = -1;
    bool waited = false;
    std::thread first([&] {
        waited = tries.waitFor(2);
        firstCommit = zeq_safe_commit(firstTemp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8());
        firstHolder.reset();
    });
    juce::String seen;
    const int second = saveUnderLock(target, [&] {
        seen = target.loadFileAsString();
        return target.replaceWithText("second") ? 0 : ZEQ_ERR_FILE;
    });
    first.join();
    EXPECT_TRUE(waited) << "the second save did not try again while the first held the lock";
    EXPECT_EQ(firstCommit, 0);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(seen, "first"); // the second ran after the first had ended
    EXPECT_EQ(target.loadFileAsString(), "second");
    EXPECT_EQ(f.folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

// A file at a name the lock lists that is not the file a save made there
// stays as it is: a user's file put there after its leftover went, one put
// over it, and a file only a hand-made lock, or an earlier version's, lists
// (a bare name proves nothing). Before, each was removed by the next
// save, with no word.
TEST(SaveLock, OnlyTheFilesASaveMadeAreRemovedAtTheNamesItsLockLists)
{
    struct Case
    {
        const char* what;
        const char* lockLines; // written over the lock file, "%s" the listed name; null: as the save left it
        bool leftoverGoesFirst;  // the user's file takes the name of a leftover that was removed
    };
    const Case cases[] = {
        {"a user's file at a leftover's name once it went", nullptr, true},
        {"a user's file put over a leftover", nullptr, false},
        {"a lock of an earlier version, or one made by hand, listing the name", "%s\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Folder f;
        const juce::File target = f.file("p.zeq");
        ASSERT_TRUE(target.replaceWithText("the user's settings"));
        const juce::File named = saveLeftoverOf(target);
        if (c.leftoverGoesFirst)
            ASSERT_TRUE(named.deleteFile());
        ASSERT_TRUE(named.replaceWithText("the user's"));
        const juce::File lockFile(target.getFullPathName() + ".saving-lock");
        if (c.lockLines != nullptr)
            ASSERT_TRUE(lockFile.replaceWithText(juce::String(c.lockLines).replace("%s", named.getFileName()), false,
                                                 false, "\n"));

        EXPECT_EQ(saveUnderLock(target, [&] { return target.replaceWithText("saved") ? 0 : ZEQ_ERR_FILE; }), 0);
        EXPECT_EQ(named.loadFileAsString(), "the user's");
        EXPECT_EQ(target.loadFileAsString(), "saved");
    }
}

// A file of the user's at the lock's name, which another name links to or
// which holds something else, is never taken as the lock: the save says so
// and changes nothing, that file least of all. Before, the save took it, and
// letting go of it cut it to the lines that named files, or removed it.
TEST(SaveLock, AFileOfTheUsersAtTheLocksNameIsLeftAsItIs)
{
    const char* const notes = "p.zeq\nnotes of the user's\n";
    for (const bool linked : {true, false}) {
        SCOPED_TRACE(linked ? "a link to the user's file" : "the user's file itself");
        const Folder f;
        const juce::File target = f.file("p.zeq"), user = f.file("notes.txt");
        const juce::File lockFile(target.getFullPathName() + ".saving-lock");
        ASSERT_TRUE(target.replaceWithText("the user's settings"));
        ASSERT_TRUE(user.replaceWithText(notes, false, false, "\n"));
        if (linked)
            ASSERT_EQ(link(user.getFullPathName().toRawUTF8(), lockFile.getFullPathName().toRawUTF8()), 0);
        else
            ASSERT_TRUE(user.moveFileTo(lockFile));
        const juce::File& users = linked ? user : lockFile;

        bool saved = false;
        const int status = saveNothingUnderLock(target, saved);
        EXPECT_EQ(status, ZEQ_ERR_FOREIGN);
        EXPECT_FALSE(saved);
        EXPECT_TRUE(saveLockRefusal(target, status).contains(lockFile.getFullPathName()));
        EXPECT_EQ(users.loadFileAsString(), notes);
        EXPECT_TRUE(lockFile.existsAsFile());
        EXPECT_EQ(target.loadFileAsString(), "the user's settings");
    }
}

// A save lock whose last line a damaged medium spoiled, after the lines a
// save wrote: held to be read only, its file and the leftover it lists stay
// as they are, a save under it writes nothing, and its box names the lock
// file and says it is damaged, also once the save has let go of it. Before,
// the lock was taken for a file of the user's.
TEST(SaveLock, ADamagedLockIsNamedAndSaidToBeDamaged)
{
    const Folder f;
    const juce::File target = f.file("p.zeq");
    const juce::File leftover = saveLeftoverOf(target), lockFile = saveLockFileOf(target);
    {
        const SaveLock own(target);
        ASSERT_TRUE(own.isHeld());
        EXPECT_EQ(saveLockTrouble(target), ""); // it can list
    }
    ASSERT_TRUE(lockFile.appendText("g@rbage\n", false, false, "\n"));
    juce::MemoryBlock bytes;
    ASSERT_TRUE(lockFile.loadFileAsData(bytes));

    const juce::String clause =
        "The save lock " + lockFile.getFullPathName() + " is damaged: its last line cannot be read";
    {
        const SaveLock lock(target);
        ASSERT_TRUE(lock.isHeld());
        EXPECT_EQ(lock.saveStatus(), ZEQ_ERR_LOCK);
        EXPECT_EQ(saveLockTrouble(target), clause);
        EXPECT_EQ(saveLockRefusal(target, ZEQ_ERR_LOCK),
                  clause + ", so it cannot list the files this save would make: nothing was written or replaced. "
                           "Please save under another name.");
    }
    EXPECT_EQ(saveLockTrouble(target), ""); // none held
    bool saved = false;
    const int status = saveNothingUnderLock(target, saved);
    EXPECT_EQ(status, ZEQ_ERR_LOCK);
    EXPECT_FALSE(saved);
    EXPECT_TRUE(saveLockRefusal(target, status).startsWith(clause)) << saveLockRefusal(target, status);
    juce::MemoryBlock after;
    EXPECT_TRUE(lockFile.loadFileAsData(after) && after == bytes);
    EXPECT_TRUE(leftover.existsAsFile());
    EXPECT_FALSE(target.exists());
}

// The holder of a lock that cannot list removes none of the files it lists,
// however well the list proves them a save's: another user's lock file
// (theirs, 0644) listing their leftover, in a folder both may write, held by
// this user; or a lock of this user's whose last line is damaged. Before,
// the leftover went, as one of the holder's own would.
TEST(SaveLock, NoLeftoverIsRemovedUnderALockThatCannotList)
{
    const struct
    {
        const char* what;
        bool anotherUsers;
    } rows[] = {{"another user's lock file and leftover", true}, {"a lock whose last line is damaged", false}};
    juce::String skipped;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const Folder f;
        const juce::File target = f.file("p.zeq");
        const juce::File leftover = saveLeftoverOf(target), lockFile = saveLockFileOf(target);
        const std::string lockPath = lockFile.getFullPathName().toStdString();
        if (!row.anotherUsers) {
            ASSERT_TRUE(lockFile.appendText("g@rbage\n", false, false, "\n"));
        } else if (geteuid() != 0) {
            skipped = "needs root, to give files to another user";
            continue;
        } else {
            ASSERT_EQ(chmod(f.folder.getFullPathName().toRawUTF8(), 0777), 0);
            for (const juce::File& theirs : {lockFile, leftover})
                ASSERT_EQ(chown(theirs.getFullPathName().toRawUTF8(), 65534, 65534), 0);
            ASSERT_EQ(chmod(lockPath.c_str(), 0644), 0);
        }
        {
            const WithoutPermissionOverride asUser;
            if (row.anotherUsers && !WithoutPermissionOverride::refusesWriteTo(lockPath.c_str())) {
                skipped = "this test cannot act as a user who is not root";
                continue;
            }
            const SaveLock lock(target);
            ASSERT_TRUE(lock.isHeld());
            EXPECT_EQ(lock.saveStatus(), ZEQ_ERR_LOCK);
            EXPECT_TRUE(saveLeftoverIsOwn(target, leftover)); // what the list proves, an open still learns
            lock.removeLeftovers();
        }
        EXPECT_TRUE(leftover.existsAsFile());
        EXPECT_TRUE(lockFile.existsAsFile());
    }
    if (skipped.isNotEmpty())
        GTEST_SKIP() << skipped;
}

// Locks of the user's own that a save cannot use, as the user meets them: a
// read-only one (left by a killed save of a read-only file) that no copy
// that can be written can replace (a file of the user's stands at the
// copy's name), and one whose mode denies reading it. A save under either
// writes nothing, and its box names the lock, says what is wrong with it and
// what the user can do: for the first, the file in the way, named. Before,
// the first was said to be on a medium that may be full or failing, then to
// be made writable, with no word of the file in the way, and the second was
// taken for a folder that cannot be written.
TEST(SaveLock, ALockOfTheUsersOwnThatCannotBeUsedIsNamedWithWhatToDo)
{
    const Folder f;
    const juce::File target = f.file("p.zeq");
    ASSERT_TRUE(target.replaceWithText("x"));
    const juce::File leftover = saveLeftoverOf(target), lockFile = saveLockFileOf(target);
    const std::string lockPath = lockFile.getFullPathName().toStdString();
    ASSERT_TRUE(f.file("p.zeq.saving-lock-new").replaceWithText("the user's"));
    ASSERT_EQ(chmod(lockPath.c_str(), 0444), 0);
    const WithoutPermissionOverride asUser;
    if (!WithoutPermissionOverride::refusesWriteTo(lockPath.c_str()))
        GTEST_SKIP() << "this test cannot act as a user who is not root";
    const struct
    {
        const char* what;
        unsigned mode;
        int status;
        juce::String says;
        juce::String awaits; // when an open can finish a save it stopped
    } rows[] = {
        {"read-only, not replaced", 0444, ZEQ_ERR_LOCK,
         " is read-only, and no copy of it that can be written could be made beside it: "
             + f.file("p.zeq.saving-lock-new").getFullPathName()
             + " is in the way (this program did not make it), so it cannot list the files this save would make: "
               "nothing was written or replaced. Move that file away, or make the save lock writable (it is yours).",
         "once that file is moved away"},
        {"not readable", 0, ZEQ_ERR_UNREADABLE,
         " cannot be read: its permissions do not let you read it, so which files beside it it lists is unknown: "
         "nothing was written or replaced. Make it readable and writable (it is yours), or save under another "
         "name.",
         ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_EQ(chmod(lockPath.c_str(), row.mode), 0);
        {
            const SaveLock lock(target);
            EXPECT_EQ(lock.saveStatus(), row.status);
            EXPECT_EQ(saveLockAwaits(target), row.awaits);
        }
        bool saved = false;
        const int status = saveNothingUnderLock(target, saved);
        EXPECT_EQ(status, row.status);
        EXPECT_FALSE(saved);
        EXPECT_EQ(saveLockRefusal(target, status), "The save lock " + lockFile.getFullPathName() + row.says);
        EXPECT_TRUE(leftover.existsAsFile());
        struct stat st;
        ASSERT_EQ(stat(lockPath.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, row.mode);
    }
}
