// The "Clarity" tab: how the measured room response decays in one of four
// bands (block energies, their Schroeder integral, the band's room model and
// the response as the clarity processing leaves it), and the band's three
// clarity parameters, which belong to the mixer and go to the device.
#pragma once

#include "roomwright/measurement/AnalysisView.h"
#include "ui/MenuComboBox.h"
#include "ui/MultiselectComboBox.h"

class ClarityComponent : public AnalysisView,
                         public MultiselectComboBox::Listener,
                         public juce::ComboBox::Listener,
                         public juce::Slider::Listener,
                         public juce::Button::Listener
{
public:
    static constexpr int kRecords = 19;

    explicit ClarityComponent(MEZDelegate* controller);
    ~ClarityComponent() override;

    void update() override;
    void updateGraph() override;

    void multiselectComboBoxChanged(MultiselectComboBox* box) override;
    void comboBoxChanged(juce::ComboBox* box) override;
    void sliderValueChanged(juce::Slider*) override {}
    void sliderDragEnded(juce::Slider* slider) override;
    void buttonClicked(juce::Button* button) override;

private:
    void addLabel(juce::Label& label, juce::Rectangle<int> bounds);
    void addSlider(juce::Slider& slider, juce::Rectangle<int> bounds, double min, double max, double step,
                   const char* suffix);
    // Linear mode: the last curve folded below zero into the one before it;
    // returns the number of curves to draw and lowers `minimum` to reach it.
    int foldNegativePart(int count, int points, float& minimum);

    juce::Label speakerLabel { "loudspeakers label", "Loudspeakers" };
    MultiselectComboBox speakerList { "loudspeaker select combo box" };
    juce::Label micLabel { "mic label", "Microphone" };
    MenuComboBox micBox { "mic combo box" };
    juce::Label bandLabel { "band label", "Band" };
    MenuComboBox bandBox { "band combo box" };
    juce::Label earlyLabel { "ER length label", "ER length" };
    juce::Slider earlySlider { "ER legnth" };
    juce::Label gainLabel { "Reverb gain label", "Reverb gain" };
    juce::Slider gainSlider { "Reverb gain" };
    juce::Label timeLabel { "Reverb time label", "RT60" };
    juce::Slider timeSlider { "Reverb time" };
    juce::TextButton optimizeButton { "optimize button" };
    juce::ToggleButton sortToggle { "Sort" };
    juce::ToggleButton linearToggle { "Linear" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ClarityComponent)
};
