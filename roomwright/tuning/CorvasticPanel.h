// The mixer pane's upmix panel: the switch that applies the upmix processing,
// its four amounts (center, depth, immersion, clarity) on sliders of the
// device's 27 steps, the clarity tuning switch and the mono upmix of the
// auralization's renderer. Every edit goes into the controller's working
// mixer and through applyMixerState at once: nothing is announced, so the
// other panels are not reloaded.
#pragma once

#include "roomwright/controller/MEZDelegate.h"

#include <juce_gui_basics/juce_gui_basics.h>

class CorvasticPanel : public juce::Component,
                       public juce::Slider::Listener,
                       public juce::Button::Listener
{
public:
    // The controller outlives the panel. Loads no values: the owner calls refresh.
    explicit CorvasticPanel(MEZDelegate* delegate);
    ~CorvasticPanel() override;

    // Shows the working mixer; notifies nobody, so it never applies anything.
    void refresh();

    void paint(juce::Graphics& g) override;
    void resized() override;

    void sliderValueChanged(juce::Slider* slider) override;
    void buttonClicked(juce::Button* button) override;

private:
    enum Amount { Center, Depth, Immersion, Clarity, AmountCount };

    float& fieldOf(Amount amount) const;
    // The switch's field; null for a foreign button.
    int32_t* fieldOf(juce::Button* button) const;

    MEZDelegate* delegate;

    juce::ToggleButton applyToggle { "Corvastic" };
    juce::GroupComponent frame;
    juce::Label captions[AmountCount];
    juce::Slider amounts[AmountCount];
    juce::ToggleButton tuningToggle { "Tuning" };
    juce::ToggleButton broadcastToggle { "Broadcast Upmix" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CorvasticPanel)
};
