/*
 * Builds and reads the pair of preset combos behind a copy chooser. A derived constructor passes
 * the layout and the first id, appends its items in the order they should be listed, and selects
 * the first ones last. Selections are not tracked; the index getters work them out from the
 * selected ids when asked.
 */
#include "roomwright/tuning/PresetChoiceBase.h"

#include "roomwright/tuning/PresetNames.h"

PresetChoiceBase::PresetChoiceBase(const Layout& layout, int firstId) : firstPresetId(firstId)
{
    for (MenuComboBox* combo : {&source, &destination})
        presetnames::setUpChoiceCombo(*combo, this);
    for (juce::Label* label : {&sourceLabel, &destinationLabel})
        presetnames::setUpChoiceLabel(*label);

    sourceLabel.setBounds(layout.sourceLabel);
    source.setBounds(layout.source);
    destinationLabel.setBounds(layout.destinationLabel);
    destination.setBounds(layout.destination);
    for (juce::Component* child :
         std::initializer_list<juce::Component*> {&source, &sourceLabel, &destinationLabel, &destination})
        addAndMakeVisible(child);
    setSize(layout.width, layout.height);
}

void PresetChoiceBase::addToBoth(const juce::String& text, int id)
{
    source.addItem(text, id);
    destination.addItem(text, id);
}

void PresetChoiceBase::addPresets(const int32_t* on, const char (*names)[kNameSize], int count)
{
    for (MenuComboBox* combo : {&source, &destination})
        presetnames::addActivePresets(*combo, on, names, count, firstPresetId);
}

void PresetChoiceBase::selectFirstItems()
{
    for (MenuComboBox* combo : {&source, &destination})
        presetnames::selectFirstItem(*combo);
}

// Undoes the numbering of addPresets, so gaps do no harm: with a first id of 2, preset 3 has id 5
// and reads back as 3 even when preset 1 is off.
int PresetChoiceBase::sourceIndex() const
{
    return source.getSelectedId() - firstPresetId;
}

int PresetChoiceBase::destinationIndex() const
{
    return destination.getSelectedId() - firstPresetId;
}
