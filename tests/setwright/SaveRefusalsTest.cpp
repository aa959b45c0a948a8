// Settings files saved on file systems that refuse what others allow: where
// every mode change is refused (FAT through FUSE: ENOSYS; a bind mount that
// denies them: EPERM) they are saved all the same; where the folder cannot
// be flushed to disk (EIO) the save says the file may not last, while one
// whose file system cannot sync folders (EINVAL) is saved. A file its user
// made read-only is saved over by that user; a save lock another user left
// stops the save, with a box that names it. A program of its own, which
// interposes the C library's calls.
#include "SetwrightSimTest.h"

#include "device/zeq_file.h"
#include "support/RefusedFileCalls.h"
#include "support/WithoutPermissionOverride.h"

using namespace setwrighttest;

namespace
{
const char* const saveTitle = "Save Setwright settings as...";

class SaveRefusalsTest : public SetwrightSimTest
{
protected:
    void SetUp() override
    {
        SetwrightSimTest::SetUp();
        ASSERT_TRUE(folder.createDirectory());
    }
    void TearDown() override
    {
        refused_calls::modeErrno = 0;
        refused_calls::folderSyncErrno = 0;
        SetwrightSimTest::TearDown();
        folder.deleteRecursively();
    }

    // Sends a volume, so that a save has something new to write.
    void setVolume(float dB)
    {
        zeq_control control = delegate().getMirror().control;
        control.volume_dB = dB;
        delegate().sendControl(control, false);
    }

    static float savedVolume(const juce::File& file)
    {
        zeq_control back {};
        EXPECT_EQ(zeq_control_load(&back, file.getFullPathName().toRawUTF8()), 0);
        return back.volume_dB;
    }

    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("setwright-refusals-" + juce::String(getpid()));
};
} // namespace

// A new file and one whose mode differs from a new file's, each saved without
// a box; the new file has the mode new files get. Before, both failed with
// "Could not save Setwright settings."; then the new file stayed at 0600.
TEST_F(SaveRefusalsTest, SettingsAreSavedWhereEveryModeChangeIsRefused)
{
    startOnline();
    const refused_calls::UsualUmask usual;
    for (int refusal : {ENOSYS, EPERM}) {
        SCOPED_TRACE(refusal);
        const juce::File file = folder.getChildFile("room" + juce::String(refusal) + ".zeq");
        refused_calls::modeErrno = refusal;
        refused_calls::modeChanges = 0;
        setVolume(-20.0f);
        dialogs.expectFile(saveTitle, file);
        delegate().saveSettingsAs();
        EXPECT_EQ(savedVolume(file), -20.0f);
        EXPECT_EQ(refused_calls::modeOf(file.getFullPathName().toStdString()), 0644u);
        ASSERT_EQ(refused_calls::realChmod(file.getFullPathName().toRawUTF8(), 0666), 0);
        setVolume(-25.0f);
        EXPECT_TRUE(delegate().saveSettings());
        EXPECT_EQ(savedVolume(file), -25.0f);
        EXPECT_GT(refused_calls::modeChanges.load(), 0); // 0666 asked for, and refused
        EXPECT_EQ(refused_calls::modeOf(file.getFullPathName().toStdString()), 0644u);
        EXPECT_EQ(dialogs.pending(), 0);
    }
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 2);
}

// A folder that cannot be flushed to disk (EIO): the file takes its name, and
// the box says it was saved but may not last; what was current stays current
// (a first save leaves none). Before, the save said nothing of the failed
// sync; then it said only "Could not save Setwright settings.", and a save of
// the current file forgot its path, so the next Save asked for a file.
TEST_F(SaveRefusalsTest, AFolderThatCannotBeFlushedToDiskSaysTheSaveMayNotLast)
{
    startOnline();
    const juce::File file = folder.getChildFile("room.zeq");
    const juce::String mayNotLast = "The settings were saved to " + file.getFullPathName()
                                    + ", but its folder could not be written to disk, so the save may not outlast a "
                                      "power cut or the removal of the medium.\n";
    refused_calls::folderSyncErrno = EIO;
    setVolume(-20.0f);
    dialogs.expectFile(saveTitle, file);
    dialogs.expectAlert("Error", 1);
    delegate().saveSettingsAs();
    EXPECT_TRUE(dialogs.last().message.startsWith(mayNotLast)) << dialogs.last().message;
    EXPECT_TRUE(delegate().getFilePath().isEmpty());
    EXPECT_EQ(savedVolume(file), -20.0f);

    refused_calls::folderSyncErrno = EINVAL;
    setVolume(-22.0f);
    dialogs.expectFile(saveTitle, file);
    delegate().saveSettingsAs();
    EXPECT_EQ(delegate().getFilePath(), file.getFullPathName());
    EXPECT_EQ(savedVolume(file), -22.0f);
    EXPECT_EQ(dialogs.pending(), 0);

    refused_calls::folderSyncErrno = EIO;
    setVolume(-24.0f);
    dialogs.expectAlert("Error", 1);
    EXPECT_FALSE(delegate().saveSettings());
    EXPECT_TRUE(dialogs.last().message.startsWith(mayNotLast)) << dialogs.last().message;
    EXPECT_EQ(delegate().getFilePath(), file.getFullPathName());
    EXPECT_EQ(savedVolume(file), -24.0f);

    refused_calls::folderSyncErrno = 0;
    setVolume(-26.0f);
    EXPECT_TRUE(delegate().saveSettings()); // into the current file, asking nothing
    EXPECT_EQ(savedVolume(file), -26.0f);
    EXPECT_EQ(dialogs.pending(), 0);
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

// A settings file its user made read-only (copied from a read-only medium,
// or chmod a-w), in a folder that user may write, saved by that user:
// replaced without a box, keeping its mode. Before, the save failed with
// "Could not save Setwright settings." and forgot the file.
TEST_F(SaveRefusalsTest, AReadOnlySettingsFileIsReplacedAndKeepsItsMode)
{
    startOnline();
    const juce::File file = folder.getChildFile("room.zeq");
    setVolume(-20.0f);
    dialogs.expectFile(saveTitle, file);
    delegate().saveSettingsAs();
    ASSERT_EQ(chmod(file.getFullPathName().toRawUTF8(), 0444), 0);
    setVolume(-25.0f);
    {
        const WithoutPermissionOverride asUser;
        if (!WithoutPermissionOverride::refusesWriteTo(file.getFullPathName().toRawUTF8()))
            GTEST_SKIP() << "this test cannot act as a user who is not root";
        EXPECT_TRUE(delegate().saveSettings());
    }
    EXPECT_EQ(dialogs.pending(), 0);
    EXPECT_EQ(savedVolume(file), -25.0f);
    EXPECT_EQ(refused_calls::modeOf(file.getFullPathName().toStdString()), 0444u);
    EXPECT_EQ(delegate().getFilePath(), file.getFullPathName());
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

// A lock file another user's save of the settings file left (theirs, 0644),
// listing a file of theirs: this user's save fails before it writes
// anything, with a box that names the lock file and says whose it is; the
// file and theirs stay as they were. Before, the save went on unlisted.
TEST_F(SaveRefusalsTest, ALockFileOfAnotherUserFailsTheSaveWithABoxThatNamesIt)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to give a lock file to another user";
    startOnline();
    const juce::File file = folder.getChildFile("room.zeq"), lockFile = folder.getChildFile("room.zeq.saving-lock");
    setVolume(-20.0f);
    dialogs.expectFile(saveTitle, file);
    delegate().saveSettingsAs();
    const juce::File theirs = folder.getChildFile("room.zeq.saving-Ab12Cd");
    ASSERT_TRUE(theirs.replaceWithText("half of theirs"));
    ASSERT_TRUE(lockFile.replaceWithText("R 1000000000000000000 room.zeq.saving-Ab12Cd\n", false, false, "\n"));
    ASSERT_EQ(chown(lockFile.getFullPathName().toRawUTF8(), 65534, 65534), 0);
    ASSERT_EQ(chmod(lockFile.getFullPathName().toRawUTF8(), 0644), 0);
    setVolume(-25.0f);
    {
        const WithoutPermissionOverride asUser;
        if (!WithoutPermissionOverride::refusesWriteTo(lockFile.getFullPathName().toRawUTF8()))
            GTEST_SKIP() << "this test cannot act as a user who is not root";
        dialogs.expectAlert("Error", 1);
        EXPECT_FALSE(delegate().saveSettings());
    }
    const juce::String told = dialogs.last().message;
    EXPECT_TRUE(told.startsWith("Could not save Setwright settings.\nThe save lock " + lockFile.getFullPathName()
                                + " belongs to another user"))
        << told;
    EXPECT_EQ(savedVolume(file), -20.0f);
    EXPECT_EQ(theirs.loadFileAsString(), "half of theirs");
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 3);
}
