#include "setwright/ZEQControlsComponent.h"

#include "setwright/ZEQDelegate.h"

namespace {
const juce::Colour background { 0xff222222 };
}

ZEQControlsComponent::ZEQControlsComponent(ZEQDelegate* d) : delegate(d)
{
    zeq_inputs inputs;
    zeq_control control;
    zeq_presets presets;
    zeq_setup setup;
    delegate->getInputs(inputs);
    delegate->getControl(control);
    delegate->getPresets(presets);
    delegate->getSetup(setup);
    refreshControl(inputs, control, presets);
    refreshSetup(setup);
}

void ZEQControlsComponent::refreshControl(const zeq_inputs& inputs, const zeq_control& control,
                                          const zeq_presets& presets)
{
    shown.inputs = inputs;
    shown.control = control;
    shown.presets = presets;
    ++shown.controlRefreshes;
}

void ZEQControlsComponent::refreshSetup(const zeq_setup& setup)
{
    shown.setup = setup;
    ++shown.setupRefreshes;
}

void ZEQControlsComponent::paint(juce::Graphics& g)
{
    g.fillAll(background);
}
