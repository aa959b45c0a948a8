// What the two preset copy choosers share: a source and a destination combo,
// each captioned, listing the switched-on presets of one table that have a
// name. They copy nothing and ignore selection changes; the controller reads
// the choices after the window closed.
#pragma once

#include "roomwright/controller/ProjectState.h"
#include "ui/MenuComboBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PresetChoiceBase : public juce::Component, protected juce::ComboBox::Listener
{
public:
    // Fixed bounds of the captions and combos, and the component's size.
    struct Layout
    {
        juce::Rectangle<int> sourceLabel, source, destinationLabel, destination;
        int width = 0, height = 0;
    };

    // Children keep their fixed bounds and nothing is drawn, so the alert
    // window's background shows.
    void paint(juce::Graphics&) override {}
    void resized() override {}

protected:
    // Builds the captions and the two empty combos; preset i of the table
    // gets the id firstPresetId + i.
    PresetChoiceBase(const Layout& layout, int firstPresetId);

    // Appends the same item to both combos.
    void addToBoth(const juce::String& text, int id);
    // Appends to both combos each preset i of `count` that is on and named;
    // the others leave a gap in the ids.
    void addPresets(const int32_t* on, const char (*names)[kNameSize], int count);
    // Shows the first listed item in both combos, once every item is in: a
    // combo with items never starts empty.
    void selectFirstItems();

    // The selected id - firstPresetId: preset i gives i; a combo that shows
    // nothing gives -firstPresetId.
    int sourceIndex() const;
    int destinationIndex() const;

    // The choices are read when the window closes.
    void comboBoxChanged(juce::ComboBox*) override {}

    MenuComboBox source { "Source" };
    juce::Label sourceLabel { {}, "Source" };
    juce::Label destinationLabel { {}, "Destination" };
    MenuComboBox destination { "Destination" };

private:
    const int firstPresetId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetChoiceBase)
};
