// The content of the "Reset Mixer" box: what to reset, gains and delays or
// equalisers; both are ticked when it opens. The controller reads the ticks
// after the box closes.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ResetMixerDialog : public juce::Component
{
public:
    ResetMixerDialog();

    bool getResetGainDelay() const;
    bool getResetEqualizer() const;

    // Children keep their fixed bounds and nothing is drawn, so the alert
    // window's background shows.
    void paint(juce::Graphics&) override {}
    void resized() override {}

private:
    juce::Label label { "Reset label", "Reset the following:" };
    juce::ToggleButton gainDelay { "Gain/Delay" };
    juce::ToggleButton equalizer { "Equalizer" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ResetMixerDialog)
};
