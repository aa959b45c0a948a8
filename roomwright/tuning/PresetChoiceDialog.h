// The "Copy Presets:" chooser: a source and a destination among the main
// configuration and the switched-on DSP presets, and what to copy.
#pragma once

#include "roomwright/tuning/PresetChoiceBase.h"

class MEZDelegate;

class PresetChoiceDialog : public PresetChoiceBase
{
public:
    static constexpr int kMainConfigId = 1;       // "Default DSP Config"
    static constexpr int kFirstPresetId = 2;      // DSP preset i has id i + 2
    static constexpr int kAllPresetsId = 1002;    // destination only
    static constexpr int kMainAndAllPresetsId = 2002;

    explicit PresetChoiceDialog(MEZDelegate& delegate);

    // Selected id - 2: -1 the main configuration, 0..9 a DSP preset; the
    // destination also 1000 all presets, 2000 the main configuration and all.
    int getSource() const;
    int getDestination() const;
    // 0 all parameters, 1 calibration of every loudspeaker, 2 calibration of
    // the selected ones; -1 when none is selected.
    int getCopyMode() const;

private:
    MenuComboBox copyMode { "Copy Mode" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetChoiceDialog)
};
