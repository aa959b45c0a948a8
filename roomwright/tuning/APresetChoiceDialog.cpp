#include "roomwright/tuning/APresetChoiceDialog.h"

#include "roomwright/controller/MEZDelegate.h"

namespace
{
constexpr int kFirstPresetId = 1; // auralization preset i has id i + 1
const PresetChoiceBase::Layout kAuralizationChoiceLayout {
    { 0, 8, 56, 24 },    // "Source"
    { 56, 8, 176, 24 },  // source combo
    { 240, 8, 88, 24 },  // "Destination"
    { 328, 8, 176, 24 }, // destination combo
    500, 60,
};
} // namespace

APresetChoiceDialog::APresetChoiceDialog(MEZDelegate& delegate) : PresetChoiceBase(kAuralizationChoiceLayout, kFirstPresetId)
{
    const NoiseSettings& noise = delegate.project.noise;
    addPresets(noise.auralization_on, noise.auralization_name, kAuralizationPresets);
    // Preset 1 may be off or unnamed: the first listed one, not id 1.
    selectFirstItems();
}

int APresetChoiceDialog::getSource() const
{
    return sourceIndex();
}

int APresetChoiceDialog::getDestination() const
{
    return destinationIndex();
}
