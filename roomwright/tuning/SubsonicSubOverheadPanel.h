// The mixer pane's topmost panel: the subsonic filter frequency ("OFF" at the
// slider's left end, stored as 0) and the sub overhead. Edits go into the
// controller's working mixer and are applied through it: the slider light
// while dragged and full at the end of the drag, the sub overhead light only.
// On the two-output model the sub overhead is never shown and the slider
// takes its room.
#pragma once

#include "roomwright/controller/MEZDelegate.h"
#include "ui/LabelValue.h"
#include "ui/SliderWithEndPoints.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SubsonicSubOverheadPanel : public juce::Component,
                                 public juce::Slider::Listener,
                                 public juce::Label::Listener
{
public:
    // The controller outlives the panel. Loads no values: the owner calls refresh.
    explicit SubsonicSubOverheadPanel(MEZDelegate* delegate);
    ~SubsonicSubOverheadPanel() override;

    // Shows the working mixer; notifies nobody, so it never applies anything.
    void refresh();
    // The sub overhead is enabled exactly while the project has a subwoofer.
    void updateEnabled();

    void paint(juce::Graphics& g) override;
    void resized() override;

    void sliderValueChanged(juce::Slider* slider) override;
    // A value typed into a text box also arrives between drag notifications;
    // only the end of a thumb drag applies full.
    void sliderDragStarted(juce::Slider* slider) override;
    void sliderDragEnded(juce::Slider* slider) override;
    void labelTextChanged(juce::Label* label) override;

private:
    // Stores the slider's frequency; false for a foreign slider.
    bool storeSubsonic(juce::Slider* slider);

    MEZDelegate* delegate;
    bool thumbDragged = false; // the drag under way moves a thumb
    bool showSubOverhead; // decided once, from the project's device model

    juce::GroupComponent frame;
    juce::Label subsonicCaption;
    SliderWithEndPoints subsonic { "subsonic slider" };
    juce::Label subOverheadCaption;
    LabelValue subOverhead { "sub overhead value", "0.0 dB", " dB" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SubsonicSubOverheadPanel)
};
