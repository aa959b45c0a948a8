#include "roomwright/tuning/PresetChoiceDialog.h"

#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/tuning/PresetNames.h"

namespace
{
constexpr int kWidth = 560, kHeight = 80;
const juce::Rectangle<int> kSourceLabelBounds { 48, 8, 56, 24 };
const juce::Rectangle<int> kSourceBounds { 104, 8, 176, 24 };
const juce::Rectangle<int> kDestinationLabelBounds { 288, 8, 88, 24 };
const juce::Rectangle<int> kDestinationBounds { 376, 8, 176, 24 };
const juce::Rectangle<int> kCopyModeBounds { 104, 40, 448, 24 };
} // namespace

PresetChoiceDialog::PresetChoiceDialog(MEZDelegate& delegate)
{
    const DisplayState& display = delegate.project.display;
    for (MenuComboBox* combo : {&source, &destination, &copyMode})
        presetnames::setUpChoiceCombo(*combo, this);
    for (MenuComboBox* combo : {&source, &destination}) {
        combo->addItem("Default DSP Config", kMainConfigId);
        presetnames::addActivePresets(*combo, display.preset_on, display.preset_name, kDspPresets, kFirstPresetId);
    }
    destination.addItem("All Presets", kAllPresetsId);
    destination.addItem("Default DSP Config & All Presets", kMainAndAllPresetsId);
    int id = 1;
    for (const char* mode : {"Copy all parameters", "Copy only calibration (gain, delay, polarity, eqs)",
                             "Copy only calibration of currently selected channels"})
        copyMode.addItem(mode, id++);
    for (MenuComboBox* combo : {&source, &destination, &copyMode})
        combo->setSelectedId(1, juce::dontSendNotification);
    for (juce::Label* label : {&sourceLabel, &destinationLabel})
        presetnames::setUpChoiceLabel(*label);

    sourceLabel.setBounds(kSourceLabelBounds);
    source.setBounds(kSourceBounds);
    destinationLabel.setBounds(kDestinationLabelBounds);
    destination.setBounds(kDestinationBounds);
    copyMode.setBounds(kCopyModeBounds);
    for (juce::Component* child : std::initializer_list<juce::Component*> {&source, &sourceLabel, &destinationLabel,
                                                                           &destination, &copyMode})
        addAndMakeVisible(child);
    setSize(kWidth, kHeight);
}

int PresetChoiceDialog::getSource() const
{
    return source.getSelectedId() - kFirstPresetId;
}

int PresetChoiceDialog::getDestination() const
{
    return destination.getSelectedId() - kFirstPresetId;
}

int PresetChoiceDialog::getCopyMode() const
{
    return copyMode.getSelectedItemIndex();
}
