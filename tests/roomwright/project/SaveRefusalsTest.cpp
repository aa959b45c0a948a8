// Saves of a measurement project on file systems that refuse what others
// allow: a folder that cannot be flushed to disk (a failing medium, EIO)
// fails the save wherever it starts to fail, and the project then opens as
// the old or the new one, whole; one whose file system cannot sync folders
// at all (EINVAL) fails nothing. The preferences, kept in the layout
// Roomwright uses, are saved where mode changes are refused. Files their user
// made read-only are saved over by that user. A save lock that cannot be
// written (a failing medium, a full disk, another user's lock file), or a
// read-only one of the user's own that cannot be replaced, fails the save
// before it replaces anything, and the box says why. A program of its own,
// which interposes the C library's calls.
#include "roomwright/controller/projects_fixture.h"
#include "roomwright/project/ReadProgress.h"
#include "roomwright/measurement/DisplayComponent.h"
#include "support/RefusedFileCalls.h"
#include "support/TemporaryHome.h"
#include "support/WithoutPermissionOverride.h"
#include "ui/SafePropertiesFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
const char* const kSaveFailed = "An error occurred while saving the measurement.\n";

class SaveRefusalsTest : public ProjectsTest
{
protected:
    void TearDown() override
    {
        refused_calls::folderSyncErrno = 0;
        refused_calls::lockWriteErrno = 0;
        refused_calls::readErrno = 0;
        refused_calls::lockCopyOpenErrno = 0;
        refused_calls::lockCopyWriteErrno = 0;
        refused_calls::writeAccessErrno = 0;
        ProjectsTest::TearDown();
    }

    // Folder syncs fail with `refusal` from the one numbered `from` on.
    static void refuseFolderSyncs(int refusal, int from)
    {
        refused_calls::folderSyncs = 0;
        refused_calls::folderSyncFailsFrom = from;
        refused_calls::folderSyncErrno = refusal;
    }

    // Writes and data syncs of save locks fail with `refusal` from the one
    // numbered `from` on.
    static void refuseLockWrites(int refusal, int from)
    {
        refused_calls::lockWrites = 0;
        refused_calls::lockWriteFailsAt = from;
        refused_calls::lockWriteErrno = refusal;
    }

    // In a folder of its own for `round`, the project p.zeqc saved with the
    // recording `old` (first trim -1 dB), and a new recording `fresh` (first
    // trim -2 dB) to be saved over it; returns the project file.
    juce::File projectWithANewRecording(int round, std::vector<float>& old, std::vector<float>& fresh)
    {
        const juce::File sub = file("save" + juce::String(round));
        EXPECT_TRUE(sub.createDirectory());
        const juce::File project = sub.getChildFile("p.zeqc");
        old = ownProject(1.0f, -1.0f);
        EXPECT_TRUE(saveAs(project));
        fresh = ownProject(0.5f, -2.0f);
        delegate.recordingSaved = false;
        return project;
    }

    // The project opens without a box, as the one with `recording` and the
    // first loudspeaker's trim `trim`; true when it is that one.
    bool opensAs(const juce::File& project, const std::vector<float>& recording, float trim)
    {
        const size_t asked = dialogs.requests().size();
        EXPECT_TRUE(loadFresh(project));
        EXPECT_EQ(dialogs.requests().size(), asked) << dialogs.last().title << ": " << dialogs.last().message;
        return currentMixer.gain_trim[0] == trim && loadedRecordingIs(recording);
    }

    // Opens p.zeqc, which a save cut short, where a save lock stops the open
    // from putting it in order: a box, and the project read whole (`cutShort`,
    // first trim -2 dB) from where its recordings wait; then Save, which asks
    // for a name and stops with a box. Returns what the open's box and the
    // save's said.
    std::pair<juce::String, juce::String> openAndSaveUnderALockThatStopsThem(const std::vector<float>& cutShort)
    {
        dialogs.expectAlert("Warning", 1);
        EXPECT_TRUE(loadFresh(file("p.zeqc")));
        const juce::String told = dialogs.last().message;
        EXPECT_TRUE(loadedRecordingIs(cutShort));
        EXPECT_EQ(currentMixer.gain_trim[0], -2.0f);

        // Read from where a save left the recordings, the project asks for a name.
        dialogs.expectFile("Save measurement data as...", file("p.zeqc"));
        dialogs.expectAlert(kSaveFailed, 1);
        EXPECT_TRUE(delegate.saveMeasurement());
        return {told, dialogs.last().message};
    }
};
} // namespace

// A new recording saved over the old one, the folder's syncs failing from
// each one a save makes on: the save says it failed, the project stays
// unsaved, and it opens as the old project before the new file took its
// place, as the new one after; one more save and open keep it. Before, the
// failures went unnoticed and the save said nothing.
TEST_F(SaveRefusalsTest, AFolderThatCannotBeFlushedToDiskFailsTheSave)
{
    int older = 0, newer = 0;
    for (int from = 1; from < 20; ++from) {
        SCOPED_TRACE(from);
        std::vector<float> old, fresh;
        const juce::File project = projectWithANewRecording(from, old, fresh);
        const juce::File sub = project.getParentDirectory();

        refuseFolderSyncs(EIO, from);
        dialogs.expectAlertIfAsked(kSaveFailed, 1);
        ASSERT_TRUE(delegate.saveMeasurement());
        refused_calls::folderSyncErrno = 0;
        if (dialogs.dropPending() > 0) {
            // The save ended before its syncs reached `from`: every one of them was tried.
            EXPECT_LT(refused_calls::folderSyncs.load(), from);
            EXPECT_GT(from, 3);
            break;
        }
        EXPECT_TRUE(delegate.hasUnsavedChanges());
        const juce::String told = dialogs.last().message;
        const bool isNewer = opensAs(project, fresh, -2.0f);
        if (isNewer)
            EXPECT_TRUE(told.contains("is in place, but its folder could not be written to disk")) << told;
        else {
            EXPECT_TRUE(opensAs(project, old, -1.0f));
            EXPECT_EQ(told, "Please try to save again in a different directory.");
        }
        ++(isNewer ? newer : older);

        const size_t asked = dialogs.requests().size();
        ASSERT_TRUE(delegate.saveMeasurement());
        EXPECT_EQ(dialogs.requests().size(), asked) << dialogs.last().title << ": " << dialogs.last().message;
        EXPECT_TRUE(opensAs(project, isNewer ? fresh : old, isNewer ? -2.0f : -1.0f));
        EXPECT_EQ(sub.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 3);
    }
    EXPECT_GT(older, 0);
    EXPECT_GT(newer, 1);

    // A file system that cannot sync folders at all: the save is saved.
    const juce::File project = file("p.zeqc");
    const std::vector<float> recording = ownProject(0.25f, -3.0f);
    refuseFolderSyncs(EINVAL, 1);
    ASSERT_TRUE(saveAs(project));
    EXPECT_GT(refused_calls::folderSyncs.load(), 1);
    refused_calls::folderSyncErrno = 0;
    EXPECT_FALSE(delegate.hasUnsavedChanges());
    EXPECT_TRUE(opensAs(project, recording, -3.0f));
}

// An open that finds a save cut short once its project file was in place
// puts the recordings at their names while the folder's syncs fail (EIO):
// each move took its name, and the box says so, never that a file could not
// be moved; the project opens whole, and again once the folder can be
// flushed. Before, the open failed, saying the recordings could not be moved.
TEST_F(SaveRefusalsTest, AnOpenWhoseFolderCannotBeFlushedSaysItsFilesTookTheirNames)
{
    std::vector<float> cutShort;
    ASSERT_NO_FATAL_FAILURE(projectCutShortAfterItsFile(cutShort));

    refuseFolderSyncs(EIO, 1);
    dialogs.expectAlert("Warning", 1);
    EXPECT_TRUE(loadFresh(file("p.zeqc")));
    EXPECT_GT(refused_calls::folderSyncs.load(), 0);
    refused_calls::folderSyncErrno = 0;
    const juce::String told = dialogs.last().message;
    EXPECT_TRUE(told.contains("took their new names, but its folder could not be written to disk")) << told;
    EXPECT_FALSE(told.contains("could not be moved")) << told;
    EXPECT_TRUE(loadedRecordingIs(cutShort));
    EXPECT_EQ(currentMixer.gain_trim[0], -2.0f);
    EXPECT_TRUE(opensAs(file("p.zeqc"), cutShort, -2.0f));
}

// The preferences store, written whole anew and replacing its file, where
// every mode change is refused. Before, no write of it succeeded.
TEST(PreferencesRefusals, TheStoreIsSavedWhereEveryModeChangeIsRefused)
{
    TemporaryHome home;
    const refused_calls::UsualUmask usual;
    juce::PropertiesFile::Options options;
    options.applicationName = "store";
    options.filenameSuffix = "settings";
    options.folderName = ".config/refused";
    options.millisecondsBeforeSaving = 0;
    options.storageFormat = juce::PropertiesFile::storeAsCompressedBinary;
    for (int refusal : {ENOSYS, EPERM}) {
        SCOPED_TRACE(refusal);
        options.getDefaultFile().deleteFile();
        refused_calls::modeErrno = refusal;
        refused_calls::modeChanges = 0;
        {
            SafePropertiesFile store(options);
            store.setValue("first", "new file");
            ASSERT_TRUE(options.getDefaultFile().existsAsFile());
            ASSERT_EQ(refused_calls::realChmod(options.getDefaultFile().getFullPathName().toRawUTF8(), 0666), 0);
            store.setValue("second", "replaced file");
        }
        refused_calls::modeErrno = 0;
        EXPECT_GT(refused_calls::modeChanges.load(), 0); // 0666 asked for, and refused
        SafePropertiesFile again(options);
        EXPECT_EQ(again.getValue("first"), "new file");
        EXPECT_EQ(again.getValue("second"), "replaced file");
    }
}

// Every save of Roomwright's that replaces a file, over files their user made
// read-only (a copy from a read-only medium keeps 0444, as chmod a-w gives)
// in a folder that user may write, run as that user: saved without a box,
// every file keeping its mode; the project opens with its new recording.
// Before, each failed ("An error occurred while saving the measurement.").
TEST_F(SaveRefusalsTest, EverySaveReplacesReadOnlyFilesAndKeepsTheirMode)
{
    struct Kind
    {
        const char* what;
        juce::StringArray names;                // the files the save replaces
        std::function<void(bool first)> save;   // the first time as root, to make the files
    };
    const Kind kinds[] = {
        {"exported settings",
         {"cfg.zeq"},
         [this](bool) {
             dialogs.expectFile("Export config data as...", file("cfg.zeq"));
             EXPECT_TRUE(delegate.exportZEQFile());
         }},
        {"report",
         {"report.txt"},
         [this](bool) {
             dialogs.expectFile("Save report as...", file("report.txt"));
             EXPECT_TRUE(delegate.saveReport());
         }},
        {"project with its recordings",
         {"p.zeqc", "p_excitation.wav", "p_measurement.wav"},
         [this](bool first) {
             if (first)
                 ASSERT_TRUE(saveAs(file("p.zeqc")));
             else
                 ASSERT_TRUE(delegate.saveMeasurement());
         }},
    };
    std::vector<float> fresh;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        ownProject(1.0f, -1.0f);
        kind.save(true);
        const juce::MemoryBlock first = fileBytes(file(kind.names[0]));
        std::vector<ino_t> before;
        for (const juce::String& name : kind.names) {
            struct stat st;
            ASSERT_EQ(stat(file(name).getFullPathName().toRawUTF8(), &st), 0);
            before.push_back(st.st_ino);
            ASSERT_EQ(chmod(file(name).getFullPathName().toRawUTF8(), 0444), 0);
        }
        // A new recording and trim, which every file holds in its own way.
        fresh = ownProject(0.5f, -7.5f);
        delegate.recordingSaved = false;
        {
            const WithoutPermissionOverride asUser;
            if (!WithoutPermissionOverride::refusesWriteTo(file(kind.names[0]).getFullPathName().toRawUTF8()))
                GTEST_SKIP() << "this test cannot act as a user who is not root";
            kind.save(false);
        }
        EXPECT_EQ(dialogs.pending(), 0);
        EXPECT_FALSE(fileBytes(file(kind.names[0])) == first);
        for (int k = 0; k < kind.names.size(); ++k) {
            SCOPED_TRACE(kind.names[k]);
            struct stat st;
            ASSERT_EQ(stat(file(kind.names[k]).getFullPathName().toRawUTF8(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0444u);
            EXPECT_NE(st.st_ino, before[(size_t)k]); // written anew
        }
    }
    EXPECT_FALSE(delegate.hasUnsavedChanges());
    EXPECT_TRUE(opensAs(file("p.zeqc"), fresh, -7.5f));
    EXPECT_EQ(folder.getFile().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 5);
}

// A new recording saved over the old one, the writes of the saves' locks
// failing from each one the save makes on, on a failing medium (EIO) or a
// full disk (ENOSPC): the save fails before it replaces anything, with a box
// naming the lock that could not be written, no file of it is left, and the
// project opens as the old one, whole. Before, the save went on with its
// files unlisted and said it saved.
TEST_F(SaveRefusalsTest, ALockWriteThatFailsFailsTheSaveBeforeItReplacesAnything)
{
    int failed = 0;
    for (int from = 1;; ++from) {
        SCOPED_TRACE(from);
        std::vector<float> old, fresh;
        const juce::File project = projectWithANewRecording(from, old, fresh);
        const juce::File sub = project.getParentDirectory();

        refuseLockWrites(from % 2 == 1 ? EIO : ENOSPC, from);
        dialogs.expectAlertIfAsked(kSaveFailed, 1);
        ASSERT_TRUE(delegate.saveMeasurement());
        const int writes = refused_calls::lockWrites.load();
        refused_calls::lockWriteErrno = 0;
        if (dialogs.dropPending() > 0) {
            // The save ended before its lock writes reached `from`.
            EXPECT_LT(writes, from);
            EXPECT_TRUE(opensAs(project, fresh, -2.0f));
            break;
        }
        ++failed;
        EXPECT_TRUE(delegate.hasUnsavedChanges());
        const juce::String told = dialogs.last().message;
        EXPECT_TRUE(told.contains(".saving-lock could not be written")
                    && told.contains("nothing was written or replaced"))
            << told;
        EXPECT_EQ(sub.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 3);
        EXPECT_TRUE(opensAs(project, old, -1.0f));
    }
    EXPECT_GT(failed, 8); // each file's name, stamps and digest
}

// A lock file that another user's save of the recording left (theirs, 0644),
// listing a file of theirs, in a folder both may write: a save of this user
// fails before it writes anything, with a box that names that lock file and
// says whose it is; their files and the project stay as they were. Before,
// the save went on with nothing of it listed.
TEST_F(SaveRefusalsTest, ALockFileOfAnotherUserFailsTheSaveWithABoxThatNamesIt)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to give a lock file to another user";
    ownProject(1.0f, -1.0f);
    ASSERT_TRUE(saveAs(file("p.zeqc")));
    ownProject(0.5f, -2.0f);
    delegate.recordingSaved = false;
    const juce::File lockFile = file("p_measurement.wav.saving-lock"), theirs = file("p_measurement.wav.saving-Ab12Cd");
    ASSERT_TRUE(theirs.replaceWithText("half of theirs"));
    ASSERT_TRUE(
        lockFile.replaceWithText("R 1000000000000000000 p_measurement.wav.saving-Ab12Cd\n", false, false, "\n"));
    ASSERT_EQ(chown(lockFile.getFullPathName().toRawUTF8(), 65534, 65534), 0);
    ASSERT_EQ(chmod(lockFile.getFullPathName().toRawUTF8(), 0644), 0);
    std::map<juce::String, juce::MemoryBlock> before;
    for (const juce::File& f : folder.getFile().findChildFiles(juce::File::findFiles, false))
        before[f.getFileName()] = fileBytes(f);
    {
        const WithoutPermissionOverride asUser;
        if (!WithoutPermissionOverride::refusesWriteTo(lockFile.getFullPathName().toRawUTF8()))
            GTEST_SKIP() << "this test cannot act as a user who is not root";
        dialogs.expectAlert(kSaveFailed, 1);
        ASSERT_TRUE(delegate.saveMeasurement());
    }
    const juce::String told = dialogs.last().message;
    EXPECT_TRUE(told.contains(lockFile.getFullPathName()) && told.contains("belongs to another user")) << told;
    EXPECT_TRUE(delegate.hasUnsavedChanges());
    EXPECT_EQ(folder.getFile().getNumberOfChildFiles(juce::File::findFilesAndDirectories), (int)before.size());
    for (const auto& [name, bytes] : before)
        EXPECT_TRUE(fileBytes(file(name)) == bytes) << name;
}

// A project a save cut short once its project file was in place, whose
// recording's save lock another user's save left (theirs, 0644): the open of
// this user moves and makes nothing, since nothing of it could be listed,
// reads the project whole from where its recordings wait, and says why; an
// open by the lock's owner finishes the save. Before, the open moved the
// files with nothing of it listed.
TEST_F(SaveRefusalsTest, AnOpenUnderAnotherUsersLockMovesNothingAndReadsWhereTheFilesWait)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to give a lock file to another user";
    std::vector<float> cutShort;
    projectCutShortAfterItsFile(cutShort);
    const juce::File lockFile = file("p_measurement.wav.saving-lock");
    ASSERT_TRUE(lockFile.existsAsFile());
    ASSERT_EQ(chown(lockFile.getFullPathName().toRawUTF8(), 65534, 65534), 0);
    ASSERT_EQ(chmod(lockFile.getFullPathName().toRawUTF8(), 0644), 0);
    const auto folderState = [this] {
        std::map<juce::String, juce::MemoryBlock> state;
        for (const juce::File& f : folder.getFile().findChildFiles(juce::File::findFiles, false))
            state[f.getFileName()] = fileBytes(f);
        return state;
    };
    const auto before = folderState();
    {
        const WithoutPermissionOverride asUser;
        if (!WithoutPermissionOverride::refusesWriteTo(lockFile.getFullPathName().toRawUTF8()))
            GTEST_SKIP() << "this test cannot act as a user who is not root";
        dialogs.expectAlert("Warning", 1);
        ASSERT_TRUE(loadFresh(file("p.zeqc")));
    }
    const juce::String told = dialogs.last().message;
    EXPECT_TRUE(told.contains("the save lock " + lockFile.getFullPathName() + " belongs to another user")
                && told.contains("where they wait"))
        << told;
    EXPECT_TRUE(loadedRecordingIs(cutShort));
    EXPECT_EQ(currentMixer.gain_trim[0], -2.0f);
    EXPECT_TRUE(folderState() == before);

    ASSERT_EQ(chown(lockFile.getFullPathName().toRawUTF8(), geteuid(), getegid()), 0);
    dialogs.expectAlertIfAsked("Warning", 1);
    ASSERT_TRUE(loadFresh(file("p.zeqc")));
    dialogs.dropPending();
    EXPECT_TRUE(loadedRecordingIs(cutShort));
    for (const char* name : {"p_excitation.wav", "p_measurement.wav"})
        EXPECT_TRUE(file(name).existsAsFile()) << name;
}

// The saves of one file each (Export .zeq, the report, a graph image) whose
// file took its name while the folder could not be flushed to disk (EIO):
// the box says the file was saved but may not last, never that it could not
// be written. Before, each said its file could not be written.
TEST_F(SaveRefusalsTest, ASavedFileWhoseFolderCannotBeFlushedIsToldAsSaved)
{
    ownProject(1.0f, -1.0f);
    DisplayComponent host(&delegate);
    host.setSize(600, 438);
    const struct
    {
        const char* name;
        const char* chooserTitle;
        const char* boxTitle;
        std::function<void()> save;
    } saves[] = {
        {"cfg.zeq", "Export config data as...", "ERROR!", [this] { delegate.exportZEQFile(); }},
        {"report.txt", "Save report as...", "An error occurred while saving the report.\n",
         [this] { delegate.saveReport(); }},
        {"graph.png", "Save graph image as...", "Graph image may not last", [&] { host.saveGraphImage(); }},
    };
    for (const auto& s : saves) {
        SCOPED_TRACE(s.name);
        dialogs.expectFile(s.chooserTitle, file(s.name));
        dialogs.expectAlert(s.boxTitle, 1);
        refuseFolderSyncs(EIO, 1);
        s.save();
        refused_calls::folderSyncErrno = 0;
        const juce::String told = dialogs.last().message;
        EXPECT_TRUE(told.startsWith(file(s.name).getFullPathName()
                                    + " was saved, but its folder could not be written to disk, so the save may "
                                      "not outlast a power cut or the removal of the medium."))
            << told;
        EXPECT_FALSE(told.containsIgnoreCase("could not write") || told.contains("could not be written to\n")) << told;
        EXPECT_GT(file(s.name).getSize(), 0);
        EXPECT_EQ(dialogs.pending(), 0);
    }
}

// "Open Older Save" whose copies' save lock cannot be written (a failing
// medium): the open stops with a box that names that lock and says why, as
// a save's box does, and the newer save waits where it was. Before, the box
// said only that a recording could not be copied.
TEST_F(SaveRefusalsTest, AnOpenWhoseCopyCannotBeListedNamesTheLock)
{
    const CutShortSave cut = cutShortSave("p");
    refuseLockWrites(EIO, 1);
    dialogs.expectAlert("Newer save found", 2);
    dialogs.expectAlert("ERROR!", 1);
    EXPECT_FALSE(loadFresh(cut.project));
    refused_calls::lockWriteErrno = 0;
    const juce::String told = dialogs.last().message;
    EXPECT_TRUE(told.contains("could not be copied: p_excitation.wav -> p (interrupted save)_excitation.wav")
                && told.contains(file("p (interrupted save)_excitation.wav.saving-lock").getFullPathName()
                                 + " could not be written"))
        << told;
    EXPECT_TRUE(cut.leftover.existsAsFile());
    EXPECT_TRUE(fileBytes(file("p_measurement.wav")) == cut.newerRecording);
}

// A newer save cut short, and beside it another user's save lock for the
// name its kept project would take, listing a file of theirs (both theirs,
// in a folder both may write): "Open Newer Save", by this user, leaves their
// file as it is. Before, it removed it as a leftover of its own.
TEST_F(SaveRefusalsTest, OpenNewerSaveRemovesNoFileAnotherUsersLockLists)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to give files to another user";
    const CutShortSave cut = cutShortSave("p");
    const juce::File keptAs = file("p (interrupted save).zeqc");
    const juce::File theirs = saveLeftoverOf(keptAs), lockFile = saveLockFileOf(keptAs);
    writeInPlace(theirs, "their save, half written");
    for (const juce::File& f : {lockFile, theirs}) {
        ASSERT_EQ(chown(f.getFullPathName().toRawUTF8(), 65534, 65534), 0);
        ASSERT_EQ(chmod(f.getFullPathName().toRawUTF8(), 0644), 0);
    }
    {
        const WithoutPermissionOverride asUser;
        if (!WithoutPermissionOverride::refusesWriteTo(lockFile.getFullPathName().toRawUTF8()))
            GTEST_SKIP() << "this test cannot act as a user who is not root";
        dialogs.expectAlert("Newer save found", 1);
        ASSERT_TRUE(loadFresh(cut.project));
    }
    EXPECT_EQ(theirs.loadFileAsString(), "their save, half written");
    EXPECT_TRUE(loadedRecordingIs(cut.newer));
    EXPECT_EQ(currentMixer.gain_trim[0], -2.0f);
}

namespace
{
// Runs every task to its end, then `after` with its request.
struct AfterEachTask final : TaskRunner
{
    InlineTaskRunner& inner;
    std::function<void(const TaskSpec&)> after;
    AfterEachTask(InlineTaskRunner& t, std::function<void(const TaskSpec&)> a) : inner(t), after(std::move(a))
    {
        set(this);
    }
    ~AfterEachTask() override { set(&inner); }
    bool run(const TaskSpec& request, BackgroundTask& task) override
    {
        const bool finished = inner.run(request, task);
        after(request);
        return finished;
    }
};

// Whether the save lock `lockFile` lists a file whose name starts with
// `name` with the digest of its bytes.
bool listsADigestFor(const juce::File& lockFile, const juce::String& name)
{
    juce::StringArray lines;
    lines.addLines(lockFile.loadFileAsString());
    for (const juce::String& line : lines) {
        juce::StringArray fields;
        fields.addTokens(line, " ", "");
        if (fields.size() >= 7 && fields[0] == "S" && fields[5] != "-"
            && fields.joinIntoString(" ", 6).startsWith(name))
            return true;
    }
    return false;
}
} // namespace

// "Open Older Save" of a newer save whose measurement file is 40 MB, larger
// than any file the save lock digested before: its copy is listed with the
// digest of all its bytes before it takes its name, and the kept project
// opens whole. Where the copy cannot be read back for its digest (a read
// error), no copy is kept, the open stops with a box, and the newer save
// waits where it was. Before, such a copy was listed without a digest and
// kept unproven, also after a read error.
TEST_F(SaveRefusalsTest, ALargeRecordingCopiedByOpenOlderSaveIsProvenWhole)
{
    CutShortSave cut = cutShortSave("p");
    // The newer measurement file grows past its blocks, and its project file, proven anew, names it so.
    const juce::File wav = file("p_measurement.wav");
    wav_info info {};
    std::vector<float> samples;
    {
        wav_file* in = wav_open(wav.getFullPathName().toRawUTF8(), WAV_READ, &info);
        ASSERT_NE(in, nullptr);
        samples.resize((size_t)info.frames);
        ASSERT_EQ(wav_read_frames(in, samples.data(), (int)info.frames), (int)info.frames);
        ASSERT_EQ(wav_close(in), 0);
    }
    samples.resize((size_t)(20 << 20), 0.0f);
    info.sample_type = WAV_S16;
    wav_file* out = wav_open(wav.getFullPathName().toRawUTF8(), WAV_WRITE, &info);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(wav_write_frames(out, samples.data(), (int)samples.size()), (int)samples.size());
    ASSERT_EQ(wav_close(out), 0);
    ASSERT_GT(wav.getSize(), 40 << 20);
    ReadProgress unseen;
    const std::optional<CompanionFacts> facts = companionFactsOf(wav, unseen);
    ASSERT_TRUE(facts.has_value());
    juce::StringArray lines;
    lines.addLines(cut.leftover.loadFileAsString());
    for (juce::String& line : lines) {
        if (line.startsWith("measurement_frames "))
            line = line.upToFirstOccurrenceOf("= ", true, false) + juce::String((juce::uint64)facts->frames);
        if (line.startsWith("measurement_crc32 "))
            line = line.upToFirstOccurrenceOf("= ", true, false) + juce::String((juce::uint64)facts->crc);
    }
    const std::string text = (lines.joinIntoString("\n") + "\n").toStdString();
    ASSERT_NE(text.find(std::to_string(facts->crc)), std::string::npos);
    ASSERT_TRUE(cut.leftover.deleteFile());
    cut.leftover = wholeSaveLeftoverOf(cut.project, juce::MemoryBlock(text.data(), text.size()));
    const juce::File keptAs = file("p (interrupted save).zeqc");
    const juce::MemoryBlock large = fileBytes(wav);

    refused_calls::readFailsIn = "p (interrupted save)_measurement.wav.saving-";
    refused_calls::readErrno = EIO;
    dialogs.expectAlert("Newer save found", 2);
    dialogs.expectAlert("ERROR!", 1);
    EXPECT_FALSE(loadFresh(cut.project));
    refused_calls::readErrno = 0;
    EXPECT_TRUE(dialogs.last().message.contains("could not be copied: p_measurement.wav -> "
                                                "p (interrupted save)_measurement.wav"))
        << dialogs.last().message;
    EXPECT_TRUE(folder.getFile().findChildFiles(juce::File::findFiles, false, "*interrupted save*").isEmpty());
    EXPECT_TRUE(cut.leftover.existsAsFile());

    bool digested = false;
    {
        const AfterEachTask watch(tasks, [&](const TaskSpec& task) {
            if (task.title == "Copying measurement data...")
                digested = listsADigestFor(saveLockFileOf(companionsOf(keptAs).measurement),
                                           "p (interrupted save)_measurement.wav.saving-");
        });
        dialogs.expectAlert("Newer save found", 2);
        dialogs.expectAlert("Warning", 1);
        ASSERT_TRUE(loadFresh(cut.project));
    }
    EXPECT_TRUE(digested);
    EXPECT_TRUE(fileBytes(companionsOf(keptAs).measurement) == large);
    EXPECT_TRUE(opensAs(keptAs, cut.newer, -2.0f));
}

// A new recording saved over the old one, cut short once the project file
// had taken its place (the new recordings wait under temporary names), and
// then the save lock of the project or of a recording that this user cannot
// read: one of their own without read permission (mode 000), or another
// user's (0600). The open reads the project whole from where its recordings
// wait, and its box names the lock, says it cannot be read and whose it is;
// Save stops with a box that says the same. Neither changes a file. Before,
// the open said the recordings were missing, and the save said only to try
// another folder.
TEST_F(SaveRefusalsTest, ASaveLockThatCannotBeReadIsNamedAndHidesNoRecording)
{
    const struct
    {
        const char* what;
        bool another;
        const char* whose; // what the boxes say of it
    } locks[] = {{"the user's own, mode 000", false, ": its permissions do not let you read it"},
                 {"another user's, 0600", true, ": it belongs to another user ("}};
    int rows = 0;
    for (const auto& owner : locks)
        for (const char* of : {"p.zeqc", "p_excitation.wav", "p_measurement.wav"}) {
            SCOPED_TRACE(std::string(of) + ", " + owner.what);
            if (owner.another && geteuid() != 0)
                continue; // needs root, to give a lock file to another user
            for (const juce::File& f : folder.getFile().findChildFiles(juce::File::findFiles, false))
                ASSERT_TRUE(f.deleteFile());
            std::vector<float> cutShort;
            projectCutShortAfterItsFile(cutShort);
            const juce::File lock = file(juce::String(of) + ".saving-lock");
            if (!lock.existsAsFile())
                ASSERT_TRUE(lock.replaceWithText("")); // one a save of that user makes as it starts
            if (owner.another)
                ASSERT_EQ(chown(lock.getFullPathName().toRawUTF8(), 65534, 65534), 0);
            ASSERT_EQ(chmod(lock.getFullPathName().toRawUTF8(), owner.another ? 0600 : 0), 0);
            std::map<juce::String, juce::MemoryBlock> before;
            for (const juce::File& f : folder.getFile().findChildFiles(juce::File::findFiles, false))
                if (f != lock)
                    before[f.getFileName()] = fileBytes(f);
            const juce::String named = "save lock " + lock.getFullPathName() + " cannot be read" + owner.whose;
            {
                const WithoutPermissionOverride asUser;
                if (const int fd = open(lock.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC); fd >= 0) {
                    close(fd);
                    GTEST_SKIP() << "this test cannot act as a user who is not root";
                }
                const auto [told, refused] = openAndSaveUnderALockThatStopsThem(cutShort);
                EXPECT_TRUE(told.contains(named) && told.contains("where they wait")) << told;
                EXPECT_TRUE(refused.startsWith("The " + named) && refused.contains("nothing was written or replaced"))
                    << refused;
            }
            for (const auto& [name, bytes] : before)
                EXPECT_TRUE(fileBytes(file(name)) == bytes) << name;
            EXPECT_EQ(folder.getFile().getNumberOfChildFiles(juce::File::findFiles), (int)before.size() + 1);
            ++rows;
        }
    if (rows == 3)
        GTEST_SKIP() << "the rows of another user's lock need root; the others passed";
}

// A read-only project (0444, its save locks too, as a save of it makes them)
// whose save was cut short once its project file was in place, opened and
// saved by its user where the lock's copy that can be written cannot be
// made: on a disk too full for the copy's lines, with a file of the user's
// at the copy's name, and on a read-only medium. The open moves nothing,
// reads the project whole from where its recordings wait, and says why and
// when the save is finished; Save stops with a box that says the same. No
// file changes. Before, both said the lock was read-only and to make it
// writable, whatever stood in the way.
TEST_F(SaveRefusalsTest, AReadOnlyProjectCutShortSaysWhyItsLockCannotBeReplaced)
{
    const juce::String excitationLock = file("p_excitation.wav.saving-lock").getFullPathName(),
                       measurementLock = file("p_measurement.wav.saving-lock").getFullPathName(),
                       inTheWay = file("p_measurement.wav.saving-lock-new").getFullPathName();
    const juce::String copyNotMade = " is read-only, and no copy of it that can be written could be made beside it";
    const struct
    {
        const char* what;
        int copyOpen, copyWrites; // injected at the lock's copy
        bool userFileInTheWay, readOnlyMedium;
        juce::String opened, until, saved; // what the open's box and the save's say
    } rows[] = {
        {"a disk too full for the copy's lines", 0, ENOSPC, false, false,
         "the save lock " + excitationLock + copyNotMade + " (its medium is full)",
         "once some space is freed on its medium",
         "The save lock " + excitationLock + copyNotMade + " (its medium is full)"},
        {"a file of the user's at the copy's name", 0, 0, true, false,
         "the save lock " + measurementLock + copyNotMade + ": " + inTheWay
             + " is in the way (this program did not make it)",
         "once that file is moved away",
         "The save lock " + measurementLock + copyNotMade + ": " + inTheWay
             + " is in the way (this program did not make it)"},
        {"a read-only medium", EROFS, 0, false, true, "its medium is read-only", "where the medium can be written",
         "The save lock " + excitationLock + copyNotMade + " (its medium is read-only)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        for (const juce::File& f : folder.getFile().findChildFiles(juce::File::findFiles, false)) {
            ASSERT_EQ(chmod(f.getFullPathName().toRawUTF8(), 0644), 0);
            ASSERT_TRUE(f.deleteFile());
        }
        std::vector<float> cutShort;
        projectCutShortAfterItsFile(cutShort);
        if (row.userFileInTheWay)
            ASSERT_TRUE(juce::File(inTheWay).replaceWithText("the user's notes\n"));
        for (const juce::File& f : folder.getFile().findChildFiles(juce::File::findFiles, false))
            ASSERT_EQ(chmod(f.getFullPathName().toRawUTF8(), 0444), 0);
        std::map<juce::String, juce::MemoryBlock> before;
        for (const juce::File& f : folder.getFile().findChildFiles(juce::File::findFiles, false))
            before[f.getFileName()] = fileBytes(f);
        ASSERT_TRUE(before.count("p_excitation.wav.saving-lock") == 1
                    && before.count("p_measurement.wav.saving-lock") == 1);
        {
            const WithoutPermissionOverride asUser;
            if (!WithoutPermissionOverride::refusesWriteTo(excitationLock.toRawUTF8()))
                GTEST_SKIP() << "this test cannot act as a user who is not root";
            refused_calls::lockCopyOpenErrno = row.copyOpen;
            refused_calls::lockCopyWriteErrno = row.copyWrites;
            if (row.readOnlyMedium) {
                refused_calls::writeAccessRefusedIn = folder.getFile().getFullPathName().toRawUTF8();
                refused_calls::writeAccessErrno = EROFS;
            }
            const auto [told, refused] = openAndSaveUnderALockThatStopsThem(cutShort);
            EXPECT_TRUE(told.contains("was cut short, and " + row.opened + ", so its files were left as they are.")
                        && told.contains("where they wait")
                        && told.contains("The save is finished at the next open " + row.until + "."))
                << told;
            EXPECT_TRUE(refused.startsWith(row.saved + ", so it cannot list the files this save would make"))
                << refused;
            refused_calls::lockCopyOpenErrno = 0;
            refused_calls::lockCopyWriteErrno = 0;
            refused_calls::writeAccessErrno = 0;
        }
        for (const auto& [name, bytes] : before)
            EXPECT_TRUE(fileBytes(file(name)) == bytes) << name;
        EXPECT_EQ(folder.getFile().getNumberOfChildFiles(juce::File::findFiles), (int)before.size());
    }
}
