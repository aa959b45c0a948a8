#include "roomwright/remote/DemoComponent.h"

namespace
{
const juce::Colour kBackground(0xff222222);
}

DemoComponent::DemoComponent(MEZDelegate* d)
    : delegate(d)
{
    delegate->registerComponent(this);
}

DemoComponent::~DemoComponent()
{
    delegate->unregisterComponent(this);
}

void DemoComponent::updateView()
{
    calls.add("updateView");
}

void DemoComponent::paint(juce::Graphics& g)
{
    g.fillAll(kBackground);
}
