#include "roomwright/tuning/CalibrateComponent.h"

namespace
{
const juce::Colour kBackground(0xff222222);
}

CalibrateComponent::CalibrateComponent(MEZDelegate* d)
    : delegate(d)
{
    delegate->registerComponent(this);
    delegate->addListener(this);
}

CalibrateComponent::~CalibrateComponent()
{
    delegate->removeListener(this);
    delegate->unregisterComponent(this);
}

void CalibrateComponent::refreshSelection()
{
    calls.add("refreshSelection");
}

void CalibrateComponent::delegateChanged(int change)
{
    calls.add("delegateChanged " + juce::String(change));
}

void CalibrateComponent::paint(juce::Graphics& g)
{
    g.fillAll(kBackground);
}
