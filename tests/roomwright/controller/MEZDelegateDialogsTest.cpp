// The controller's modal windows answered by a script: the group, selection
// and preset editors, the two preset copies, the question on quitting and the
// about box.
#include "mixer_support.h"

#include "roomwright/project/MixerSerialisation.h"
#include "roomwright/controller/Wordmark.h"
#include "roomwright/tuning/APresetChoiceDialog.h"
#include "roomwright/tuning/AuralizationDialog.h"
#include "roomwright/tuning/EditGroupsDialog.h"
#include "roomwright/tuning/EditGroupsDialog2.h"
#include "roomwright/tuning/PresetChoiceDialog.h"
#include "support/ScriptedDialogs.h"
#include "support/WithoutPermissionOverride.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using mixertest::MixerFixture;
using mixertest::sameBytes;

namespace
{
// Results of the framed editors. The question on quitting shares the 0 for Cancel, but has its own
// meanings for 1 and 2 below.
constexpr int kDialogOk = 1, kDialogCancel = 0;
constexpr int kSave = 1, kDontSave = 2;

// Compares raw bytes, padding included, so it suits only plain records. Floats are compared by bit
// pattern: 0.0 and -0.0 count as different.
template <class Record> bool sameRecord(const Record& a, const Record& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Looks at direct children only, by name or component ID. The first match decides: if it has
// another type the result is nullptr, and later children are not tried.
template <class Child> Child* childNamed(juce::Component* parent, const juce::String& name)
{
    for (juce::Component* child : parent->getChildren())
        if (child->getName() == name || child->getComponentID() == name)
            return dynamic_cast<Child*>(child);
    return nullptr;
}

// The framed editor's frame: information icon, accept button without a key,
// "Cancel" on Escape, the editor inside.
void expectFrame(const ScriptedDialogs::Request& r, const juce::String& message, const juce::String& accept)
{
    EXPECT_EQ(r.icon, juce::MessageBoxIconType::InfoIcon) << r.title;
    EXPECT_EQ(r.message, message) << r.title;
    // A failed ASSERT leaves only this helper, not the calling test. It stands here to protect the
    // indexing of both buttons below.
    ASSERT_EQ(r.buttons.size(), 2u) << r.title;
    EXPECT_EQ(r.buttons[0].text, accept);
    EXPECT_EQ(r.buttons[0].result, kDialogOk);
    EXPECT_FALSE(r.buttons[0].key.isValid());
    EXPECT_EQ(r.buttons[1].text, "Cancel");
    EXPECT_EQ(r.buttons[1].result, kDialogCancel);
    EXPECT_EQ(r.buttons[1].key, juce::KeyPress(juce::KeyPress::escapeKey));
    ASSERT_NE(r.custom, nullptr);
    EXPECT_TRUE(r.custom->isVisible());
}

class DialogsTest : public MixerFixture
{
protected:
    // Each test queues its expected windows and their answers here before calling the delegate,
    // and the callback given with an expectation inspects the request.
    ScriptedDialogs dialogs;
};
} // namespace

TEST_F(DialogsTest, GroupAndSelectionEditorsResynchroniseOnCancel)
{
    struct Editor
    {
        const char* title;
        std::function<void(MEZDelegate&)> run;
        std::function<bool(juce::Component*)> rightEditor;
    };
    const Editor editors[] = {
        {"Edit Spk-Mic Selections", [](MEZDelegate& d) { d.editSpkMicSelections(); },
         [](juce::Component* c) { return dynamic_cast<EditGroupsDialog2*>(c) != nullptr; }},
        {"Edit Mic Positions Groups", [](MEZDelegate& d) { d.editMicPositionGroups(); },
         [](juce::Component* c) {
             auto* e = dynamic_cast<EditGroupsDialog*>(c);
             // One class serves both group editors, so the type alone is not enough: kind 1 is the
             // microphone positions, kind 0 the loudspeakers.
             return e != nullptr && e->getKind() == 1;
         }},
        {"Edit Loudspeaker Groups", [](MEZDelegate& d) { d.editLoudspeakerGroups(); },
         [](juce::Component* c) {
             auto* e = dynamic_cast<EditGroupsDialog*>(c);
             return e != nullptr && e->getKind() == 0;
         }},
    };
    for (const Editor& e : editors)
        for (int answer : {kDialogOk, kDialogCancel}) {
            SCOPED_TRACE(std::string(e.title) + (answer == kDialogOk ? " OK" : " Cancel"));
            // Every round starts from the applied display; otherwise the edits kept by an OK round
            // would leak into the Cancel round after it.
            delegate.project.display = currentProject.display;
            // The callback plays the user's part: it checks the frame and the editor, then changes
            // the working copy before the answer takes effect.
            dialogs.expectAlert(e.title, answer, [&](const ScriptedDialogs::Request& r) {
                expectFrame(r, {}, "OK");
                EXPECT_TRUE(e.rightEditor(r.custom));
                // What an editor stores into the working copy.
                std::strcpy(delegate.project.display.gui_preset_name[3], "Sofa");
                delegate.project.display.spk_group[5] = 0x7;
            });
            e.run(delegate);
            if (answer == kDialogCancel) {
                // Cancel must undo both edits. Comparing the whole display record also catches any
                // other field left out of step with the applied one.
                EXPECT_TRUE(sameRecord(delegate.project.display, currentProject.display));
            } else {
                EXPECT_STREQ(delegate.project.display.gui_preset_name[3], "Sofa");
                EXPECT_EQ(delegate.project.display.spk_group[5], 0x7u);
            }
        }
}

TEST_F(DialogsTest, AuralizationPresetCopy)
{
    // Run before every case, since a copy that succeeds changes both the applied and the working
    // record.
    auto prepare = [&] {
        startOffline(delegate);
        NoiseSettings& n = currentProject.noise;
        for (int p = 0; p < kAuralizationPresets; ++p) {
            n.auralization_on[p] = 1;
            std::snprintf(n.auralization_name[p], kNameSize, "Seat %d", p + 1);
            for (int c = 0; c < kMaxSpeakers; ++c) {
                // Values are built from the preset and speaker indices so that a copy from the
                // wrong place shows up: preset index 1, speaker 3 holds 13, while preset index 4,
                // speaker 3 holds 43.
                n.spk_azi[c][p] = float(10 * p + c);
                n.spk_ele[c][p] = float(-p - c);
            }
            n.mic_L[p] = p;
            n.mic_R[p] = p + 1;
            n.mic_R_delay[p] = 0.5f * p;
            n.mic_LR_dist[p] = 0.1f * p;
            n.bin_LR_swap[p] = p % 2;
            n.brir[p] = (p + 1) % 2;
            n.tracking_range_deg[p] = 30.0f + p;
            n.tracking_tuning[p] = 1.0f + p;
        }
        // Probes of a setter call: it repairs the selection of an inactive
        // preset and writes the applied record over the working one.
        n.auralization_on[8] = 0;
        // Index 8 was just switched off, so this selection is invalid on purpose. It stays 8 as
        // long as no setter runs and becomes 0 once one does.
        n.auralization_select = 8;
        delegate.project.noise = n;
        // Set in the working copy alone. If a setter runs, the applied record replaces it; if none
        // runs, the -77 must still be there.
        delegate.project.noise.volume_dB = -77.0f;
    };

    // The ids are those of the combo boxes, one above the preset index: id 2 is index 1. Id 0
    // clears a box's selection.
    struct Case { int sourceId, destinationId, answer; bool firstOff; bool copies; const char* why; };
    const Case cases[] = {
        {2, 5, kDialogOk, false, true, "preset 1 onto preset 4"},
        {3, 3, kDialogOk, false, false, "a preset onto itself"},
        {2, 5, kDialogCancel, false, false, "cancelled"},
        {0, 5, kDialogOk, true, false, "the source shows no preset: its getter gives -1"},
        {4, 0, kDialogOk, true, false, "the destination shows no preset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        prepare();
        if (c.firstOff) {
            // Switched off in both copies, so the lists begin with the second preset and id 2 is
            // preselected instead of 1.
            currentProject.noise.auralization_on[0] = 0;
            delegate.project.noise.auralization_on[0] = 0;
        }
        // Taken after all preparation, so later differences can come only from the copy itself.
        const NoiseSettings appliedBefore = currentProject.noise;
        const NoiseSettings workingBefore = delegate.project.noise;
        dialogs.expectAlert("Copy Auralization Presets:", c.answer, [&](const ScriptedDialogs::Request& r) {
            expectFrame(r, "\n\n", "Continue");
            ASSERT_NE(dynamic_cast<APresetChoiceDialog*>(r.custom), nullptr);
            auto* source = childNamed<juce::ComboBox>(r.custom, "Source");
            auto* destination = childNamed<juce::ComboBox>(r.custom, "Destination");
            ASSERT_TRUE(source != nullptr && destination != nullptr);
            EXPECT_EQ(source->getSelectedId(), c.firstOff ? 2 : 1) << "the first listed preset preselected";
            // Synchronous notification lets the dialog's listeners handle each choice before the
            // scripted answer is given.
            source->setSelectedId(c.sourceId, juce::sendNotificationSync);
            destination->setSelectedId(c.destinationId, juce::sendNotificationSync);
        });
        delegate.copyAuralizationPresets();

        // Cases without a copy must leave both records untouched byte for byte, including the
        // invalid selection and the -77 volume. Even a setter call that changed no preset would be
        // noticed.
        if (!c.copies) {
            EXPECT_TRUE(sameRecord(currentProject.noise, appliedBefore));
            EXPECT_TRUE(sameRecord(delegate.project.noise, workingBefore)) << "no setter ran";
            continue;
        }
        // Back from ids to indices: the copying case has ids 2 and 5, so from is 1 and to is 4.
        const int from = c.sourceId - 1, to = c.destinationId - 1;
        const NoiseSettings& n = currentProject.noise;
        for (int s = 0; s < kMaxSpeakers; ++s) {
            // For speaker 3 this expects 10 * 1 + 3 = 13 where the destination held 43 before.
            EXPECT_EQ(n.spk_azi[s][to], float(10 * from + s));
            EXPECT_EQ(n.spk_ele[s][to], float(-from - s));
        }
        EXPECT_EQ(n.mic_L[to], from);
        EXPECT_EQ(n.mic_R[to], from + 1);
        EXPECT_EQ(n.mic_R_delay[to], 0.5f * from);
        EXPECT_EQ(n.mic_LR_dist[to], 0.1f * from);
        EXPECT_EQ(n.bin_LR_swap[to], from % 2);
        EXPECT_EQ(n.brir[to], (from + 1) % 2);
        // Kept: name, on flag, tracking values; and every other preset.
        EXPECT_STREQ(n.auralization_name[to], "Seat 5");
        EXPECT_EQ(n.auralization_on[to], 1);
        // Expects 34, the destination's own value; 31 would mean that the source's tracking range
        // had been copied along.
        EXPECT_EQ(n.tracking_range_deg[to], 30.0f + to);
        EXPECT_EQ(n.tracking_tuning[to], 1.0f + to);
        EXPECT_EQ(n.spk_azi[0][from], appliedBefore.spk_azi[0][from]);
        // The neighbour after the destination, index 5, guards against a copy that runs one preset
        // too far.
        EXPECT_EQ(n.mic_L[to + 1], appliedBefore.mic_L[to + 1]);
        // Applied through the setter, which repaired the selection, and
        // handed back to the working copy.
        EXPECT_EQ(n.auralization_select, 0);
        // The working copy must now equal the applied record in full, so the -77 volume has been
        // overwritten.
        EXPECT_TRUE(sameRecord(delegate.project.noise, n));
    }
}

TEST_F(DialogsTest, DspPresetCopyPassesTheChoicesOn)
{
    // The checks below rely on two marks: marked(v) has v in gain_trim and 1000 + v in bass_freq.
    // The first shows where calibration came from, the second whether the whole mixer was copied.
    auto marked = &mixertest::markedMixer;
    auto prepare = [&] {
        startOffline(delegate);
        currentMixer = marked(100);
        // The main configuration is in currentMixer or in the backup, depending on whether a DSP
        // preset is active. Both get the same marks, so the start is the same either way.
        mainConfigBackup = currentMixer;
        for (int p = 0; p < kDspPresets; ++p) {
            dspPresets[p] = marked(float(p));
            // Only indices 3 and 7 are on. The boxes therefore list ids 5 and 9, and copies onto
            // all presets must pass over the others.
            currentProject.display.preset_on[p] = p == 3 || p == 7;
            std::snprintf(currentProject.display.preset_name[p], kNameSize, "Preset %d", p + 1);
        }
        // Bit 5 alone is set, so loudspeaker index 5 is the only selected one.
        currentProject.display.spk_include = 1u << 5;
        delegate.project = currentProject;
    };
    // Reads the main configuration where it lives at the time of the check: a negative active
    // preset means currentMixer itself, otherwise the backup holds it.
    auto mainConfig = [] { return MEZDelegate::activeDspPreset() < 0 ? currentMixer : mainConfigBackup; };

    struct Case
    {
        int sourceId, destinationId, modeIndex, answer;
        std::function<void()> check;
        const char* why;
    };
    // Ids are two above the index they stand for: 5 is preset index 3, 9 is index 7, and 1 is the
    // main configuration. 1002 and 2002 stand for the 1000 and 2000 in the descriptions, all
    // presets and everything.
    const Case cases[] = {
        {5, 1002, 0, kDialogOk,
         [&] {
             // Preset index 7 started with 1007; 1003 shows that the whole of index 3 arrived. The
             // main configuration keeps 1100 because 1000 covers presets only.
             EXPECT_EQ(dspPresets[7].bass_freq, 1003.0f);
             EXPECT_EQ(dspPresets[5].bass_freq, 1005.0f) << "switched off: left alone";
             EXPECT_EQ(mainConfig().bass_freq, 1100.0f);
         },
         "preset 4 whole onto all presets (1000)"},
        {1, 2002, 1, kDialogOk,
         [&] {
             // The trim of 100 comes from the main configuration, while bass_freq stays at 1003
             // because mode 1 leaves it out. Index 2 is off and keeps its own trim of 2.
             EXPECT_EQ(dspPresets[3].gain_trim[9], 100.0f);
             EXPECT_EQ(dspPresets[3].bass_freq, 1003.0f) << "calibration only";
             EXPECT_EQ(dspPresets[7].gain_trim[0], 100.0f);
             EXPECT_EQ(dspPresets[2].gain_trim[0], 2.0f);
         },
         "the main configuration's calibration onto everything (2000)"},
        {9, 1, 2, kDialogOk,
         [&] {
             // Preset index 7 carries a trim of 7. It may reach loudspeaker 5 only; loudspeaker 4
             // keeps the main configuration's 100.
             EXPECT_EQ(mainConfig().gain_trim[5], 7.0f);
             EXPECT_EQ(mainConfig().gain_trim[4], 100.0f) << "not selected";
             EXPECT_EQ(mainConfig().bass_freq, 1100.0f);
         },
         "preset 8's selected loudspeakers onto the main configuration"},
        {9, 1, 0, kDialogCancel,
         [&] {
             EXPECT_EQ(mainConfig().bass_freq, 1100.0f);
             EXPECT_EQ(mainConfig().gain_trim[5], 100.0f);
         },
         "cancelled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        prepare();
        dialogs.expectAlert("Copy Presets:", c.answer, [&](const ScriptedDialogs::Request& r) {
            expectFrame(r, "\n\n", "Continue");
            ASSERT_NE(dynamic_cast<PresetChoiceDialog*>(r.custom), nullptr);
            auto* source = childNamed<juce::ComboBox>(r.custom, "Source");
            auto* destination = childNamed<juce::ComboBox>(r.custom, "Destination");
            auto* mode = childNamed<juce::ComboBox>(r.custom, "Copy Mode");
            ASSERT_TRUE(source != nullptr && destination != nullptr && mode != nullptr);
            auto ids = [](juce::ComboBox* combo) {
                std::vector<int> out;
                for (int i = 0; i < combo->getNumItems(); ++i)
                    out.push_back(combo->getItemId(i));
                return out;
            };
            EXPECT_EQ(ids(source), (std::vector<int> {1, 5, 9}));
            // The destination offers the same single entries as the source plus the two collective
            // ones, which cannot serve as a source. The list order matters, as the text of item 3
            // is checked next.
            EXPECT_EQ(ids(destination), (std::vector<int> {1, 5, 9, 1002, 2002}));
            EXPECT_EQ(destination->getItemText(3), "All Presets");
            EXPECT_EQ(mode->getItemText(2), "Copy only calibration of currently selected channels");
            source->setSelectedId(c.sourceId, juce::sendNotificationSync);
            destination->setSelectedId(c.destinationId, juce::sendNotificationSync);
            // The mode is chosen by position, not id: 0 copies everything, 1 the calibration, 2
            // the calibration of the selected channels.
            mode->setSelectedItemIndex(c.modeIndex, juce::sendNotificationSync);
        });
        delegate.copyPresets();
        // The check reads the global mixers directly, so it has to run before the next round's
        // prepare() overwrites them.
        c.check();
    }
}

TEST_F(DialogsTest, AboutBoxNamesTheProgramAndItsVersion)
{
    dialogs.expectAlert("Roomwright", 1, [](const ScriptedDialogs::Request& r) {
        EXPECT_NE(dynamic_cast<Wordmark*>(r.custom), nullptr);
        ASSERT_EQ(r.buttons.size(), 1u);
        EXPECT_EQ(r.buttons[0].text, "Close");
    });
    delegate.showAboutBox();
    // Only the first and last lines are pinned, so the text between them may change freely. The
    // version is spelled out and has to be updated together with the program's.
    const juce::StringArray lines = juce::StringArray::fromLines(dialogs.last().message);
    EXPECT_EQ(lines[0], "Roomwright");
    EXPECT_EQ(lines[lines.size() - 1], "Version 9.1.0");
}

// ---- Quitting ----

namespace
{
// Adds a folder of its own to the scripted windows, so that saving really writes to disk and can
// be made to fail.
class QuitTest : public DialogsTest
{
protected:
    void SetUp() override
    {
        DialogsTest::SetUp();
        ASSERT_TRUE(folder.createDirectory());
    }

    void TearDown() override
    {
        // Made writable again first, contents included: a test that stops early can leave the
        // folder read-only, and its files could then not be deleted.
        folder.setReadOnly(false, true);
        folder.deleteRecursively();
        DialogsTest::TearDown();
    }

    // An edit of the applied mixer, as a page's apply leaves it.
    void edit()
    {
        // Changes the applied and the working mixer alike, so the two agree and the edit differs
        // only from the saved state.
        currentMixer.gain_trim[0] = -4.5f;
        delegate.project.mixer = currentMixer;
    }

    // Queues the question with the given answer. It must be called before askToSaveChanges(), and
    // any chooser or error window has to be queued after it, in the order they open.
    void expectQuestion(int answer)
    {
        dialogs.expectAlert("Do you want to save the changes you made?", answer, [](const ScriptedDialogs::Request& r) {
            EXPECT_EQ(r.message, "Your changes will be lost if you don't save them.");
            ASSERT_EQ(r.buttons.size(), 3u);
            EXPECT_EQ(r.buttons[0].text, "Save");
            EXPECT_EQ(r.buttons[1].text, "Don't Save");
            EXPECT_EQ(r.buttons[2].text, "Cancel");
            EXPECT_EQ(r.buttons[2].result, kDialogCancel);
            EXPECT_EQ(r.buttons[2].key, juce::KeyPress(juce::KeyPress::escapeKey));
        });
    }

    // createTempFile() only picks an unused name and creates nothing; SetUp() turns it into a
    // folder.
    const juce::File folder = juce::File::createTempFile("quit");
};
} // namespace

TEST_F(QuitTest, NothingToAskAbout)
{
    EXPECT_TRUE(delegate.askToSaveChanges()) << "no changes";
    edit();
    // There are unsaved changes by now, so only the lock can keep the question from being asked.
    currentProject.display.lock = 1;
    EXPECT_TRUE(delegate.askToSaveChanges()) << "locked: never asks";
    // Counts the windows of both calls together: neither may have opened one.
    EXPECT_EQ(dialogs.requests().size(), 0u);
}

TEST_F(QuitTest, AnswersToTheQuestion)
{
    const juce::File target = folder.getChildFile("room.zeqc");
    struct Case
    {
        int answer;
        juce::File chosen;
        bool readOnly;
        bool quits;
        const char* why;
    };
    // The successful save comes last because it creates the target and clears the unsaved changes,
    // while every earlier case expects no file and changes still pending. An empty chosen file
    // stands for a cancelled chooser.
    const Case cases[] = {
        {kDontSave, {}, false, true, "Don't Save"},
        {kDialogCancel, {}, false, false, "Cancel"},
        {kSave, juce::File(), false, false, "Save, chooser cancelled"},
        {kSave, target, true, false, "Save into a read-only folder fails: the changes stay"},
        {kSave, target, false, true, "Save"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        edit();
        expectQuestion(c.answer);
        // The chooser may open only after Save. With Don't Save or Cancel it is not expected at
        // all.
        if (c.answer == kSave)
            dialogs.expectFile("Save measurement data as...", c.chosen);
        if (c.readOnly)
            dialogs.expectAlert("An error occurred while saving the measurement.\n", 1);
        // Set for every case, not just the read-only one, so that the last case finds the folder
        // writable again.
        ASSERT_TRUE(folder.setReadOnly(c.readOnly, false));
        bool quits;
        {
            // The block limits this guard to the call under test; the checks below and the next
            // setReadOnly() run after it has ended. That is why quits is declared outside.
            WithoutPermissionOverride asUser;
            quits = delegate.askToSaveChanges();
        }
        EXPECT_EQ(quits, c.quits);
        // Catches a queued window that never opened, such as an error message that was not shown.
        EXPECT_EQ(dialogs.pending(), 0);
        EXPECT_EQ(target.existsAsFile(), c.answer == kSave && c.quits);
        // Don't Save lets the program quit but does not drop the changes: they still count as
        // unsaved. Only a save that succeeds clears them.
        EXPECT_EQ(delegate.hasUnsavedChanges(), !(c.answer == kSave && c.quits));
    }
}

TEST_F(QuitTest, SaveInTheBeforeStateSavesTheEditedMixer)
{
    // Taken before the edit: this is the mixer that the "Before" state must show.
    const MixerState saved = currentMixer;
    edit();
    const MixerState edited = currentMixer;
    // Puts the saved mixer into currentMixer and locks the mixer. The two assertions after it make
    // sure the test really is in that state, since without it the rest would prove nothing.
    delegate.compareBeforeAfter();
    ASSERT_TRUE(delegate.mixerLocked);
    ASSERT_TRUE(sameBytes(currentMixer, saved));

    // Only the mixer changed, and "Before" shows the saved one: still asked.
    const juce::File target = folder.getChildFile("before.zeqc");
    expectQuestion(kSave);
    dialogs.expectFile("Save measurement data as...", target);
    EXPECT_TRUE(delegate.askToSaveChanges());
    // Saving has to leave the "Before" state: the edited mixer is back in both the applied and the
    // working copy, and the lock is gone.
    EXPECT_TRUE(sameBytes(currentMixer, edited));
    EXPECT_TRUE(sameBytes(delegate.project.mixer, edited));
    EXPECT_FALSE(delegate.mixerLocked);
    // The file holds the edit.
    auto read = std::make_unique<ProjectState>();
    // Starts from an initialised state and not from the current project, so the -4.5 checked at
    // the end can come only from the file.
    initProjectState(*read, softwareType);
    // A result of 0 means the sections were read. The temporary path string lives until the call
    // is over, so its raw pointer stays valid.
    ASSERT_EQ(readMixerSections(*read, target.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ(read->mixer.gain_trim[0], -4.5f);
}
