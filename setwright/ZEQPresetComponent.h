// One column of the Sound Settings page: every setting of one sound preset.
// Each edit sends the whole preset through the delegate, which sends what
// differs and refreshes the pages.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

#include "device/zeq_settings.h"
#include "ui/MenuComboBox.h"
#include "ui/SliderWithEndPoints.h"

class ZEQDelegate;

class ZEQPresetComponent : public juce::Component,
                           public juce::Button::Listener,
                           public juce::ComboBox::Listener,
                           public juce::Slider::Listener,
                           public juce::Label::Listener
{
public:
    static constexpr int columnWidth = 320;
    // The height the column's rows need: the bottom of its lowest row and a margin.
    static int columnHeight();
    // The levels travel as 0..1 and show as 0..levelSteps.
    static constexpr int levelSteps = 26;

    ZEQPresetComponent(int index, ZEQDelegate* delegate);
    ~ZEQPresetComponent() override;

    // Shows `preset` without notifying; the double-click values become its values.
    void setPreset(const zeq_preset& preset);
    void updateEnablement();
    void sendPresetFromControls();

    // Level sliders in the order of the preset's levels: centre .. dynamic range.
    enum Level { center, width, depth, immersion, clarity, dynamicRange, numLevels };
    SliderWithEndPoints& getLevelSlider(int level) { return levels[(size_t)level].slider; }

    void buttonClicked(juce::Button*) override;
    void comboBoxChanged(juce::ComboBox*) override;
    void sliderValueChanged(juce::Slider*) override;
    void labelTextChanged(juce::Label* label) override;

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    struct SliderRow
    {
        juce::Label label;
        SliderWithEndPoints slider;
    };
    void setUpRow(SliderRow& row, const juce::String& name, const juce::String& text, double minimum,
                  double maximum, double step, const juce::String& suffix, bool velocity,
                  juce::Justification justification);
    void setUpToggle(juce::ToggleButton& b);

    const int index;
    ZEQDelegate* delegate;

    juce::Label title;
    juce::ToggleButton hide { "Hide" };
    juce::Label nameLabel { "preset name label", "Name" };
    juce::Label nameEditor { "preset name text editor" };
    juce::ToggleButton processing { "Corvastic Processing" };
    std::array<SliderRow, numLevels> levels;
    SliderRow centerGain;
    juce::ToggleButton broadcast { "Broadcast Upmix" };
    juce::ToggleButton tone { "Tone Control" };
    SliderRow bassGain, bassFreq, trebleGain, trebleFreq;
    juce::ToggleButton trim { "Gain/Delay" };
    juce::ToggleButton eq { "Equalizer" };
    juce::ToggleButton bmgt { "Bass Management" };
    juce::Label modeLabel { "orientation label", "Mode" };
    MenuComboBox modeMenu { "orientation menu" };
    SliderRow gain, lowcut;
    juce::ToggleButton wideStereo { "Wide Stereo" }; // built, never shown

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZEQPresetComponent)
};
