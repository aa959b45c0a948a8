// The group editor driven through its controls: pages, live stores, names
// cut to their slots, member lists with gaps, and the controller's runner.
#include "EditGroupsDialogFixture.h"

#include "roomwright/tuning/EditGroupsDialog.h"

#include <string>

using namespace groupstest;

namespace
{
// Drives the group editor for loudspeakers (kind 0) and microphone positions (kind 1) through its
// own controls, then reads the outcome from two records: the working state in the delegate's
// project and the applied one in `currentProject`. A click on a toggle or a tick in a member list
// stores every row of the shown page and applies it at once, while a typed name followed by a page
// change reaches only the working state. Tests settle the page combo's queued notification before
// changing rows, since that notification reloads the page.
class GroupEditorTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        // Five loudspeakers and four microphone positions bound the member lists: a full
        // loudspeaker group is 0x1F, and position 4 (bit 3) is the last one that can be ticked.
        delegate.project.measurement.nchan_spk = 5;
        delegate.project.measurement.nchan_mic = 4;
        applyWorking();
        // Both projects must start with the same channel counts, so a later difference can only
        // come from the editor.
        currentProject.measurement = delegate.project.measurement;
    }

    DisplayState& working() { return delegate.project.display; }
};
} // namespace

TEST_F(GroupEditorTest, ControlsAndTheirPlaces)
{
    EditGroupsDialog dialog(&delegate, 0);
    EXPECT_EQ(dialog.getWidth(), 650);
    EXPECT_EQ(dialog.getHeight(), 500);
    auto& page = child<juce::ComboBox>(dialog, "page");
    ASSERT_EQ(page.getNumItems(), 2);
    // The range sign is a three-byte UTF-8 character, so the expected text has to be decoded as
    // UTF-8 instead of being built from a plain char pointer.
    EXPECT_EQ(page.getItemText(0), juce::String(juce::CharPointer_UTF8("Show 1 \xe2\x80\x93 14")));
    EXPECT_EQ(page.getItemText(1), juce::String(juce::CharPointer_UTF8("Show 15 \xe2\x80\x93 28")));
    EXPECT_EQ(page.getBounds(), juce::Rectangle<int>(48, 0, 160, 24));
    // Row k at y = 32 + 32k.
    EXPECT_EQ(child<juce::ToggleButton>(dialog, "active 14").getBounds(), juce::Rectangle<int>(48, 448, 64, 24));
    EXPECT_EQ(child<juce::ToggleButton>(dialog, "active 1").getButtonText(), "Name");
    auto& name = child<juce::TextEditor>(dialog, "name 2");
    EXPECT_EQ(name.getBounds(), juce::Rectangle<int>(120, 64, 120, 24));
    EXPECT_EQ(name.getTooltip(), "Group name");
    EXPECT_EQ(name.getText(), "All");
    EXPECT_EQ(child<juce::Label>(dialog, "label 1").getText(), "Selection\n");
    auto& members = child<MultiselectComboBox>(dialog, "members 1");
    EXPECT_EQ(members.getBounds(), juce::Rectangle<int>(320, 32, 316, 24));
    // This is what makes the list refuse to untick its last member.
    EXPECT_FALSE(members.allowEmptySelection);
    EXPECT_EQ(members.getNumItems(), 5);
    EXPECT_EQ(members.getText(), "S1, S2");
    pagedriver::settle(); // the page combo's own notification only loads
    EXPECT_EQ(displayChanges(), 0);
}

TEST_F(GroupEditorTest, SecondPageEditsGroupFifteenOfEitherKind)
{
    struct Kind
    {
        int kind;
        int32_t* on;
        // Points at whole name slots, so `names[14]` is the fifteenth group's buffer and not its
        // fifteenth character.
        char (*names)[kNameSize];
        uint64_t* masks;
        int32_t* appliedOn;
    };
    DisplayState& d = working();
    // The pointers lead into the live arrays, so the checks after the click read what the dialog
    // has just stored.
    const Kind kinds[] = {{0, d.spk_group_on, d.spk_group_name, d.spk_group, currentProject.display.spk_group_on},
                          {1, d.mic_group_on, d.mic_group_name, d.mic_group, currentProject.display.mic_group_on}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.kind);
        std::strcpy(k.names[14], "Fifteen");
        k.masks[14] = 0x4;
        EditGroupsDialog dialog(&delegate, k.kind);
        pagedriver::choose(dialogs, child<juce::ComboBox>(dialog, "page"), 2);
        // Row names count from 1 on each page: row 1 of the second page is group 15, index 14.
        EXPECT_EQ(child<juce::TextEditor>(dialog, "name 1").getText(), "Fifteen");
        EXPECT_EQ(child<MultiselectComboBox>(dialog, "members 1").getText(), k.kind == 0 ? "S3" : "M3");
        EXPECT_EQ(k.on[14], 0);
        pagedriver::click(child<juce::ToggleButton>(dialog, "active 1"));
        EXPECT_EQ(k.on[14], 1);
        EXPECT_EQ(k.appliedOn[14], 1) << "applied at once";
        EXPECT_EQ(k.on[0], 1) << "the first page is untouched";
    }
}

TEST_F(GroupEditorTest, OneToggleClickStoresTheWholePageOnce)
{
    EditGroupsDialog dialog(&delegate, 0);
    // Without this the queued reload could run later and wipe out the silent row changes below.
    pagedriver::settle();
    // Rows changed without telling anyone: only a store takes them over.
    child<juce::TextEditor>(dialog, "name 7").setText("Rears", false);
    // Bit n - 1 stands for member n. The group held members 1 and 2 (0x3), and member 5 adds 0x10,
    // giving 0x13.
    child<MultiselectComboBox>(dialog, "members 7").setItemTicked(5, true);
    child<juce::ToggleButton>(dialog, "active 9").setToggleState(true, juce::dontSendNotification);
    pagedriver::click(child<juce::ToggleButton>(dialog, "active 1"));

    // Fourteen rows are stored but only one change is counted.
    EXPECT_EQ(displayChanges(), 1);
    EXPECT_EQ(working().spk_group_on[0], 0);
    EXPECT_STREQ(working().spk_group_name[6], "Rears");
    EXPECT_EQ(working().spk_group[6], 0x13u); // members 1, 2 and 5
    EXPECT_EQ(working().spk_group_on[8], 1);
    // "All" keeps only the five listed loudspeakers.
    EXPECT_EQ(working().spk_group[1], 0x1Fu);
    // Still the mask it had before the click, members 1 and 2.
    EXPECT_EQ(working().spk_group[14], 3u) << "the other page is not stored";
    EXPECT_TRUE(sameRecord(working(), currentProject.display));
}

TEST_F(GroupEditorTest, NamesAreCutAtAWholeCharacterWithin23Bytes)
{
    struct Case
    {
        const char* typed; // nullptr: the name as a project file leaves it
        const char* slot;
        const char* stored;
    };
    // In the second case 3 + 6 x 3 = 21 bytes are kept. A seventh three-byte character would need
    // 24, so the cut falls before it and not inside it.
    const Case cases[] = {
        // 24 bytes read from a file: one too many for a store.
        {nullptr, "ABCDEFGHIJKLMNOPQRSTUVWX", "ABCDEFGHIJKLMNOPQRSTUVW"},
        // 30 bytes: three ASCII and nine three-byte characters; the seventh
        // three-byte character would end at byte 24.
        {"abc\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac",
         "", "abc\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac"},
        {"", "Old", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // The copy below brings no terminator, so the slot is zeroed first; this also clears the
        // name left by the previous case.
        std::memset(working().spk_group_name[3], 0, kNameSize);
        std::memcpy(working().spk_group_name[3], c.slot, std::strlen(c.slot));
        EditGroupsDialog dialog(&delegate, 0);
        pagedriver::settle(); // the window shows: the page combo's notification reloads the page
        // An untyped name is stored from what the row loaded, so the cut must also hold for text
        // nobody edited.
        if (c.typed != nullptr)
            type(child<juce::TextEditor>(dialog, "name 4"), juce::String::fromUTF8(c.typed));
        // The click is on row 1, yet it stores row 4 as well because the whole page is written.
        pagedriver::click(child<juce::ToggleButton>(dialog, "active 1"));
        EXPECT_STREQ(working().spk_group_name[3], c.stored);
        EXPECT_STREQ(currentProject.display.spk_group_name[3], c.stored);
    }
}

TEST_F(GroupEditorTest, NonAsciiNamesShowAsTyped)
{
    // The literal is split because `c` is a hex digit: joined up, the escape `\xbc` would swallow
    // the next letter.
    const juce::String name = juce::String::fromUTF8("K\xc3\xbc" "che \xe2\x98\xba");
    {
        EditGroupsDialog dialog(&delegate, 1);
        pagedriver::settle();
        auto& page = child<juce::ComboBox>(dialog, "page");
        type(child<juce::TextEditor>(dialog, "name 3"), name);
        // Leaving the page and coming back makes the row reload its text from the stored bytes,
        // which shows that the name survives both conversions.
        pagedriver::choose(dialogs, page, 2);
        pagedriver::choose(dialogs, page, 1);
        EXPECT_EQ(child<juce::TextEditor>(dialog, "name 3").getText(), name);
    }
    // A new window has only the working state to read from, so the name cannot come from the first
    // dialog's controls.
    EditGroupsDialog reopened(&delegate, 1);
    EXPECT_EQ(child<juce::TextEditor>(reopened, "name 3").getText(), name);
}

TEST_F(GroupEditorTest, TheLastTickStaysAndAnEmptyGroupStoresEmpty)
{
    working().spk_group[4] = 0x1; // member 1 only
    working().spk_group[5] = 0;
    applyWorking();
    EditGroupsDialog dialog(&delegate, 0);
    pagedriver::settle();
    auto& single = child<MultiselectComboBox>(dialog, "members 5");
    // A tick on an item that is already ticked would remove it; here it is the only one, so it
    // stays.
    tick(single, 1);
    EXPECT_TRUE(single.isItemTicked(1));
    EXPECT_EQ(displayChanges(), 0) << "a refused untick stores nothing";
    EXPECT_EQ(child<MultiselectComboBox>(dialog, "members 6").getText(), "");

    tick(single, 3);
    EXPECT_EQ(displayChanges(), 1);
    // Member 1 (0x1) plus member 3 (0x4).
    EXPECT_EQ(working().spk_group[4], 0x5u);
    // Row 6 is stored by the same click. Its empty selection is written as 0, although a user
    // could not untick a list down to nothing.
    EXPECT_EQ(working().spk_group[5], 0u);
}

TEST_F(GroupEditorTest, AnUnnamedMemberLeavesAGapThatTheStoreKeeps)
{
    working().spk_group[0] = 0b11010; // members 2, 4 and 5
    working().spk_group[1] = 0b00001;
    working().spk_group[2] = 0b11111;
    // A member with an empty name is left out of the lists.
    std::strcpy(delegate.project.measurement.names_spk[2], ""); // member 3
    EditGroupsDialog dialog(&delegate, 0);
    auto& list = child<MultiselectComboBox>(dialog, "members 1");
    ASSERT_EQ(list.getNumItems(), 4);
    // Index 2 is the third entry, but its id is 4: ids follow the member number, and the mask bits
    // are taken from them.
    EXPECT_EQ(list.getItemId(2), 4) << "later members keep their ids";
    EXPECT_EQ(list.getText(), "S2, S4, S5");

    tick(child<MultiselectComboBox>(dialog, "members 2"), 5);
    EXPECT_EQ(working().spk_group[0], 0b11010u);
    EXPECT_EQ(working().spk_group[1], 0b10001u);
    // Group 3 was not touched, but its row is on the stored page. Member 3 has no entry to be
    // ticked, so bit 2 drops out of 0b11111.
    EXPECT_EQ(working().spk_group[2], 0b11011u) << "the unlisted member leaves the group";
}

TEST_F(GroupEditorTest, ATypedNameIsKeptByAPageChange)
{
    EditGroupsDialog dialog(&delegate, 0);
    pagedriver::settle();
    type(child<juce::TextEditor>(dialog, "name 1"), "Fronts");
    pagedriver::choose(dialogs, child<juce::ComboBox>(dialog, "page"), 2);
    EXPECT_STREQ(working().spk_group_name[0], "Fronts");
    EXPECT_STREQ(working().spk_group_name[14], "Group 15") << "the new page loads without storing";
    // The page change puts the name in the working state without announcing a display change.
    EXPECT_EQ(displayChanges(), 0);
}

TEST_F(GroupEditorTest, ThroughTheRunner)
{
    // OK: a name typed last is in the working state, applied by the caller.
    dialogs.expectAlert("Edit Loudspeaker Groups", kOk, [&](const ScriptedDialogs::Request& r) {
        ASSERT_NE(dynamic_cast<EditGroupsDialog*>(r.custom), nullptr);
        pagedriver::click(child<juce::ToggleButton>(*r.custom, "active 3"));
        type(child<juce::TextEditor>(*r.custom, "name 3"), "Centre");
    });
    // The expectation has to be queued before this call, because its callback works the controls
    // while the dialog is up.
    delegate.editLoudspeakerGroups();
    EXPECT_STREQ(working().spk_group_name[2], "Centre");
    EXPECT_EQ(working().spk_group_on[2], 1);
    // The toggle was clicked before the name was typed, and OK leaves its effect in place.
    EXPECT_EQ(currentProject.display.spk_group_on[2], 1);

    // Cancel: the live store stays in force, the name typed after it goes.
    applyWorking();
    dialogs.expectAlert("Edit Mic Positions Groups", kCancel, [&](const ScriptedDialogs::Request& r) {
        ASSERT_NE(dynamic_cast<EditGroupsDialog*>(r.custom), nullptr);
        tick(child<MultiselectComboBox>(*r.custom, "members 1"), 4);
        type(child<juce::TextEditor>(*r.custom, "name 1"), "Typed");
    });
    delegate.editMicPositionGroups();
    // Position 1 (0x1) plus position 4 (0x8). The tick was stored when it was made, so Cancel does
    // not take it back.
    EXPECT_EQ(working().mic_group[0], 0x9u);
    EXPECT_STREQ(working().mic_group_name[0], "1");
    EXPECT_TRUE(sameRecord(working(), currentProject.display));
}
