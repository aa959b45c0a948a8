#include "roomwright/tuning/EQPaneComponent.h"

namespace
{
const juce::Colour kBackground(0xff222222);
constexpr int kRequiredWidth = 318;
}

EQPaneComponent::EQPaneComponent(MEZDelegate* d)
    : delegate(d)
{
    delegate->addListener(this);
    delegate->registerComponent(this);
}

EQPaneComponent::~EQPaneComponent()
{
    delegate->removeListener(this);
    delegate->unregisterComponent(this);
}

int EQPaneComponent::getRequiredWidth() const
{
    return kRequiredWidth;
}

void EQPaneComponent::refreshPanels()
{
    calls.add("refreshPanels");
}

void EQPaneComponent::delegateChanged(int change)
{
    calls.add("delegateChanged " + juce::String(change));
}

void EQPaneComponent::paint(juce::Graphics& g)
{
    g.fillAll(kBackground);
}
