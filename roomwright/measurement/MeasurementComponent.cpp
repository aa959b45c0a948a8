#include "roomwright/measurement/MeasurementComponent.h"

namespace
{
const juce::Colour kBackground(0xff222222);
}

MeasurementComponent::MeasurementComponent(MEZDelegate& d)
    : delegate(d)
{
    setName("measurement page");
    delegate.registerComponent(this);
}

MeasurementComponent::~MeasurementComponent()
{
    delegate.unregisterComponent(this);
}

void MeasurementComponent::refresh()
{
    calls.add("refresh");
}

void MeasurementComponent::showPeakLevel(float peak_dBFS, int mode)
{
    calls.add("showPeakLevel " + juce::String(peak_dBFS) + " " + juce::String(mode));
}

void MeasurementComponent::applyMicrophoneNames()
{
    calls.add("applyMicrophoneNames");
}

void MeasurementComponent::applyLoudspeakerNames()
{
    calls.add("applyLoudspeakerNames");
}

void MeasurementComponent::paint(juce::Graphics& g)
{
    g.fillAll(kBackground);
}
