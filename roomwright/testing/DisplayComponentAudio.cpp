/*
 * Builds six testing panels but puts just the auralization panel in a tab. Controller changes and
 * tab switches both lead to refresh(), which reloads that panel's presets while its tab is
 * current. The panels belong to this class and not to the tabs, which dictates the order of
 * teardown.
 */
#include "roomwright/testing/DisplayComponentAudio.h"

#include "roomwright/testing/CorvasticComponent.h"
#include "roomwright/testing/FeaturesComponent.h"
#include "roomwright/testing/LimiterComponent.h"
#include "roomwright/testing/MidSideComponent.h"
#include "roomwright/testing/SpkOptComponent.h"

namespace
{
constexpr int kTabBarDepth = 30;
constexpr int kWidth = 600;
constexpr int kHeight = 400;
const char* const kAuralizationTab = "Auralization";
} // namespace

// The panels are built in the initialiser list because adding or selecting a tab can call
// currentTabChanged(), which reaches noise through refresh().
DisplayComponentAudio::DisplayComponentAudio(MEZDelegate* d, Midi::MidiPorts& ports)
    : juce::TabbedComponent(juce::TabbedButtonBar::TabsAtTop),
      noise(std::make_unique<NoiseComponent>(d, ports)),
      corvastic(std::make_unique<CorvasticComponent>(d)),
      midSide(std::make_unique<MidSideComponent>(d)),
      limiter(std::make_unique<LimiterComponent>(d)),
      spkOpt(std::make_unique<SpkOptComponent>(d)),
      features(std::make_unique<FeaturesComponent>(d)),
      delegate(d)
{
    setTabBarDepth(kTabBarDepth);
    // The holder keeps the panel: the tab must not delete it.
    addTab(kAuralizationTab, juce::Colour(otherTabArgb), noise.get(), false);
    setCurrentTabIndex(0);
    setOutline(0);
    resized();
    delegate->addListener(this);
    setSize(kWidth, kHeight);
}

DisplayComponentAudio::~DisplayComponentAudio()
{
    // Unregistering comes first so that no controller change can reach a deleted panel; the tabs
    // are then cleared while noise, which they point to, still exists.
    delegate->removeListener(this);
    clearTabs();
    features.reset();
    spkOpt.reset();
    limiter.reset();
    midSide.reset();
    corvastic.reset();
    noise.reset();
}

juce::Component& DisplayComponentAudio::getHiddenPanel(int index) const
{
    juce::Component* panels[hiddenPanelCount] = { corvastic.get(), midSide.get(), limiter.get(), spkOpt.get(),
                                                  features.get() };
    // An index out of range is clamped: -1 gives the first panel, 9 the last.
    return *panels[juce::jlimit(0, hiddenPanelCount - 1, index)];
}

void DisplayComponentAudio::refresh()
{
    if (getCurrentTabIndex() == 0)
        noise->refreshPresets();
}

void DisplayComponentAudio::currentTabChanged(int newCurrentTabIndex, const juce::String&)
{
    // With an index of -1, no tab gets the current colour.
    for (int i = 0; i < getNumTabs(); ++i)
        setTabBackgroundColour(i, juce::Colour(i == newCurrentTabIndex ? currentTabArgb : otherTabArgb));
    refresh();
}

void DisplayComponentAudio::delegateChanged(int change)
{
    // Only these four changes reload the presets; others are ignored.
    switch (change) {
    case MEZDelegate::ChangeDisplay:
    case MEZDelegate::ChangeEQ:
    case MEZDelegate::ChangeNoiseStarted:
    case MEZDelegate::ChangeNoiseStopped:
        refresh();
        break;
    default:
        break;
    }
}
