#include "roomwright/testing/NoiseComponent.h"

namespace
{
const juce::Colour kBackground(0xff222222);
}

NoiseComponent::NoiseComponent(MEZDelegate* d, Midi::MidiPorts& ports)
    : delegate(d), trackerDriver(ports)
{
    delegate->registerComponent(this);
}

NoiseComponent::~NoiseComponent()
{
    delegate->unregisterComponent(this);
}

void NoiseComponent::paint(juce::Graphics& g)
{
    g.fillAll(kBackground);
}
