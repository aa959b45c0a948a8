// The mixer pane's bass management panel: the switch that applies bass
// management and crossovers, the two crossovers (crossover 1 serves the
// "Small 1" loudspeakers, crossover 2 the "Small 2" ones) and the bass gain.
// Edits go into the controller's working mixer and are applied through it:
// light while a slider is dragged, full at the end of the drag and for
// switches and types.
#pragma once

#include "roomwright/controller/MEZDelegate.h"
#include "ui/MenuComboBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

class BMGTCrossoversPanel : public juce::Component,
                            public juce::ComboBox::Listener,
                            public juce::Slider::Listener,
                            public juce::Button::Listener
{
public:
    // The controller outlives the panel. Loads no values: the owner calls refresh.
    explicit BMGTCrossoversPanel(MEZDelegate* delegate);
    ~BMGTCrossoversPanel() override;

    // Shows the working mixer; notifies nobody, so it never applies anything.
    void refresh();
    // Everything but the apply switch is enabled exactly while some
    // loudspeaker that is not a subwoofer has a small size.
    void updateEnabled();

    void paint(juce::Graphics& g) override;
    void resized() override;

    void comboBoxChanged(juce::ComboBox* box) override;
    void sliderValueChanged(juce::Slider* slider) override;
    // A value typed into a text box also arrives between drag notifications;
    // only the end of a thumb drag applies full.
    void sliderDragStarted(juce::Slider* slider) override;
    void sliderDragEnded(juce::Slider* slider) override;
    void buttonClicked(juce::Button* button) override;

private:
    // The controls of one crossover and the mixer fields they edit.
    struct CrossoverRow
    {
        juce::Label caption;
        juce::Slider frequency;
        MenuComboBox type;
        juce::ToggleButton lpInvert { "LP invert" };
        juce::ToggleButton overlap { "Increase freq overlap" };
        juce::ToggleButton lpOff { "LP off" };
        juce::ToggleButton hpOff { "HP off" };

        juce::ToggleButton* toggles[4] { &lpInvert, &overlap, &lpOff, &hpOff };
    };

    CrossoverSettings& settingsOf(int row) const;
    // The field a toggle edits; null for a foreign button.
    int32_t* fieldOf(juce::Button* button) const;
    // Stores a slider's rounded value; false for a foreign slider.
    bool storeSlider(juce::Slider* slider);
    void apply(bool full);

    MEZDelegate* delegate;
    bool thumbDragged = false; // the drag under way moves a thumb

    juce::ToggleButton applyToggle { "Bass Management & Crossovers" };
    juce::GroupComponent frame;
    CrossoverRow rows[2];
    juce::Label bassGainCaption;
    juce::Slider bassGain;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BMGTCrossoversPanel)
};
