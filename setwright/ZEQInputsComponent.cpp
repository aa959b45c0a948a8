#include "setwright/ZEQInputsComponent.h"

#include "setwright/ZEQDelegate.h"

namespace {
const juce::Colour background { 0xff222222 };
}

ZEQInputsComponent::ZEQInputsComponent(ZEQDelegate* d) : delegate(d)
{
    delegate->getInputs(inputsShown);
    delegate->getPresets(presetsShown);
}

void ZEQInputsComponent::setData(const zeq_inputs& inputs, const zeq_presets& presets)
{
    inputsShown = inputs;
    presetsShown = presets;
}

void ZEQInputsComponent::paint(juce::Graphics& g)
{
    g.fillAll(background);
}
