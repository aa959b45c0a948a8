#include "roomwright/tuning/APresetChoiceDialog.h"

#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/tuning/PresetNames.h"

namespace
{
constexpr int kWidth = 500, kHeight = 60;
constexpr int kFirstPresetId = 1; // auralization preset i has id i + 1
const juce::Rectangle<int> kSourceLabelBounds { 0, 8, 56, 24 };
const juce::Rectangle<int> kSourceBounds { 56, 8, 176, 24 };
const juce::Rectangle<int> kDestinationLabelBounds { 240, 8, 88, 24 };
const juce::Rectangle<int> kDestinationBounds { 328, 8, 176, 24 };
} // namespace

APresetChoiceDialog::APresetChoiceDialog(MEZDelegate& delegate)
{
    const NoiseSettings& noise = delegate.project.noise;
    for (MenuComboBox* combo : {&source, &destination}) {
        presetnames::setUpChoiceCombo(*combo, this);
        presetnames::addActivePresets(*combo, noise.auralization_on, noise.auralization_name, kAuralizationPresets,
                                      kFirstPresetId);
        combo->setSelectedId(kFirstPresetId, juce::dontSendNotification);
    }
    for (juce::Label* label : {&sourceLabel, &destinationLabel})
        presetnames::setUpChoiceLabel(*label);

    sourceLabel.setBounds(kSourceLabelBounds);
    source.setBounds(kSourceBounds);
    destinationLabel.setBounds(kDestinationLabelBounds);
    destination.setBounds(kDestinationBounds);
    for (juce::Component* child :
         std::initializer_list<juce::Component*> {&source, &sourceLabel, &destinationLabel, &destination})
        addAndMakeVisible(child);
    setSize(kWidth, kHeight);
}

int APresetChoiceDialog::getSource() const
{
    return source.getSelectedId() - kFirstPresetId;
}

int APresetChoiceDialog::getDestination() const
{
    return destination.getSelectedId() - kFirstPresetId;
}
