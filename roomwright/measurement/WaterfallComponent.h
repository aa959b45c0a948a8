// The "Decay" tab: one loudspeaker's direct sound and seven later slices of
// its response, optionally normalised to the first slice and optionally with
// the loudspeaker's equaliser, whose handles are edited on the plot.
#pragma once

#include "roomwright/measurement/AnalysisView.h"
#include "ui/DoubleSlider.h"
#include "ui/MenuComboBox.h"

class WaterfallComponent : public AnalysisView,
                           public juce::Slider::Listener,
                           public juce::ComboBox::Listener,
                           public juce::Button::Listener
{
public:
    // More than the getter returns.
    static constexpr int kRecords = 17;

    explicit WaterfallComponent(MEZDelegate* controller);
    ~WaterfallComponent() override;

    void update() override;
    void updateGraph() override;

    void sliderValueChanged(juce::Slider* slider) override;
    void sliderDragEnded(juce::Slider* slider) override;
    void buttonClicked(juce::Button* button) override;
    void comboBoxChanged(juce::ComboBox* box) override;

private:
    void applyWindow();

    juce::Label micLabel { "mic label", "Microphone" };
    MenuComboBox micBox { "mic combo box" };
    juce::ToggleButton eqToggle { "Equalizer" };
    juce::Label showLabel { "show label", "Show" };
    juce::Label speakerLabel { "spk label", "Loudspeaker" };
    MenuComboBox speakerBox { "spk combo box" };
    juce::Label directLabel { "direct sound label", "Direct Sound" };
    DoubleSlider directRange;
    juce::ToggleButton normalizeToggle { "Normalize" };
    juce::Label rangeLabel { "show label", "Range" };
    MenuComboBox rangeBox { "range" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WaterfallComponent)
};
