// The immersive-upmix panel: on switch and amounts, output format with the
// routing of each upmix channel, and the expert gains and switches. Built by
// the Testing tab's holder but never shown; it reads and writes nothing and
// every control starts at its default.
#pragma once

#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/testing/PanelBuilder.h"
#include "ui/MultiselectComboBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

class CorvasticComponent : public juce::Component,
                           public MultiselectComboBox::Listener,
                           public juce::Slider::Listener,
                           public juce::ComboBox::Listener,
                           public juce::Button::Listener
{
public:
    // The controller is kept, never used.
    explicit CorvasticComponent(MEZDelegate* delegate);
    ~CorvasticComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    void multiselectComboBoxChanged(MultiselectComboBox* box) override;
    void sliderValueChanged(juce::Slider* slider) override;
    void comboBoxChanged(juce::ComboBox* box) override;
    void buttonClicked(juce::Button* button) override;

private:
    MEZDelegate* delegate;
    PanelBuilder::Children children; // in the order made: the group boxes first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CorvasticComponent)
};
