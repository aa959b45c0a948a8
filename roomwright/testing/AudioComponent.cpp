#include "roomwright/testing/AudioComponent.h"

namespace
{
const juce::Colour kBackground(0xff222222);
}

AudioComponent::AudioComponent(MEZDelegate* d, Midi::MidiPorts& ports)
    : delegate(d), noisePanel(d, ports)
{
    displayComponent.setName("display component");
    displayComponent.addTab("Auralization", juce::Colours::white, &noisePanel, false);
    displayComponent.setCurrentTabIndex(0);
    addAndMakeVisible(displayComponent);
    delegate->registerComponent(this);
    delegate->addListener(this);
}

AudioComponent::~AudioComponent()
{
    delegate->removeListener(this);
    delegate->unregisterComponent(this);
}

void AudioComponent::refresh()
{
    calls.add("refresh");
}

void AudioComponent::delegateChanged(int change)
{
    calls.add("delegateChanged " + juce::String(change));
}

void AudioComponent::paint(juce::Graphics& g)
{
    g.fillAll(kBackground);
}

void AudioComponent::resized()
{
    displayComponent.setBounds(getLocalBounds());
}
