// The "Misc" tab: current input, volume and mute, display and remote
// settings, clarity tuning, device information and the channel map.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "device/zeq_settings.h"

class ZEQDelegate;

class ZEQControlsComponent : public juce::Component
{
public:
    explicit ZEQControlsComponent(ZEQDelegate* delegate);

    // The current-input and preset choices, volume and mute.
    void refreshControl(const zeq_inputs& inputs, const zeq_control& control, const zeq_presets& presets);
    // The setup and clarity widgets and the channel map.
    void refreshSetup(const zeq_setup& setup);

    struct Shown
    {
        zeq_inputs inputs {};
        zeq_control control {};
        zeq_presets presets {};
        zeq_setup setup {};
        int controlRefreshes = 0;
        int setupRefreshes = 0;
    };
    const Shown& getShown() const { return shown; }

    void paint(juce::Graphics& g) override;

private:
    ZEQDelegate* delegate;
    Shown shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZEQControlsComponent)
};
