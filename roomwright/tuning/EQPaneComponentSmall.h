// The mixer pane's compact form: five toggles that switch each processing
// block on or off, shown while the full pane is minimised.
#pragma once

#include "roomwright/controller/MEZDelegate.h"

#include <juce_gui_basics/juce_gui_basics.h>

class EQPaneComponentSmall : public juce::Component,
                             public MEZDelegate::Listener,
                             public juce::Button::Listener
{
public:
    static constexpr int barWidth = 144;

    // The controller outlives the bar. Registers with it and listens to it.
    explicit EQPaneComponentSmall(MEZDelegate* delegate);
    ~EQPaneComponentSmall() override;

    // Shows the working mixer's switches without notifications; the bar is
    // enabled exactly while the mixer is not locked.
    void refresh();

    void delegateChanged(int change) override;
    void buttonClicked(juce::Button* button) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    // The working mixer's field that a toggle switches; null for a foreign button.
    int32_t* fieldOf(juce::Button* button) const;

    MEZDelegate* delegate;
    juce::ToggleButton gainDelayToggle { "Gain/Delay" };
    juce::ToggleButton equalizerToggle { "Equalizer" };
    juce::ToggleButton bmgtToggle { "BMGT & Crossovers" };
    juce::ToggleButton toneControlToggle { "Tone Control" };
    juce::ToggleButton upmixToggle { "Corvastic" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EQPaneComponentSmall)
};
