/*
 * Fills the copy chooser from the controller's display state and turns its selections into numbers
 * for the caller. The lists are built in the constructor, with two entries added to the
 * destination alone, and the first entries are selected once the lists are complete. Preset names
 * and flags are read just that once, so later changes to them do not show.
 */
#include "roomwright/tuning/PresetChoiceDialog.h"

#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/tuning/PresetNames.h"

namespace
{
const PresetChoiceBase::Layout kDspChoiceLayout {
    { 48, 8, 56, 24 },   // "Source"
    { 104, 8, 176, 24 }, // source combo
    { 288, 8, 88, 24 },  // "Destination"
    { 376, 8, 176, 24 }, // destination combo
    560, 80,
};
const juce::Rectangle<int> kCopyModeBounds { 104, 40, 448, 24 };
// The position of a text here is the number getCopyMode returns, so reordering the list changes
// what the caller is told.
const char* const kCopyModes[] = { "Copy all parameters", "Copy only calibration (gain, delay, polarity, eqs)",
                                   "Copy only calibration of currently selected channels" };
} // namespace

PresetChoiceDialog::PresetChoiceDialog(MEZDelegate& delegate) : PresetChoiceBase(kDspChoiceLayout, kFirstPresetId)
{
    const DisplayState& display = delegate.project.display;
    addToBoth("Default DSP Config", kMainConfigId);
    addPresets(display.preset_on, display.preset_name, kDspPresets);
    // This id and the next must stay clear of the preset ids, which count up from 2.
    destination.addItem("All Presets", kAllPresetsId);
    destination.addItem("Default DSP Config & All Presets", kMainAndAllPresetsId);
    selectFirstItems();

    presetnames::setUpChoiceCombo(copyMode, this);
    int id = 1;
    for (const char* mode : kCopyModes)
        copyMode.addItem(mode, id++);
    copyMode.setSelectedId(1, juce::dontSendNotification);
    copyMode.setBounds(kCopyModeBounds);
    addAndMakeVisible(copyMode);
}

int PresetChoiceDialog::getSource() const
{
    return sourceIndex();
}

int PresetChoiceDialog::getDestination() const
{
    return destinationIndex();
}

int PresetChoiceDialog::getCopyMode() const
{
    return copyMode.getSelectedItemIndex();
}
