// The loudspeaker compressor/limiter panel: module and loudspeaker choice,
// on, bypass, gains, compressor, limiter, side-chain, look-ahead, hold and
// excursion control. Built by the Testing tab's holder but never shown; it
// reads and writes nothing, its boxes get no items and its timer never runs.
#pragma once

#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/testing/PanelBuilder.h"
#include "ui/MultiselectComboBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

class LimiterComponent : public juce::Component,
                         public juce::Timer,
                         public MultiselectComboBox::Listener,
                         public juce::ComboBox::Listener,
                         public juce::Slider::Listener,
                         public juce::Button::Listener
{
public:
    // The controller is kept, never used.
    explicit LimiterComponent(MEZDelegate* delegate);
    ~LimiterComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    void timerCallback() override;
    void multiselectComboBoxChanged(MultiselectComboBox* box) override;
    void comboBoxChanged(juce::ComboBox* box) override;
    void sliderValueChanged(juce::Slider* slider) override;
    void buttonClicked(juce::Button* button) override;

private:
    MEZDelegate* delegate;
    PanelBuilder::Children children; // in the order made

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LimiterComponent)
};
