// The "Sound Settings" tab: the sound presets side by side. The preset
// editors come with their own page; until then the page keeps the presets it
// was last given.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "device/zeq_settings.h"

class ZEQDelegate;

class ZEQSoundSettingsComponent : public juce::Component
{
public:
    explicit ZEQSoundSettingsComponent(ZEQDelegate* delegate);

    // Refreshes the preset editors from `presets`.
    void refreshPresets(const zeq_presets& presets);
    const zeq_presets& getPresetsShown() const { return presetsShown; }

    void paint(juce::Graphics& g) override;

private:
    ZEQDelegate* delegate;
    zeq_presets presetsShown {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZEQSoundSettingsComponent)
};
