// The "Inputs" tab: the sixteen inputs with their names, sources, presets,
// delays, gains and HDMI outputs. Keeps its own copies of the inputs and
// presets it shows.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "device/zeq_settings.h"

class ZEQDelegate;

class ZEQInputsComponent : public juce::Component
{
public:
    explicit ZEQInputsComponent(ZEQDelegate* delegate);

    // Takes the records the page shows.
    void setData(const zeq_inputs& inputs, const zeq_presets& presets);
    const zeq_inputs& getInputsShown() const { return inputsShown; }
    const zeq_presets& getPresetsShown() const { return presetsShown; }

    void paint(juce::Graphics& g) override;

private:
    ZEQDelegate* delegate;
    zeq_inputs inputsShown {};
    zeq_presets presetsShown {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZEQInputsComponent)
};
