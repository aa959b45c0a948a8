#include "roomwright/remote/ZOKAComponent.h"

namespace
{
const juce::Colour kBackground(0xff222222);
}

ZOKAComponent::ZOKAComponent(MEZDelegate* d)
    : delegate(d)
{
    delegate->registerComponent(this);
}

ZOKAComponent::~ZOKAComponent()
{
    delegate->unregisterComponent(this);
}

void ZOKAComponent::updateFromSettings()
{
    calls.add("updateFromSettings");
}

void ZOKAComponent::sendDspParams()
{
    calls.add("sendDspParams");
}

void ZOKAComponent::paint(juce::Graphics& g)
{
    g.fillAll(kBackground);
}
