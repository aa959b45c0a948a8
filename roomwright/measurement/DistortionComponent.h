// The "Distortion" tab: one loudspeaker at one microphone position, its
// fundamental and harmonic spectra with their total and the noise floor, or
// the harmonics relative to the fundamental, plain or weighted by audibility.
#pragma once

#include "roomwright/measurement/AnalysisView.h"
#include "ui/DoubleSlider.h"
#include "ui/MenuComboBox.h"

class DistortionComponent : public AnalysisView,
                            public juce::ComboBox::Listener,
                            public juce::Slider::Listener,
                            public juce::Button::Listener
{
public:
    static constexpr int kRecords = 10;

    explicit DistortionComponent(MEZDelegate* controller);
    ~DistortionComponent() override;

    void update() override;
    void updateGraph() override;

    void comboBoxChanged(juce::ComboBox* box) override;
    void sliderValueChanged(juce::Slider* slider) override;
    void sliderDragEnded(juce::Slider* slider) override;
    void buttonClicked(juce::Button* button) override;

private:
    void storeWindow();

    juce::Label speakerLabel { "spk label", "Loudspeaker" };
    MenuComboBox speakerBox { "spk combo box" };
    juce::Label micLabel { "mic label", "Microphone" };
    MenuComboBox micBox { "mic combo box" };
    juce::Label directLabel { "direct sound label", "Fundamental" };
    DoubleSlider directRange;
    juce::Label scaleLabel { "amplitude scale label", "scale" };
    juce::Slider scaleSlider { "amplitude scale slider" };
    juce::Label harmonicsLabel { "amplitude scale label", "Number of harmonics" };
    juce::Slider harmonicsSlider { "number of harmonics slider" };
    MenuComboBox typeBox { "distortion combo box" };
    juce::ToggleButton normalizeToggle { "Normalize" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DistortionComponent)
};
