// The sound features panel: loudness, bass emphasis, tone control, dynamic
// input gain and bass compressor, each in its own group box. Built by the
// Testing tab's holder but never shown; it reads and writes nothing and its
// timer never runs.
#pragma once

#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/testing/PanelBuilder.h"

#include <juce_gui_basics/juce_gui_basics.h>

class FeaturesComponent : public juce::Component,
                          public juce::Timer,
                          public juce::Button::Listener,
                          public juce::Slider::Listener,
                          public juce::ComboBox::Listener
{
public:
    // The controller is kept, never used.
    explicit FeaturesComponent(MEZDelegate* delegate);
    ~FeaturesComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    void timerCallback() override;
    void buttonClicked(juce::Button* button) override;
    void sliderValueChanged(juce::Slider* slider) override;
    void comboBoxChanged(juce::ComboBox* box) override;

private:
    MEZDelegate* delegate;
    PanelBuilder::Children children; // in the order made: the group boxes first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FeaturesComponent)
};
