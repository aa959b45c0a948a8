// The selections editor driven through its controls: the "Ref" list and its
// repairs, inactive groups, stores on every change, and the controller's
// runner.
#include "EditGroupsDialogFixture.h"

#include "roomwright/tuning/EditGroupsDialog2.h"

using namespace groupstest;

namespace
{
// Prepares one selection with a known microphone group and reference, the same in the working and
// the applied state. The tests then drive the dialog's controls and compare the two states to see
// what was stored and what was applied.
class SelectionsEditorTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        delegate.project.measurement.nchan_mic = 4;
        // Selection 1: the position group "3" (positions 1..3), referenced to the second.
        working().gui_preset_mic_group[0] = 1;
        // Groups and references are stored from zero: group 1 is the one named "3", and reference
        // 1 is the second position, M2.
        working().gui_preset_ref[0] = 1;
        applyWorking();
        // Applying the working state copies only the display part, so the number of positions has
        // to be copied separately.
        currentProject.measurement = delegate.project.measurement;
    }

    // The state the dialog writes to. The applied one is currentProject.display, and the two
    // differ until someone applies.
    DisplayState& working() { return delegate.project.display; }

    // Pairs each id with its text, so a gap left in the ids shows up as well as a wrong label.
    static std::vector<std::pair<int, juce::String>> itemsOf(const juce::ComboBox& combo)
    {
        std::vector<std::pair<int, juce::String>> items;
        for (int i = 0; i < combo.getNumItems(); ++i)
            items.emplace_back(combo.getItemId(i), combo.getItemText(i));
        return items;
    }

    using Items = std::vector<std::pair<int, juce::String>>;
};
} // namespace

TEST_F(SelectionsEditorTest, ControlsAndTheirPlaces)
{
    EditGroupsDialog2 dialog(&delegate);
    EXPECT_EQ(dialog.getWidth(), 900);
    EXPECT_EQ(dialog.getHeight(), 500);
    // Control names count from one and rows from zero: "active 2" is row 1 at 24 + 32 = 56, and
    // "reference 14" is row 13 at 24 + 416 = 440.
    struct Place
    {
        const char* name;
        juce::Rectangle<int> bounds;
    };
    // Row i at y = 24 + 32i.
    const Place places[] = {{"active 2", {0, 56, 64, 24}},          {"name 2", {72, 56, 120, 24}},
                            {"speaker groups 2", {232, 56, 200, 24}}, {"mic group 2", {472, 56, 200, 24}},
                            {"mean 2", {680, 56, 62, 24}},           {"reference 14", {784, 440, 100, 24}}};
    for (const Place& p : places)
        EXPECT_EQ(child(dialog, p.name).getBounds(), p.bounds) << p.name;
    EXPECT_EQ(child<juce::TextEditor>(dialog, "name 1").getTooltip(), "Spk-Mic Selection Name");
    EXPECT_EQ(child<juce::TextEditor>(dialog, "name 1").getText(), "Selection 1");
    EXPECT_EQ(child<juce::ToggleButton>(dialog, "mean 1").getButtonText(), "Mean");
    EXPECT_FALSE(child<MultiselectComboBox>(dialog, "speaker groups 1").allowEmptySelection);
    EXPECT_EQ(child<MultiselectComboBox>(dialog, "speaker groups 1").getText(), "FL, FR");
    // Item ids are the group index plus one, so the stored group 1 shows as id 2, "3".
    EXPECT_EQ(itemsOf(child<juce::ComboBox>(dialog, "mic group 1")), (Items {{1, "1"}, {2, "3"}, {3, "All"}}));
    EXPECT_EQ(child<juce::ComboBox>(dialog, "mic group 1").getText(), "3");
}

TEST_F(SelectionsEditorTest, RefListsNoneThenThePositionsOfTheGroup)
{
    EditGroupsDialog2 dialog(&delegate);
    auto& reference = child<juce::ComboBox>(dialog, "reference 1");
    // "None" takes id 1, so a position has its index plus two. The stored reference 1 is therefore
    // id 3, and M4 is missing because the group ends at the third position.
    EXPECT_EQ(itemsOf(reference), (Items {{1, "None"}, {2, "M1"}, {3, "M2"}, {4, "M3"}}));
    EXPECT_EQ(reference.getSelectedId(), 3);
    // Selection 2 uses group "1": position 1 only, no reference.
    EXPECT_EQ(itemsOf(child<juce::ComboBox>(dialog, "reference 2")), (Items {{1, "None"}, {2, "M1"}}));
    EXPECT_EQ(child<juce::ComboBox>(dialog, "reference 2").getText(), "None");

    pagedriver::choose(dialogs, reference, 4);
    // Id 4 is M3, stored as 2.
    EXPECT_EQ(working().gui_preset_ref[0], 2);
    EXPECT_EQ(displayChanges(), 0) << "nothing is applied";
}

TEST_F(SelectionsEditorTest, AnotherMicGroupRefillsRefAndDropsAnOutsideReference)
{
    EditGroupsDialog2 dialog(&delegate);
    pagedriver::choose(dialogs, child<juce::ComboBox>(dialog, "mic group 1"), 1);
    EXPECT_EQ(working().gui_preset_mic_group[0], 0);
    // Group "1" holds only the first position. The old reference M2 lies outside it and is reset
    // to -1, which means none.
    EXPECT_EQ(working().gui_preset_ref[0], -1);
    auto& reference = child<juce::ComboBox>(dialog, "reference 1");
    EXPECT_EQ(itemsOf(reference), (Items {{1, "None"}, {2, "M1"}}));
    EXPECT_EQ(reference.getText(), "None");

    // A reference inside the newly chosen group stays.
    pagedriver::choose(dialogs, child<juce::ComboBox>(dialog, "mic group 1"), 3);
    // Id 3 is M2, which group "3" holds as well, so the change back to that group must keep it.
    pagedriver::choose(dialogs, reference, 3);
    EXPECT_EQ(working().gui_preset_ref[0], 1);
    pagedriver::choose(dialogs, child<juce::ComboBox>(dialog, "mic group 1"), 2);
    EXPECT_EQ(working().gui_preset_mic_group[0], 1);
    EXPECT_EQ(working().gui_preset_ref[0], 1);
    EXPECT_EQ(reference.getText(), "M2");
}

TEST_F(SelectionsEditorTest, ADeactivatedMicGroupShowsNothingAndStoresNone)
{
    working().mic_group_on[1] = 0;
    {
        // The inner scope closes the first dialog, so the second one is built from the stored
        // state alone.
        EditGroupsDialog2 dialog(&delegate);
        auto& mic = child<juce::ComboBox>(dialog, "mic group 1");
        EXPECT_EQ(mic.getSelectedId(), 0);
        EXPECT_EQ(mic.getText(), "");
        // The remaining groups keep their ids: "All" stays 3 with 2 missing, so an id still leads
        // to the right group index.
        EXPECT_EQ(itemsOf(mic), (Items {{1, "1"}, {3, "All"}}));
        // A click in an unrelated row stores every row, and that is what writes the missing group
        // of selection 1 as -1.
        pagedriver::click(child<juce::ToggleButton>(dialog, "mean 5"));
        EXPECT_EQ(working().gui_preset_mic_group[0], -1);
        EXPECT_EQ(working().gui_preset_mean[4], 1);
    }
    // With no group there are no positions to refer to, so only "None" is offered and the
    // reference is gone.
    EditGroupsDialog2 reopened(&delegate);
    EXPECT_EQ(itemsOf(child<juce::ComboBox>(reopened, "reference 1")), (Items {{1, "None"}}));
    EXPECT_EQ(working().gui_preset_ref[0], -1);
}

TEST_F(SelectionsEditorTest, InactiveSpeakerGroupsLoseTheirBitsAtTheNextStore)
{
    // Bit n stands for speaker group n. Both bits are set, and then group 1 is switched off.
    working().gui_preset_spk_groups[3] = 0b11;
    working().spk_group_on[1] = 0;
    EditGroupsDialog2 dialog(&delegate);
    auto& list = child<MultiselectComboBox>(dialog, "speaker groups 4");
    EXPECT_EQ(list.getText(), "FL, FR");
    EXPECT_EQ(working().gui_preset_spk_groups[3], 0b11u) << "loading changes no groups";
    // The click is in row 1 while the groups under test belong to row 4; storing covers all rows,
    // so bit 1 is cleared there too.
    pagedriver::click(child<juce::ToggleButton>(dialog, "active 1"));
    EXPECT_EQ(working().gui_preset_spk_groups[3], 0b01u);
    // The last tick stays.
    tick(list, 1);
    EXPECT_TRUE(list.isItemTicked(1));
}

TEST_F(SelectionsEditorTest, WithoutPositionsEveryReferenceIsNone)
{
    // Stored references of 0, 1 and 2 in turn, so every row starts with one that has to be
    // dropped.
    for (int i = 0; i < kSelections; ++i)
        working().gui_preset_ref[i] = i % 3;
    delegate.project.measurement.nchan_mic = 0;
    EditGroupsDialog2 dialog(&delegate);
    // Nothing has been clicked: building the dialog alone has to repair the references.
    for (int i = 0; i < kSelections; ++i)
        EXPECT_EQ(working().gui_preset_ref[i], -1) << i;
    EXPECT_EQ(itemsOf(child<juce::ComboBox>(dialog, "reference 1")), (Items {{1, "None"}}));
}

TEST_F(SelectionsEditorTest, NamesAreCutAtAWholeCharacterAndShowAsTyped)
{
    // 12 two-byte characters: eleven fit into 23 bytes.
    const juce::String typed = juce::String::fromUTF8("\xc3\x84\xc3\x84\xc3\x84\xc3\x84\xc3\x84\xc3\x84\xc3\x84\xc3\x84\xc3\x84\xc3\x84\xc3\x84\xc3\x84");
    {
        EditGroupsDialog2 dialog(&delegate);
        type(child<juce::TextEditor>(dialog, "name 6"), typed);
    }
    // The full name needs 24 bytes. Cutting at 23 would split the twelfth character, so 22 bytes
    // with eleven whole characters are stored.
    EXPECT_STREQ(working().gui_preset_name[5], "\xc3\x84\xc3\x84\xc3\x84\xc3\x84\xc3\x84\xc3\x84\xc3\x84\xc3\x84\xc3\x84\xc3\x84\xc3\x84");
    EditGroupsDialog2 reopened(&delegate);
    // Reading the name back gives the typed text without its last character, with no broken byte
    // at the end.
    EXPECT_EQ(child<juce::TextEditor>(reopened, "name 6").getText(), typed.dropLastCharacters(1));
}

TEST_F(SelectionsEditorTest, ThroughTheRunner)
{
    // OK right after ticking and typing: both are in the working state.
    dialogs.expectAlert("Edit Spk-Mic Selections", kOk, [&](const ScriptedDialogs::Request& r) {
        // The editor travels as the custom component of the alert request, and its controls are
        // looked up inside it.
        ASSERT_NE(dynamic_cast<EditGroupsDialog2*>(r.custom), nullptr);
        tick(child<MultiselectComboBox>(*r.custom, "speaker groups 2"), 2);
        type(child<juce::TextEditor>(*r.custom, "name 2"), "Sofa");
    });
    // The answer has to be registered before this call, as the dialog is opened and answered while
    // it runs.
    delegate.editSpkMicSelections();
    EXPECT_EQ(working().gui_preset_spk_groups[1], 0b11u);
    EXPECT_STREQ(working().gui_preset_name[1], "Sofa");
    EXPECT_EQ(currentProject.display.gui_preset_spk_groups[1], 0b01u) << "the caller applies";

    // Cancel after stores: the working state is the applied one again.
    applyWorking();
    // Kept to show that cancelling restores the working state from the applied one and not the
    // other way round.
    const DisplayState before = currentProject.display;
    dialogs.expectAlert("Edit Spk-Mic Selections", kCancel, [&](const ScriptedDialogs::Request& r) {
        pagedriver::click(child<juce::ToggleButton>(*r.custom, "active 3"));
        pagedriver::choose(dialogs, child<juce::ComboBox>(*r.custom, "mic group 1"), 1);
        // The edits have reached the working state before the dialog closes, so the comparison
        // below tests a real restoration.
        EXPECT_EQ(working().gui_preset_on[2], 1);
        EXPECT_EQ(working().gui_preset_ref[0], -1);
    });
    delegate.editSpkMicSelections();
    EXPECT_TRUE(sameRecord(working(), currentProject.display));
    EXPECT_TRUE(sameRecord(before, currentProject.display));
}
