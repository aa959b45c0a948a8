// Measurement projects beside files whose names are not UTF-8: a save into
// such a folder (which lists it for its own leftovers) succeeds and leaves
// those files as they were; a project saved under such a name is listed by
// the real "Open Measurement ..." chooser with U+FFFD for its broken bytes,
// and a click and "Open" load it with its recordings. Before, the toolkit
// overran its heap while it listed the folder (the guarded arrays linked into
// this program and the sanitizer catch the toolkit's writes), and the chooser
// showed such names cut at their first broken byte.
#include "OfflineController.h"

#include "support/AppServices.h"
#include "support/ChooserDriver.h"
#include "support/InlineTaskRunner.h"
#include "support/NonUtf8Names.h"
#include "support/ScriptedDialogs.h"
#include "support/SyntheticMeasurement.h"
#include "support/WhenModal.h"
#include "ui/NamedFile.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
namespace cd = chooserdriver;
using nonutf8::Name;

class NonUtf8NamesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        startOffline(delegate);
        deviceSettingsSource = 0;
        ASSERT_TRUE(folder.getFile().createDirectory());
    }

    void TearDown() override
    {
        delegate.initCalibrationLibrary(nullptr, 0, true); // drops the recording
        folder.getFile().deleteRecursively();
    }

    juce::File dir() const { return folder.getFile(); }

    // One loudspeaker at one position, with a mixer edit.
    void makeProject(float trim)
    {
        SyntheticRoom room;
        room.speakers = 1;
        room.positions = 1;
        room.sweep_len_s = 0.25f;
        synthetic::makeMeasurement(delegate, room);
        currentMixer.gain_trim[0] = trim;
        delegate.project = currentProject;
    }

    bool saveAs(const juce::File& target)
    {
        dialogs.expectFile("Save measurement data as...", target);
        return delegate.saveMeasurementAs();
    }

    AppServices services;
    ScriptedDialogs dialogs;
    InlineTaskRunner tasks;
    MEZDelegate delegate;
    const juce::TemporaryFile folder;
};
} // namespace

TEST_F(NonUtf8NamesTest, ASaveIntoTheirFolderSucceedsAndLeavesThemAsTheyWere)
{
    std::map<std::string, std::string> others;
    for (const Name& n : nonutf8::names(".wav")) {
        others[n.bytes] = std::string("the user's ") + n.what;
        ASSERT_TRUE(nonutf8::write(dir(), n.bytes, others[n.bytes]));
    }
    makeProject(-2.5f);
    ASSERT_TRUE(saveAs(dir().getChildFile("room.zeqc")));
    currentMixer.gain_trim[0] = -4.0f;
    ASSERT_TRUE(delegate.saveMeasurement()); // lists the folder again
    EXPECT_EQ(dialogs.requests().size(), 1u) << "no box but the chooser: " << dialogs.last().title;
    for (const char* name : {"room.zeqc", "room_excitation.wav", "room_measurement.wav"})
        EXPECT_TRUE(dir().getChildFile(name).existsAsFile()) << name;
    for (const auto& [name, content] : others)
        EXPECT_EQ(nonutf8::read(nonutf8::in(dir(), name)), content) << name;
    EXPECT_EQ(dir().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 3 + (int)others.size());
}

// The recordings are written beside the project under its own name's bytes.
// Before, the save wrote them to a name read as Latin-1 (for any name that
// is not ASCII, UTF-8 or not), left those files behind, and put empty
// recordings in place while it said it had saved.
TEST_F(NonUtf8NamesTest, AProjectSavedUnderANameThatIsNotAsciiKeepsItsRecordings)
{
    std::vector<Name> names = nonutf8::names("");
    names.push_back({"valid text that is not ASCII", "Z\xC3\xBCrich", "Z\xC3\xBCrich"});
    for (size_t k = 0; k < names.size(); ++k) {
        SCOPED_TRACE(names[k].what);
        makeProject(-1.5f - (float)k);
        ASSERT_TRUE(saveAs(nonutf8::in(dir(), names[k].bytes + ".zeqc")));
        EXPECT_EQ(dialogs.requests().size(), k + 1) << "no box but the chooser: " << dialogs.last().title;
        for (const char* ending : {"_excitation.wav", "_measurement.wav"})
            EXPECT_EQ(nonutf8::read(nonutf8::in(dir(), names[k].bytes + ending)).substr(0, 4), "RIFF") << ending;
        EXPECT_EQ(dir().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 3 * (int)(k + 1))
            << "nothing left beside the three files";
        delegate.initCalibrationLibrary(nullptr, 0, true);
        initProjectState(currentProject, softwareType);
        delegate.project = currentProject;
        ASSERT_TRUE(delegate.loadMeasurement(nonutf8::in(dir(), names[k].bytes + ".zeqc").getFullPathName()));
        EXPECT_TRUE(delegate.hasMeasurement()) << "its recordings were read";
        EXPECT_EQ(currentMixer.gain_trim[0], -1.5f - (float)k);
    }
}

TEST_F(NonUtf8NamesTest, TheOpenChooserShowsSuchAProjectWithReplacementCharactersAndOpensIt)
{
    const std::vector<Name> names = nonutf8::names(".zeqc");
    for (size_t k = 0; k < names.size(); ++k) {
        makeProject(-1.0f - (float)k);
        ASSERT_TRUE(saveAs(nonutf8::in(dir(), names[k].bytes)));
    }
    const std::string stem = names[0].bytes.substr(0, names[0].bytes.size() - 5);
    EXPECT_TRUE(nonutf8::in(dir(), stem + "_measurement.wav").existsAsFile());

    cd::RealChoosers choosers(dialogs);
    for (size_t k = 0; k < names.size(); ++k) {
        SCOPED_TRACE(names[k].what);
        delegate.initCalibrationLibrary(nullptr, 0, true);
        initProjectState(currentProject, softwareType);
        delegate.project = currentProject;
        delegate.markProjectSaved(); // nothing to ask about before the open
        services.getPreferences().setLastDataFileDirectory(dir());

        std::u32string shown;
        cd::Choice choice;
        WhenModal driver(cd::choose(nonutf8::in(dir(), names[k].bytes), choice,
                                    [&](juce::FileListComponent& list, juce::Component& modal) {
            const int row = cd::rowOf(list, nonutf8::in(dir(), names[k].bytes));
            shown = nonutf8::charsOf(list.directoryContentsList.getFile(row).getFileName());
            if (k == 0)
                cd::saveScreen(modal, "roomwright-open-chooser-names");
        }));
        ASSERT_TRUE(delegate.openMeasurement());
        EXPECT_TRUE(driver.done());
        EXPECT_TRUE(choice.pressed);
        EXPECT_EQ(shown, nonutf8::charsOf(nonutf8::text(names[k].shown)));
        EXPECT_EQ(nonutf8::bytesOf(delegate.projectFile), nonutf8::bytesOf(dir().getFullPathName()) + "/" + names[k].bytes);
        EXPECT_TRUE(delegate.hasMeasurement()) << "its recordings were read";
        EXPECT_EQ(currentMixer.gain_trim[0], -1.0f - (float)k);
        EXPECT_EQ(dialogs.pending(), 0);
    }
}

// A name the toolkit would read as a home folder or a relative path keeps
// its recordings beside it. Before, "~x.zeqc" wrote them into the working
// folder, where its next open did not find them.
TEST_F(NonUtf8NamesTest, AProjectNamedWithATildeKeepsItsRecordingsBesideIt)
{
    for (const char* stem : {"~x", "~root", "~"}) {
        SCOPED_TRACE(stem);
        makeProject(-3.5f);
        const juce::File project = fileNamed(dir(), juce::String(stem) + ".zeqc");
        ASSERT_TRUE(saveAs(project));
        for (const char* ending : {"_excitation.wav", "_measurement.wav"}) {
            EXPECT_TRUE(fileNamed(dir(), juce::String(stem) + ending).existsAsFile()) << ending;
            EXPECT_FALSE(juce::File(juce::File::getCurrentWorkingDirectory().getFullPathName() + "/" + stem + ending)
                             .existsAsFile())
                << "written into the working folder";
        }
        delegate.initCalibrationLibrary(nullptr, 0, true);
        initProjectState(currentProject, softwareType);
        delegate.project = currentProject;
        ASSERT_TRUE(delegate.loadMeasurement(project.getFullPathName()));
        EXPECT_TRUE(delegate.hasMeasurement()) << "its recordings were read";
    }
}
