// The "Time Domain" tab: the selected loudspeakers' impulse responses at one
// microphone position, through an optional display filter, or over the long
// window before the direct sound where the sweep's harmonics show.
#pragma once

#include "roomwright/measurement/AnalysisView.h"
#include "ui/MenuComboBox.h"

class TimeDomainComponent : public AnalysisView,
                            public juce::ComboBox::Listener,
                            public juce::Button::Listener,
                            public juce::Slider::Listener
{
public:
    static constexpr int kRecords = 19;

    explicit TimeDomainComponent(MEZDelegate* controller);
    ~TimeDomainComponent() override;

    void update() override;
    void updateGraph() override;

    void comboBoxChanged(juce::ComboBox* box) override;
    void buttonClicked(juce::Button* button) override;
    void sliderValueChanged(juce::Slider*) override {}
    void sliderDragEnded(juce::Slider* slider) override;

private:
    // Which controls the filter choice and the long window leave enabled.
    void enableControls();

    juce::Label micLabel { "mic label", "Microphone" };
    MenuComboBox micBox { "mic combo box" };
    juce::ToggleButton longWindowToggle { "Distortion Positions" };
    MenuComboBox filterBox { "filter combo box" };
    juce::Slider frequencySlider { "frequency slider" };
    juce::Slider octavesSlider { "octaves slider" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TimeDomainComponent)
};
