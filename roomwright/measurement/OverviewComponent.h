// The "Overview" tab: the selected loudspeakers' responses at one microphone
// position (or averaged over the selected positions), with their mean, their
// sums and one loudspeaker's equaliser, whose handles are edited on the plot.
#pragma once

#include "roomwright/measurement/AnalysisView.h"
#include "ui/MenuComboBox.h"
#include "ui/MultiselectComboBox.h"

class OverviewComponent : public AnalysisView,
                          public MultiselectComboBox::Listener,
                          public juce::ComboBox::Listener,
                          public juce::Button::Listener,
                          public juce::Slider::Listener
{
public:
    explicit OverviewComponent(MEZDelegate* controller);
    ~OverviewComponent() override;

    void update() override;
    void updateGraph() override;
    void resized() override;

    void comboBoxChanged(juce::ComboBox* box) override;
    void buttonClicked(juce::Button* button) override;
    void multiselectComboBoxChanged(MultiselectComboBox*) override {}
    void sliderValueChanged(juce::Slider*) override {}

private:
    juce::Label micLabel { "mic label", "Microphone" };
    MenuComboBox micBox { "mic combo box" };
    juce::ToggleButton meanToggle { "Mean" };
    MenuComboBox meanTypeBox { "mean" };
    juce::Label meanTypeLabel { "mean", "Mean Type" };
    juce::ToggleButton sumToggle { "Sum" };
    juce::Label showLabel { "show label", "Show" };
    juce::Label showEqLabel { "show equalizer label", "Show Equalizer" };
    MenuComboBox showEqBox { "show equalizer" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OverviewComponent)
};
