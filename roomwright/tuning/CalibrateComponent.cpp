#include "roomwright/tuning/CalibrateComponent.h"

namespace
{
const juce::Colour kBackground(0xff222222);
constexpr int kDisplayTop = 66;
const char* const kViewNames[] = { "Overview", "Detail", "Decay", "Time Domain", "Clarity", "Distortion" };
} // namespace

CalibrateComponent::CalibrateComponent(MEZDelegate* d)
    : delegate(d)
{
    displayComponent.setName("display component");
    for (const char* name : kViewNames)
        displayComponent.addTab(name, juce::Colours::white, nullptr, false);
    displayComponent.setCurrentTabIndex(0);
    addAndMakeVisible(displayComponent);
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

void CalibrateComponent::resized()
{
    displayComponent.setBounds(getLocalBounds().withTrimmedTop(kDisplayTop));
}
