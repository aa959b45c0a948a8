// The "Testing" tab; holds the auralization panel.
// For now the least the controller calls on it; each call is recorded, so
// tests can see what the controller asked.
#pragma once

#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/testing/NoiseComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

class AudioComponent : public juce::Component,
                       public MEZDelegate::Listener
{
public:
    // ports: where the head tracker is looked for; tests pass a simulated one.
    explicit AudioComponent(MEZDelegate* delegate, Midi::MidiPorts& ports = Midi::systemMidiPorts());
    ~AudioComponent() override;

    // Refills the page from the controller's state.
    void refresh();

    void delegateChanged(int change) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::StringArray calls; // the calls received, in order

private:
    MEZDelegate* delegate;
    NoiseComponent noisePanel;
    // The panels' tab holder; the auralization panel is its one tab.
    juce::TabbedComponent displayComponent { juce::TabbedButtonBar::TabsAtTop };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioComponent)
};
