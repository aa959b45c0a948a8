#include "roomwright/tuning/EQPaneComponentSmall.h"

namespace
{
const juce::Colour kBackground(0xff222222);
}

EQPaneComponentSmall::EQPaneComponentSmall(MEZDelegate* d)
    : delegate(d)
{
    delegate->registerComponent(this);
    delegate->addListener(this);
}

EQPaneComponentSmall::~EQPaneComponentSmall()
{
    delegate->removeListener(this);
    delegate->unregisterComponent(this);
}

void EQPaneComponentSmall::refresh()
{
    calls.add("refresh");
}

void EQPaneComponentSmall::delegateChanged(int change)
{
    calls.add("delegateChanged " + juce::String(change));
}

void EQPaneComponentSmall::paint(juce::Graphics& g)
{
    g.fillAll(kBackground);
}
