// The "Sound Settings" tab: the sound presets side by side, one column of
// controls per preset, in a scrolling viewport.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "device/zeq_settings.h"
#include "setwright/ZEQPresetControlComponent.h"

class ZEQDelegate;

class ZEQSoundSettingsComponent : public juce::Component
{
public:
    explicit ZEQSoundSettingsComponent(ZEQDelegate* delegate);
    ~ZEQSoundSettingsComponent() override;

    // Refreshes the preset columns from `presets`.
    void refreshPresets(const zeq_presets& presets);
    const zeq_presets& getPresetsShown() const { return presetsShown; }
    ZEQPresetControlComponent& getPresetControl() { return *holder; }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    ZEQDelegate* delegate;
    zeq_presets presetsShown {};
    std::unique_ptr<ZEQPresetControlComponent> holder; // before the viewport that shows it
    juce::Viewport viewport { "presets viewport" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZEQSoundSettingsComponent)
};
