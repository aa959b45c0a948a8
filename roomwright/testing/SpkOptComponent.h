// The loudspeaker optimiser panel: crossovers, a six-band equaliser,
// compressor and limiter with a band selector, reference-level detector,
// look-ahead and membrane-excursion limiter. Built by the Testing tab's
// holder but never shown; it writes nothing, its timer never runs, and its
// only act is to enable itself by the testing mode and the lock flag.
#pragma once

#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/testing/PanelBuilder.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SpkOptComponent : public juce::Component,
                        public juce::Timer,
                        public juce::Button::Listener,
                        public juce::ComboBox::Listener,
                        public juce::Slider::Listener
{
public:
    // The controller is read by the enable rule only; not owned.
    explicit SpkOptComponent(MEZDelegate* delegate);
    ~SpkOptComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    void timerCallback() override;
    void buttonClicked(juce::Button* button) override;
    // Any of the three boxes: the panel and its children are enabled exactly
    // while the working test mode is stereo playback and the mixer is not locked.
    void comboBoxChanged(juce::ComboBox* box) override;
    void sliderValueChanged(juce::Slider* slider) override;

private:
    MEZDelegate* delegate;
    PanelBuilder::Children children; // in the order made

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SpkOptComponent)
};
