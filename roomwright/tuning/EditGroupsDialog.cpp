/*
 * Edits the on flags, names and member masks of one kind of group directly in the controller's
 * working display state. loadGroups copies one page of fourteen groups into the rows; a toggle
 * click or list change sends the whole page back through storeGroups, while typing writes just the
 * one name. Row r stands for group firstGroup() + r, so the page combo decides which groups both
 * directions touch. Loading is silent, so it never starts a store.
 */
#include "roomwright/tuning/EditGroupsDialog.h"

#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/tuning/EditGroupsDialogControls.h"
#include "roomwright/tuning/PresetNames.h"

#include <algorithm>

namespace
{
constexpr int kWidth = 650, kHeight = 500;
constexpr int kRowTop = 32, kRowPitch = 32, kControlHeight = 24;
constexpr int kPageX = 48, kPageY = 0, kPageWidth = 160;
constexpr int kToggleX = 48, kToggleWidth = 64;
constexpr int kNameX = 120, kNameWidth = 120;
constexpr int kLabelX = 248, kLabelWidth = 72;
constexpr int kMembersX = 320, kMembersWidth = 316;
constexpr int kFirstPageId = 1, kSecondPageId = 2;
} // namespace

EditGroupsDialog::EditGroupsDialog(MEZDelegate* d, int k) : delegate(d), kind(k == 0 ? 0 : 1)
{
    for (int r = 0; r < kRows; ++r) {
        Row& row = rows[(size_t)r];
        // The last row starts at 32 + 32 * 13 = 448 and ends at 472, within the height of 500.
        const int y = kRowTop + kRowPitch * r;
        const juce::String number(r + 1);

        groupcontrols::setUpToggle(row.active, "Name", this);
        groupcontrols::place(*this, row.active, "active " + number, {kToggleX, y, kToggleWidth, kControlHeight});
        groupcontrols::setUpNameEditor(row.name, "Group name", this);
        groupcontrols::place(*this, row.name, "name " + number, {kNameX, y, kNameWidth, kControlHeight});
        groupcontrols::setUpLabel(row.label, "Selection\n");
        groupcontrols::place(*this, row.label, "label " + number, {kLabelX, y, kLabelWidth, kControlHeight});
        groupcontrols::setUpMemberList(row.members, this);
        groupcontrols::place(*this, row.members, "members " + number, {kMembersX, y, kMembersWidth, kControlHeight});
    }

    presetnames::setUpChoiceCombo(page, this);
    page.addItem(juce::String::fromUTF8("Show 1 \xe2\x80\x93 14"), kFirstPageId);
    page.addItem(juce::String::fromUTF8("Show 15 \xe2\x80\x93 28"), kSecondPageId);
    groupcontrols::place(*this, page, "page", {kPageX, kPageY, kPageWidth, kControlHeight});

    setSize(kWidth, kHeight);
    // The asynchronous notification arrives after construction and makes comboBoxChanged load the
    // page again; the direct call below fills the rows at once.
    page.setSelectedItemIndex(0, juce::sendNotificationAsync);
    loadGroups();
}

int EditGroupsDialog::firstGroup() const
{
    // Page index 0 starts at group 0 and index 1 at group 14. With nothing selected the index is
    // -1, which max turns into the first page.
    return kRows * std::max(0, page.getSelectedItemIndex());
}

int EditGroupsDialog::memberCount() const
{
    const MeasurementSettings& m = delegate->project.measurement;
    // The count bounds every read of names and mask bits, so a stored value out of range is
    // clamped first; a negative one gives an empty list.
    return kind == 0 ? std::clamp((int)m.nchan_spk, 0, kMaxSpeakers) : std::clamp((int)m.nchan_mic, 0, kMaxMicPositions);
}

int32_t* EditGroupsDialog::activeFlags()
{
    DisplayState& d = delegate->project.display;
    return kind == 0 ? d.spk_group_on : d.mic_group_on;
}

// Returns a pointer to rows of kNameSize characters, so groupNames()[g] is the name buffer of
// group g and writing there changes the working state itself.
char (*EditGroupsDialog::groupNames())[kNameSize]
{
    DisplayState& d = delegate->project.display;
    return kind == 0 ? d.spk_group_name : d.mic_group_name;
}

uint64_t* EditGroupsDialog::masks()
{
    DisplayState& d = delegate->project.display;
    return kind == 0 ? d.spk_group : d.mic_group;
}

const char (*EditGroupsDialog::memberNames())[kNameSize]
{
    const MeasurementSettings& m = delegate->project.measurement;
    return kind == 0 ? m.names_spk : m.names_mic;
}

void EditGroupsDialog::loadGroups()
{
    const int base = firstGroup();
    for (int r = 0; r < kRows; ++r) {
        Row& row = rows[(size_t)r];
        const int g = base + r;
        // Without a notification here buttonClicked stays out of it; a store halfway through
        // loading would write rows of the old page into the new page's groups.
        row.active.setToggleState(activeFlags()[g] != 0, juce::dontSendNotification);
        row.name.setText(presetnames::read(groupNames()[g]), false);
        row.members.allowEmptySelection = false;
        // No filter is passed, so every named member is offered. A mask of 5 ticks items 1 and 3,
        // which are members 0 and 2.
        groupcontrols::fillList(row.members, memberNames(), memberCount(), nullptr, masks()[g]);
    }
}

void EditGroupsDialog::storeGroups()
{
    const int base = firstGroup();
    for (int r = 0; r < kRows; ++r) {
        const Row& row = rows[(size_t)r];
        const int g = base + r;
        activeFlags()[g] = row.active.getToggleState() ? 1 : 0;
        presetnames::store(groupNames()[g], row.name.getText());
        // Every member by its id: an unnamed member leaves a gap in the list.
        masks()[g] = groupcontrols::maskOf(row.members, memberCount());
    }
    // Applied after the loop, so one click causes one update that already holds all fourteen rows.
    delegate->setDisplayState(delegate->project.display);
}

void EditGroupsDialog::buttonClicked(juce::Button* button)
{
    for (const Row& row : rows)
        if (button == &row.active) {
            storeGroups();
            return;
        }
}

void EditGroupsDialog::multiselectComboBoxChanged(MultiselectComboBox* list)
{
    for (const Row& row : rows)
        if (list == &row.members) {
            storeGroups();
            return;
        }
}

void EditGroupsDialog::comboBoxChanged(juce::ComboBox* combo)
{
    // firstGroup() already points at the new page while the rows still show the old one, so
    // storing here would copy the old groups over the new.
    if (combo == &page)
        loadGroups();
}

void EditGroupsDialog::textEditorTextChanged(juce::TextEditor& editor)
{
    // Kept at once, so that neither OK nor a page change loses a typed name.
    for (int r = 0; r < kRows; ++r)
        if (&editor == &rows[(size_t)r].name) {
            presetnames::store(groupNames()[firstGroup() + r], editor.getText());
            return;
        }
}
