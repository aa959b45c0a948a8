#include "setwright/ZEQSoundSettingsComponent.h"

#include "setwright/ZEQDelegate.h"

namespace {
const juce::Colour background { 0xff222222 };
}

ZEQSoundSettingsComponent::ZEQSoundSettingsComponent(ZEQDelegate* d) : delegate(d)
{
    delegate->getPresets(presetsShown);
}

void ZEQSoundSettingsComponent::refreshPresets(const zeq_presets& presets)
{
    presetsShown = presets;
}

void ZEQSoundSettingsComponent::paint(juce::Graphics& g)
{
    g.fillAll(background);
}
