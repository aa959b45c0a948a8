// The "Copy Auralization Presets:" chooser: a source and a destination among
// the switched-on auralization presets. It copies nothing itself; the
// controller reads the getters after the window closed.
#pragma once

#include "ui/MenuComboBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

class MEZDelegate;

class APresetChoiceDialog : public juce::Component, private juce::ComboBox::Listener
{
public:
    explicit APresetChoiceDialog(MEZDelegate& delegate);

    // Selected id - 1: the preset 0..9, or -1 when the combo shows none.
    int getSource() const;
    int getDestination() const;

    void paint(juce::Graphics&) override {}
    void resized() override {}

private:
    void comboBoxChanged(juce::ComboBox*) override {}

    MenuComboBox source { "Source" };
    juce::Label sourceLabel { {}, "Source" };
    juce::Label destinationLabel { {}, "Destination" };
    MenuComboBox destination { "Destination" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(APresetChoiceDialog)
};
