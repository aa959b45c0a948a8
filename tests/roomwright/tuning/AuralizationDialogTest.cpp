// The preset list editor, built directly and run by the controller's
// "Edit Presets" runner with scripted answers, against the offline controller.
#include "roomwright/tuning/AuralizationDialog.h"

#include "roomwright/controller/mixer_support.h"
#include "roomwright/tuning/APresetChoiceDialog.h"
#include "roomwright/tuning/PresetChoiceDialog.h"
#include "support/ScriptedDialogs.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using mixertest::MixerFixture;

namespace
{
// Exercises the list editor over the three preset tables it can show, chosen by a mode number. One
// test builds the dialog directly and checks its rows; the others go through the fixture's
// editAndAnswer, which scripts the alert, lets the test change toggles and names while the dialog
// is open, and then answers with one of the two results defined here. OK has to reach the working
// and the applied project alike, so the tests prepare and check both. The last tests follow the
// stored flags and names into the copy dialogs and the auralization selection.
constexpr int kAuralizationOk = 1, kAuralizationCancel = 0;

// Maps a mode to the flags and names it edits, so that one test body can serve all modes. The
// accessors take the project as an argument, which lets the same entry read the working and the
// applied state. Both return pointers into that project, so writing through them changes it.
struct Table
{
    int mode;
    std::function<int32_t*(ProjectState&)> on;
    std::function<char*(ProjectState&, int)> name;
};

const Table kTables[] = {
    {0, [](ProjectState& p) { return p.noise.auralization_on; },
     [](ProjectState& p, int i) { return p.noise.auralization_name[i]; }},
    {1, [](ProjectState& p) { return p.display.spk_auto_link_show; },
     [](ProjectState& p, int i) { return p.display.spk_auto_link_name[i]; }},
    {2, [](ProjectState& p) { return p.display.preset_on; },
     [](ProjectState& p, int i) { return p.display.preset_name[i]; }},
};

// Rows count from 0 here but from 1 in the component ids: row 4 is "on 5". The result is null if
// the dialog has no such toggle.
juce::ToggleButton* toggleOf(juce::Component& dialog, int row)
{
    return dynamic_cast<juce::ToggleButton*>(dialog.findChildWithID("on " + juce::String(row + 1)));
}

// Uses the same shift as the toggles, so row 4 is "name 5", and is null when there is no such
// editor.
juce::TextEditor* editorOf(juce::Component& dialog, int row)
{
    return dynamic_cast<juce::TextEditor*>(dialog.findChildWithID("name " + juce::String(row + 1)));
}

// The item ids of the dialog's combo of that name.
std::vector<int> idsOf(juce::Component& dialog, const juce::String& comboName)
{
    std::vector<int> ids;
    // A dialog without a combo box of that name gives an empty list, so the comparison in the test
    // fails instead of a null pointer being used.
    for (juce::Component* child : dialog.getChildren())
        if (auto* combo = dynamic_cast<juce::ComboBox*>(child); combo != nullptr && combo->getName() == comboName)
            for (int i = 0; i < combo->getNumItems(); ++i)
                ids.push_back(combo->getItemId(i));
    return ids;
}

class AuralizationDialogTest : public MixerFixture
{
protected:
    // Runs "Edit Presets" for the mode, answered with `answer` after `edit`
    // acted on the dialog.
    void editAndAnswer(int mode, const std::function<void(juce::Component&)>& edit, int answer = kAuralizationOk)
    {
        // The script has to be in place before the controller opens the dialog. The callback holds
        // the edit by reference, which is valid because the runner is called before this function
        // returns.
        dialogs.expectAlert("Edit Presets", answer, [&](const ScriptedDialogs::Request& r) {
            // Information icon, "OK" without a key, "Cancel" on Escape.
            EXPECT_EQ(r.icon, juce::MessageBoxIconType::InfoIcon);
            EXPECT_EQ(r.message, "");
            // Ends the callback on another count, before the buttons are indexed; the edit is then
            // not run either.
            ASSERT_EQ(r.buttons.size(), 2u);
            EXPECT_TRUE(r.buttons[0].text == "OK" && r.buttons[0].result == kAuralizationOk && !r.buttons[0].key.isValid());
            EXPECT_TRUE(r.buttons[1].text == "Cancel" && r.buttons[1].result == kAuralizationCancel
                        && r.buttons[1].key == juce::KeyPress(juce::KeyPress::escapeKey));
            ASSERT_NE(dynamic_cast<AuralizationDialog*>(r.custom), nullptr);
            edit(*r.custom);
        });
        delegate.editPresets(mode);
        // A script still pending would mean that the dialog never opened and that none of the
        // checks inside the callback ran.
        EXPECT_EQ(dialogs.pending(), 0);
    }

    ScriptedDialogs dialogs;
};
} // namespace

TEST_F(AuralizationDialogTest, EveryModeShowsTenRowsOfItsTable)
{
    for (const Table& t : kTables) {
        SCOPED_TRACE("mode " + std::to_string(t.mode));
        for (int i = 0; i < 10; ++i) {
            // Rows 0, 3, 6 and 9 are on, and each name carries its mode, as in "Row 4 of 2", so a
            // dialog that reads another mode's table shows the wrong text.
            t.on(delegate.project)[i] = i % 3 == 0;
            std::snprintf(t.name(delegate.project, i), kNameSize, "Row %d of %d", i + 1, t.mode);
        }
        AuralizationDialog dialog(delegate, t.mode);
        EXPECT_EQ(dialog.getBounds(), juce::Rectangle<int>(0, 0, 350, 360));
        int shown = 0;
        for (juce::Component* child : dialog.getChildren())
            shown += child->isVisible();
        // Ten toggles and ten editors. Only visible children count, so hidden ones may exist
        // without failing the test.
        EXPECT_EQ(shown, 20);
        for (int r = 0; r < 10; ++r) {
            juce::ToggleButton* toggle = toggleOf(dialog, r);
            juce::TextEditor* editor = editorOf(dialog, r);
            ASSERT_TRUE(toggle != nullptr && editor != nullptr) << r;
            // Rows are 32 apart: the last one, r = 9, starts at 24 + 288 = 312 and ends at 336,
            // inside the height of 360.
            EXPECT_EQ(toggle->getBounds(), juce::Rectangle<int>(48, 24 + 32 * r, 64, 24));
            EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(120, 24 + 32 * r, 200, 24));
            EXPECT_EQ(toggle->getButtonText(), "Name");
            EXPECT_EQ(editor->getTooltip(), "Group name");
            EXPECT_EQ(toggle->getToggleState(), r % 3 == 0);
            EXPECT_EQ(editor->getText(), "Row " + juce::String(r + 1) + " of " + juce::String(t.mode));
        }
    }
    // A mode without a table: an empty strip, and storing writes nothing.
    const ProjectState before = delegate.project;
    AuralizationDialog none(delegate, 3);
    EXPECT_EQ(none.getBounds(), juce::Rectangle<int>(0, 0, 350, 40));
    for (juce::Component* child : none.getChildren())
        EXPECT_FALSE(child->isVisible());
    // Called directly because no runner is involved here; with no table to write to, the whole
    // project has to stay the same byte for byte.
    none.storePresets();
    EXPECT_EQ(std::memcmp(&before, &delegate.project, sizeof before), 0);
}

TEST_F(AuralizationDialogTest, OkStoresNamesInAtMost23BytesOfWholeCharactersCancelNothing)
{
    // Byte counts by hand: "Ä" is 2 bytes, "€" 3, "𝄞" 4.
    const struct
    {
        const char* typed;
        // A cut falls between characters, even if that stores fewer than 23 bytes. "abc" and seven
        // 3-byte characters make 24 bytes; the seventh would fill bytes 22 to 24, so it is dropped
        // whole and 21 bytes remain.
        const char* stored;
        const char* why;
    } cases[] = {
        {"abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvw", "30 ASCII characters keep 23"},
        {u8"aÄÄÄÄÄÄÄÄÄÄÄ", u8"aÄÄÄÄÄÄÄÄÄÄÄ", "exactly 23 bytes"},
        {u8"ÄÄÄÄÄÄÄÄÄÄÄÄ", u8"ÄÄÄÄÄÄÄÄÄÄÄ", "byte 23 is the first of a 2-byte character"},
        {u8"ab€€€€€€€", u8"ab€€€€€€€", "exactly 23 bytes of 3-byte characters"},
        {u8"abc€€€€€€€", u8"abc€€€€€€", "byte 23 is the second of a 3-byte character"},
        {u8"abcdefghijklmnopqrstu𝄞", u8"abcdefghijklmnopqrstu", "byte 23 is inside a 4-byte character"},
        {"", "", "an empty name"},
    };
    for (const Table& t : kTables)
        for (int answer : {kAuralizationOk, kAuralizationCancel})
            for (const auto& c : cases) {
                SCOPED_TRACE("mode " + std::to_string(t.mode) + (answer == kAuralizationOk ? " OK: " : " Cancel: ") + c.why);
                // Each of the 42 runs, three modes by two answers by seven names, starts afresh,
                // so a name stored by one run cannot satisfy the next.
                startOffline(delegate);
                std::strcpy(t.name(delegate.project, 4), "Before");
                t.on(delegate.project)[4] = 0;
                // Gives the applied state the same old name and flag, so that Cancel can be
                // checked against "Before" and 0 in both states.
                currentProject = delegate.project;
                editAndAnswer(
                    t.mode,
                    [&](juce::Component& dialog) {
                        EXPECT_EQ(editorOf(dialog, 4)->getText(), "Before");
                        editorOf(dialog, 4)->setText(juce::String::fromUTF8(c.typed));
                        toggleOf(dialog, 4)->setToggleState(true, juce::sendNotificationSync);
                    },
                    answer);
                for (ProjectState* p : {&delegate.project, &currentProject}) {
                    EXPECT_STREQ(t.name(*p, 4), answer == kAuralizationOk ? c.stored : "Before");
                    // The last byte of the name buffer must stay zero, so that even a name of full
                    // length is terminated.
                    EXPECT_EQ(t.name(*p, 4)[kNameSize - 1], 0);
                    EXPECT_EQ(t.on(*p)[4], answer == kAuralizationOk ? 1 : 0);
                }
            }
}

TEST_F(AuralizationDialogTest, AnActivePresetWithoutANameIsLeftOutOfTheCopyDialogs)
{
    // These are the two modes whose presets are offered by a copy dialog checked below.
    for (int mode : {0, 2}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        startOffline(delegate);
        editAndAnswer(mode, [](juce::Component& dialog) {
            for (int r = 0; r < 10; ++r) {
                toggleOf(dialog, r)->setToggleState(true, juce::sendNotificationSync);
                // Only row 1 loses its name, and its toggle is on like the others, so the name
                // alone decides whether it is listed.
                editorOf(dialog, r)->setText(r == 1 ? juce::String() : "P" + juce::String(r + 1));
            }
        });
        if (mode == 0) {
            // The stored state is checked first: the preset is on with an empty name, so its
            // absence from the lists below is the copy dialog's doing and not the editor's.
            EXPECT_STREQ(currentProject.noise.auralization_name[1], "");
            EXPECT_EQ(currentProject.noise.auralization_on[1], 1);
            APresetChoiceDialog copy(delegate);
            for (const char* combo : {"Source", "Destination"})
                EXPECT_EQ(idsOf(copy, combo), (std::vector<int> {1, 3, 4, 5, 6, 7, 8, 9, 10})) << combo;
        } else {
            EXPECT_STREQ(currentProject.display.preset_name[1], "");
            EXPECT_EQ(currentProject.display.preset_on[1], 1);
            PresetChoiceDialog copy(delegate);
            // In this dialog the ids of the rows start at 2, after an entry with id 1, so the
            // unnamed row 1 is the missing id 3. In the auralization dialog above the same row is
            // the missing id 2.
            EXPECT_EQ(idsOf(copy, "Source"), (std::vector<int> {1, 2, 4, 5, 6, 7, 8, 9, 10, 11}));
            EXPECT_EQ(idsOf(copy, "Destination"), (std::vector<int> {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 1002, 2002}));
        }
    }
}

TEST_F(AuralizationDialogTest, TheAuralizationSelectionStaysOnAnActivePreset)
{
    const struct
    {
        std::vector<int> on; // presets left on
        int selected;        // before the edit
        int expectedSelected;
        std::vector<int> expectedOn;
        const char* why;
    } cases[] = {
        {{}, 4, 0, {0}, "all off: preset 1 comes back on and is selected"},
        {{2, 6}, 4, 2, {2, 6}, "the selected one switched off: the first active"},
        {{4, 6}, 4, 4, {4, 6}, "the selected one kept: no change"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        startOffline(delegate);
        // Both states start with the same selection, so the check after the edit shows that each
        // was corrected, not just one.
        for (NoiseSettings* n : {&delegate.project.noise, &currentProject.noise})
            n->auralization_select = c.selected;
        editAndAnswer(0, [&](juce::Component& dialog) {
            for (int r = 0; r < 10; ++r) {
                // Every row is set explicitly, on or off, so the result does not depend on which
                // presets the start-up state had on.
                const bool on = std::find(c.on.begin(), c.on.end(), r) != c.on.end();
                toggleOf(dialog, r)->setToggleState(on, juce::sendNotificationSync);
            }
        });
        for (ProjectState* p : {&delegate.project, &currentProject}) {
            // With 2 and 6 left on and 4 selected, the selection moves to 2, the lowest active
            // index. With none left on, preset index 0 is switched on again, so the selection
            // never points at an inactive preset in these cases.
            EXPECT_EQ(p->noise.auralization_select, c.expectedSelected);
            for (int i = 0; i < 10; ++i)
                EXPECT_EQ(p->noise.auralization_on[i],
                          std::find(c.expectedOn.begin(), c.expectedOn.end(), i) != c.expectedOn.end())
                    << i;
        }
    }
}
