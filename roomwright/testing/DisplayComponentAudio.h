// The tabbed area in the middle of the Testing tab. It owns the six panels of
// the testing pages but shows only the auralization panel, as its one tab;
// the other five are built with it and never added as tabs or children.
#pragma once

#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/testing/NoiseComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class CorvasticComponent;
class FeaturesComponent;
class LimiterComponent;
class MidSideComponent;
class SpkOptComponent;

class DisplayComponentAudio : public juce::TabbedComponent,
                              public MEZDelegate::Listener
{
public:
    static constexpr juce::uint32 currentTabArgb = 0xff63a8ff;
    static constexpr juce::uint32 otherTabArgb = 0xffffffff;

    // ports: where the auralization panel looks for the MIDI head tracker.
    explicit DisplayComponentAudio(MEZDelegate* delegate, Midi::MidiPorts& ports = Midi::systemMidiPorts());
    // Deletes the panels in reverse order of construction.
    ~DisplayComponentAudio() override;

    // The auralization panel refreshes its presets while it is the current tab.
    void refresh();

    void currentTabChanged(int newCurrentTabIndex, const juce::String& newCurrentTabName) override;
    void delegateChanged(int change) override;

    NoiseComponent& getNoiseComponent() const noexcept { return *noise; }
    // The five panels that are never shown, in construction order.
    juce::Component& getHiddenPanel(int index) const;
    static constexpr int hiddenPanelCount = 5;

private:
    std::unique_ptr<NoiseComponent> noise;
    std::unique_ptr<CorvasticComponent> corvastic;
    std::unique_ptr<MidSideComponent> midSide;
    std::unique_ptr<LimiterComponent> limiter;
    std::unique_ptr<SpkOptComponent> spkOpt;
    std::unique_ptr<FeaturesComponent> features;
    MEZDelegate* delegate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DisplayComponentAudio)
};
