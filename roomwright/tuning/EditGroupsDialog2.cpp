/*
 * Edits saved selections, each joining a set of loudspeaker groups with one microphone group, a
 * mean flag and a reference position. A toggle, list or combo change writes all rows into the
 * working display state through storeSelections; typing writes one name. Combo changes also reload
 * the rows, because the reference choices come from the chosen microphone group. Loading and
 * storing share one id scheme for the combos, so the offsets on both sides must change together.
 */
#include "roomwright/tuning/EditGroupsDialog2.h"

#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/tuning/EditGroupsDialogControls.h"
#include "roomwright/tuning/PresetNames.h"

#include <algorithm>

namespace
{
constexpr int kWidth = 900, kHeight = 500;
constexpr int kRowTop = 24, kRowPitch = 32, kControlHeight = 24;
constexpr int kActiveX = 0, kActiveWidth = 64;
constexpr int kNameX = 72, kNameWidth = 120;
constexpr int kSpkLabelX = 197, kSpkLabelWidth = 35;
constexpr int kSpeakerGroupsX = 232, kSpeakerGroupsWidth = 200;
constexpr int kMicLabelX = 437, kMicLabelWidth = 35;
constexpr int kMicGroupX = 472, kMicGroupWidth = 200;
constexpr int kMeanX = 680, kMeanWidth = 62;
constexpr int kRefLabelX = 746, kRefLabelWidth = 35;
constexpr int kReferenceX = 784, kReferenceWidth = 100;
// "Ref" ids: "None" is 1, position k (from 0) is k + 2.
constexpr int kNoneId = 1, kFirstPositionId = 2;
} // namespace

EditGroupsDialog2::EditGroupsDialog2(MEZDelegate* d) : delegate(d)
{
    for (int i = 0; i < kRows; ++i) {
        Row& row = rows[(size_t)i];
        const int y = kRowTop + kRowPitch * i;
        const juce::String number(i + 1);
        // Gives all controls of a row the same top and height. The last row spans 440 to 464,
        // inside the height of 500.
        const auto at = [y](int x, int width) { return juce::Rectangle<int>(x, y, width, kControlHeight); };

        groupcontrols::setUpToggle(row.active, "Name", this);
        groupcontrols::place(*this, row.active, "active " + number, at(kActiveX, kActiveWidth));
        groupcontrols::setUpNameEditor(row.name, "Spk-Mic Selection Name", this);
        groupcontrols::place(*this, row.name, "name " + number, at(kNameX, kNameWidth));
        groupcontrols::setUpLabel(row.spkLabel, "Spk\n");
        groupcontrols::place(*this, row.spkLabel, "spk label " + number, at(kSpkLabelX, kSpkLabelWidth));
        groupcontrols::setUpMemberList(row.speakerGroups, this);
        groupcontrols::place(*this, row.speakerGroups, "speaker groups " + number,
                             at(kSpeakerGroupsX, kSpeakerGroupsWidth));
        groupcontrols::setUpLabel(row.micLabel, "Mic");
        groupcontrols::place(*this, row.micLabel, "mic label " + number, at(kMicLabelX, kMicLabelWidth));
        presetnames::setUpChoiceCombo(row.micGroup, this);
        groupcontrols::place(*this, row.micGroup, "mic group " + number, at(kMicGroupX, kMicGroupWidth));
        groupcontrols::setUpToggle(row.mean, "Mean", this);
        groupcontrols::place(*this, row.mean, "mean " + number, at(kMeanX, kMeanWidth));
        groupcontrols::setUpLabel(row.refLabel, "Ref");
        groupcontrols::place(*this, row.refLabel, "ref label " + number, at(kRefLabelX, kRefLabelWidth));
        presetnames::setUpChoiceCombo(row.reference, this);
        groupcontrols::place(*this, row.reference, "reference " + number, at(kReferenceX, kReferenceWidth));
    }
    setSize(kWidth, kHeight);
    loadSelections();
}

void EditGroupsDialog2::loadSelections()
{
    const DisplayState& display = delegate->project.display;
    for (int i = 0; i < kRows; ++i) {
        Row& row = rows[(size_t)i];
        // Values are set silently throughout the load: a listener call here would store rows that
        // are only partly filled and overwrite the state still to be read.
        row.active.setToggleState(display.gui_preset_on[i] != 0, juce::dontSendNotification);
        row.mean.setToggleState(display.gui_preset_mean[i] != 0, juce::dontSendNotification);
        row.name.setText(presetnames::read(display.gui_preset_name[i]), false);

        row.speakerGroups.allowEmptySelection = false;
        // The loudspeaker groups' on flags act as the filter, so a group that is switched off or
        // has no name is not offered.
        groupcontrols::fillList(row.speakerGroups, display.spk_group_name, kGroups, display.spk_group_on,
                                display.gui_preset_spk_groups[i]);

        // The list is rebuilt on each load, since names and on flags of the groups may have
        // changed; old items would otherwise clash with the new ids.
        row.micGroup.clear(juce::dontSendNotification);
        // The id comes from the group's index, not its place in the list: group 4 is item 5 even
        // when earlier groups are left out. The 1 is added because a JUCE combo keeps id 0 for no
        // selection.
        for (int g = 0; g < kGroups; ++g) {
            const juce::String name = presetnames::read(display.mic_group_name[g]);
            if (display.mic_group_on[g] != 0 && name.isNotEmpty())
                row.micGroup.addItem(name, g + 1);
        }
        // A group that is not listed shows nothing selected.
        row.micGroup.setSelectedId(display.gui_preset_mic_group[i] + 1, juce::dontSendNotification);

        // Reads the microphone group from the state, not from the combo, so the state must be up
        // to date before this call.
        loadReference(i);
    }
}

// Rebuilds one row's reference list from the positions in its microphone group. It also writes to
// the state: a stored reference that does not appear in the list is replaced by -1.
void EditGroupsDialog2::loadReference(int i)
{
    DisplayState& display = delegate->project.display;
    const MeasurementSettings& measurement = delegate->project.measurement;
    MenuComboBox& reference = rows[(size_t)i].reference;
    reference.clear(juce::dontSendNotification);
    reference.addItem("None", kNoneId);

    const int group = display.gui_preset_mic_group[i];
    // The range check protects the array index; a row without a valid group gets an empty mask,
    // which leaves "None" as its only choice.
    const uint64_t positions = group >= 0 && group < kGroups ? display.mic_group[group] : 0;
    const int count = std::min((int)measurement.nchan_mic, kMaxMicPositions);
    bool listed = false;
    for (int k = 0; k < count; ++k) {
        const juce::String name = presetnames::read(measurement.names_mic[k]);
        // Skips positions outside the group and those without a name. A mask of 6 lets positions 1
        // and 2 through, which become items 3 and 4.
        if (((positions >> k) & 1u) == 0 || name.isEmpty())
            continue;
        reference.addItem(name, k + kFirstPositionId);
        // k is never -1, so a row stored without a reference ends with listed false and is simply
        // set to -1 again.
        listed = listed || display.gui_preset_ref[i] == k;
    }
    // A reference the list cannot show would be stored as nonsense: none.
    if (!listed)
        display.gui_preset_ref[i] = -1;
    // Needs no special case for "None": -1 + 2 is 1, its id, while position 3 selects item 5.
    reference.setSelectedId(display.gui_preset_ref[i] + kFirstPositionId, juce::dontSendNotification);
}

void EditGroupsDialog2::storeSelections()
{
    DisplayState& display = delegate->project.display;
    for (int i = 0; i < kRows; ++i) {
        const Row& row = rows[(size_t)i];
        display.gui_preset_on[i] = row.active.getToggleState() ? 1 : 0;
        display.gui_preset_mean[i] = row.mean.getToggleState() ? 1 : 0;
        presetnames::store(display.gui_preset_name[i], row.name.getText());
        display.gui_preset_spk_groups[i] = groupcontrols::maskOf(row.speakerGroups, kGroups);
        // With nothing selected the id is 0, so the row is stored with group -1, which
        // loadReference treats as no group.
        display.gui_preset_mic_group[i] = row.micGroup.getSelectedId() - 1;
        const int referenceId = row.reference.getSelectedId();
        // Both "None" (1) and no selection (0) become -1; id 5 becomes position 3.
        display.gui_preset_ref[i] = referenceId >= kFirstPositionId ? referenceId - kFirstPositionId : -1;
    }
}

void EditGroupsDialog2::buttonClicked(juce::Button* button)
{
    for (const Row& row : rows)
        if (button == &row.active || button == &row.mean) {
            storeSelections();
            return;
        }
}

void EditGroupsDialog2::multiselectComboBoxChanged(MultiselectComboBox* list)
{
    // Stored at once, as toggles and combos are, so "OK" right after ticking keeps the ticks.
    for (const Row& row : rows)
        if (list == &row.speakerGroups) {
            storeSelections();
            return;
        }
}

void EditGroupsDialog2::comboBoxChanged(juce::ComboBox* combo)
{
    for (const Row& row : rows)
        if (combo == &row.micGroup || combo == &row.reference) {
            // Storing must come first, because a reload would put the previous choice back into
            // the combo. After a group change the old reference survives only if the new group
            // lists that position too; otherwise the reload turns it into "None".
            storeSelections();
            // The reload sets the combos without notifications, so it does not lead back into this
            // method.
            loadSelections();
            return;
        }
}

void EditGroupsDialog2::textEditorTextChanged(juce::TextEditor& editor)
{
    // Kept at once, so that "OK" right after typing keeps the name.
    for (int i = 0; i < kRows; ++i)
        if (&editor == &rows[(size_t)i].name) {
            presetnames::store(delegate->project.display.gui_preset_name[i], editor.getText());
            return;
        }
}
