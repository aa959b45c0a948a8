// The "Copy Auralization Presets:" chooser: a source and a destination among
// the switched-on auralization presets.
#pragma once

#include "roomwright/tuning/PresetChoiceBase.h"

class MEZDelegate;

class APresetChoiceDialog : public PresetChoiceBase
{
public:
    explicit APresetChoiceDialog(MEZDelegate& delegate);

    // Selected id - 1: the preset 0..9, or -1 when the combo shows none.
    int getSource() const;
    int getDestination() const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(APresetChoiceDialog)
};
