// The mixer pane's equaliser panel: frequency, gain and Q of the selected
// slot of the edited loudspeaker, the "Equalizer" switch with its on gain,
// the "Disable" switch and the cell button whose menu selects, links, adds,
// retypes, copies, pastes and deletes. Holds no equaliser data: every edit
// goes through the controller's equaliser operations.
#pragma once

#include "roomwright/controller/MEZDelegate.h"
#include "ui/MenuComboBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

class EQPanel : public juce::Component,
                public juce::Slider::Listener,
                public juce::Button::Listener,
                public juce::ComboBox::Listener
{
public:
    // Which controls a slot's type enables.
    struct Activity
    {
        bool frequency = false, gain = false, q = false, disable = false;
    };
    // By mez_eq_type; below 0 means no slot selected.
    static Activity activityOf(int type);

    // The controller outlives the panel. Loads no values: the owner calls refresh.
    explicit EQPanel(MEZDelegate* delegate);
    ~EQPanel() override;

    // Shows the controller's state without notifications; with no slot to
    // show, clears the working selection.
    void refresh();
    // Enables the sliders, their labels and "Disable" by the selected slot's type.
    void updateEnabled();

    void paint(juce::Graphics& g) override;
    void resized() override;

    void sliderValueChanged(juce::Slider* slider) override;
    void sliderDragEnded(juce::Slider* slider) override;
    void buttonClicked(juce::Button* button) override;
    void comboBoxChanged(juce::ComboBox* comboBox) override;

private:
    // Applies a slider's value to the selected slot or the on gain.
    void applySlider(juce::Slider* slider, bool final);
    // Shows the cell menu through the dialog seam and carries out the choice.
    void showCellMenu();
    // The selected slot's type; -1 when none.
    int selectedType() const;

    MEZDelegate* delegate;

    juce::GroupComponent frame;
    juce::Label frequencyLabel;
    juce::Slider frequencySlider;
    juce::Label gainLabel;
    juce::Slider gainSlider;
    juce::Label qLabel;
    juce::Slider qSlider;
    juce::TextButton cellButton;
    juce::Label speakerLabel;
    MenuComboBox speakerCombo;
    juce::ToggleButton applyToggle { "Equalizer" };
    juce::ToggleButton disableToggle { "Disable" };
    juce::Label onGainLabel;
    juce::Slider onGainSlider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EQPanel)
};
