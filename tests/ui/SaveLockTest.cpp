// A save's hold on its target: the leftovers of saves cut short are removed
// by name and only by the holder, and a save waits for another save of the
// same file instead of taking its temporary files for leftovers.
#include "device/zeq_safe_file.h"
#include "device/zeq_status.h"
#include "support/LockTries.h"
#include "support/SaveLeftovers.h"
#include "ui/SaveLock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace
{
// A test writer's file inside a temporary file: "<name>.inner".
size_t innerName(const char* name)
{
    const size_t length = std::strlen(name);
    return length > 6 && std::strcmp(name + length - 6, ".inner") == 0 ? length - 6 : 0;
}

struct Folder
{
    Folder() { folder.createDirectory(); }
    ~Folder() { folder.deleteRecursively(); }
    juce::File file(const char* name) const { return folder.getChildFile(name); }
    const juce::File folder = juce::File::createTempFile("save-lock");
};
} // namespace

TEST(SaveLock, TheHolderRemovesTheLeftoversOfItsTargetAndNothingElse)
{
    const Folder f;
    const juce::File target = f.file("p.zeq");
    ASSERT_TRUE(target.replaceWithText("the user's settings"));
    const juce::File leftovers[] = {saveLeftoverOf(target), saveLeftoverOf(target),
                                    juce::File(saveLeftoverOf(target).getFullPathName() + ".inner")};
    ASSERT_TRUE(leftovers[2].replaceWithText("half written"));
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
        second.removeLeftovers(&innerName);
        for (const juce::File& leftover : leftovers)
            EXPECT_TRUE(leftover.existsAsFile()) << leftover.getFileName();
    }
    // The inner writer's files only where the caller names that writer.
    {
        const SaveLock lock(target);
        EXPECT_EQ(saveLeftoversOf(target).size(), 3); // the two and the one the inner file is in
        lock.removeLeftovers(&innerName);
    }
    for (const juce::File& leftover : leftovers)
        EXPECT_FALSE(leftover.exists()) << leftover.getFileName();
    EXPECT_EQ(target.loadFileAsString(), "the user's settings");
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
