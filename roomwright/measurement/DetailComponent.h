// The "Detail" tab: one loudspeaker's responses at the chosen microphone
// positions, optionally with their power mean and the loudspeaker's
// equaliser, whose handles are edited on the plot.
#pragma once

#include "roomwright/measurement/AnalysisView.h"
#include "ui/MenuComboBox.h"
#include "ui/MultiselectComboBox.h"

class DetailComponent : public AnalysisView,
                        public MultiselectComboBox::Listener,
                        public juce::ComboBox::Listener,
                        public juce::Button::Listener
{
public:
    explicit DetailComponent(MEZDelegate* controller);
    ~DetailComponent() override;

    void update() override;
    void updateGraph() override;

    void multiselectComboBoxChanged(MultiselectComboBox* box) override;
    void comboBoxChanged(juce::ComboBox* box) override;
    void buttonClicked(juce::Button* button) override;

private:
    juce::Label micLabel { "mic label", "Microphones" };
    juce::Label speakerLabel { "speaker label", "Loudspeaker" };
    MenuComboBox speakerBox { "speaker combo box" };
    MultiselectComboBox micList { "mic combo box (multiselect)" };
    juce::ToggleButton eqToggle { "Equalizer" };
    juce::Label showLabel { "show label", "Show" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DetailComponent)
};
