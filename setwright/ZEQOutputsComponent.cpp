#include "setwright/ZEQOutputsComponent.h"

#include "setwright/ZEQDelegate.h"

namespace {
const juce::Colour background { 0xff222222 };
}

ZEQOutputsComponent::ZEQOutputsComponent(ZEQDelegate* d, int width, int height) : delegate(d)
{
    setSize(width, height);
}

void ZEQOutputsComponent::refresh(const juce::StringArray& names, const zeq_calibration& view,
                                  const juce::Array<int>& flags)
{
    namesShown = names;
    viewShown = view;
    flagsShown = flags;
}

void ZEQOutputsComponent::paint(juce::Graphics& g)
{
    g.fillAll(background);
}
