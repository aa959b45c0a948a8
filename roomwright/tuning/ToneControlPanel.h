// The mixer pane's tone control panel: its switch and the bass and treble
// frequencies and gains. Edits go into the controller's working mixer and are
// applied through it: light while a slider is dragged, full at the end of the
// drag and for the switch. Frequencies are stored in whole Hz, gains as the
// slider gives them.
#pragma once

#include "roomwright/controller/MEZDelegate.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ToneControlPanel : public juce::Component,
                         public juce::Slider::Listener,
                         public juce::Button::Listener
{
public:
    // The controller outlives the panel. Loads no values: the owner calls refresh.
    explicit ToneControlPanel(MEZDelegate* delegate);
    ~ToneControlPanel() override;

    // Shows the working mixer; notifies nobody, so it never applies anything.
    void refresh();

    void paint(juce::Graphics& g) override;
    void resized() override;

    void sliderValueChanged(juce::Slider* slider) override;
    // A value typed into a text box also arrives between drag notifications;
    // only the end of a thumb drag applies full.
    void sliderDragStarted(juce::Slider* slider) override;
    void sliderDragEnded(juce::Slider* slider) override;
    void buttonClicked(juce::Button* button) override;

private:
    // Stores a slider's value; false for a foreign slider.
    bool storeSlider(juce::Slider* slider);

    MEZDelegate* delegate;
    bool thumbDragged = false; // the drag under way moves a thumb

    juce::ToggleButton applyToggle { "Tone Control" };
    juce::GroupComponent frame;
    juce::Label bassCaption;
    juce::Slider bassFrequency;
    juce::Slider bassGain;
    juce::Label trebleCaption;
    juce::Slider trebleFrequency;
    juce::Slider trebleGain;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ToneControlPanel)
};
