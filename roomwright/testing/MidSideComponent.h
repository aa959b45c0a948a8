// The mid/side panel: per loudspeaker pair of the main and height layers,
// with trim, treble, bass, low cut, a side-signal switch and a direct gain.
// Built by the Testing tab's holder but never shown, and its constructor
// hides every control it made; it reads and writes nothing.
#pragma once

#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/testing/PanelBuilder.h"

#include <juce_gui_basics/juce_gui_basics.h>

class MidSideComponent : public juce::Component,
                         public juce::Slider::Listener,
                         public juce::Button::Listener
{
public:
    // The controller is kept, never used.
    explicit MidSideComponent(MEZDelegate* delegate);
    ~MidSideComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    void sliderValueChanged(juce::Slider* slider) override;
    void buttonClicked(juce::Button* button) override;

private:
    MEZDelegate* delegate;
    PanelBuilder::Children children; // in the order made

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidSideComponent)
};
