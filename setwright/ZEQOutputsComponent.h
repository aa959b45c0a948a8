// The "Outputs" tab: limiter, EQ-on gain, subsonic filter, LFE gain, sub
// overhead and bass management on the left; one strip per listed output with
// its equalisers in a scrolling viewport on the right. Every edit is stored
// and sent at once through the delegate.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

#include "device/zeq_settings.h"
#include "setwright/ZEQChannelControlComponent.h"
#include "ui/MenuComboBox.h"
#include "ui/SliderWithEndPoints.h"

class ZEQDelegate;

class ZEQOutputsComponent : public juce::Component,
                            public juce::Button::Listener,
                            public juce::ComboBox::Listener,
                            public juce::Slider::Listener
{
public:
    ZEQOutputsComponent(ZEQDelegate* delegate, int width, int height);
    ~ZEQOutputsComponent() override;

    // Fills every control from the calibration view (outputs in page order) and
    // rebuilds the strips; sends nothing.
    void refresh(const juce::StringArray& names, const zeq_calibration& view, const juce::Array<int>& flags);
    // What the last refresh loaded.
    const juce::StringArray& getNamesShown() const { return namesShown; }
    const zeq_calibration& getViewShown() const { return viewShown; }
    const juce::Array<int>& getFlagsShown() const { return flagsShown; }
    // Stores and sends crossover x (0 or 1) as its controls show it.
    void sendXover(int x);

    ZEQChannelControlComponent& getChannelControl() { return channelControl; }
    juce::Viewport& getViewport() { return viewport; }

    void buttonClicked(juce::Button* b) override;
    void comboBoxChanged(juce::ComboBox* box) override;
    void sliderValueChanged(juce::Slider* s) override;
    // The least size that shows the left panel whole and half a strip beside
    // it (the strips scroll on their own): below it the page scrolls.
    static juce::Point<int> getMinimumSize();

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    struct XoverControls
    {
        MenuComboBox orderMenu;
        juce::Slider cutoffSlider;
        juce::Label caption, freqLabel;
        juce::ToggleButton lpInv { "LP inv" }, fOverlap { "F overlap" }, lpOff { "LP off" }, hpOff { "HP off" };
        std::array<juce::ToggleButton*, 4> toggles() { return { &lpInv, &fOverlap, &lpOff, &hpOff }; }
    };
    void setUpXover(XoverControls& x, int index);
    void loadXover(XoverControls& x, const zeq_xover& xover);
    void sendBassLevels();
    void layOutStrips();

    ZEQDelegate* delegate;

    juce::GroupComponent limiterGroup { "limiter group", "Limiter" };
    juce::GroupComponent eqGainGroup { "eq gain", "EQ Gain" };
    juce::GroupComponent subsonicGroup { "subsonic group", "Subsonic Filter" };
    juce::GroupComponent lfeGroup { "LFE group", "LFE Gain" };
    juce::GroupComponent subGroup { "sub group", "Sub Overhead" };
    juce::GroupComponent bassGroup { "bass management group", "Bass Management" };

    MenuComboBox limiterMenu { "limiter menu" };
    juce::Label eqGainLabel;
    juce::Slider eqGainSlider;
    juce::Label subsonicLabel { "subsonic freq label", "f" };
    SliderWithEndPoints subsonicSlider;
    juce::Label lfeLabel { "lfe gain label", "g" };
    SliderWithEndPoints lfeSlider;
    juce::Label subLabel { "sub gain label", "g" };
    juce::Slider subOverheadSlider;
    XoverControls xovers[ZEQ_NUM_XOVER];
    juce::Label bassCaption { "bass gain label 2", "Bass Gain" };
    juce::Label bassLabel { "bass gain label", "g" };
    juce::Slider bassSlider;

    ZEQChannelControlComponent channelControl; // before the viewport that shows it
    juce::Viewport viewport { "channel control viewport" };
    int numEq = 0;
    juce::StringArray namesShown;
    zeq_calibration viewShown {};
    juce::Array<int> flagsShown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZEQOutputsComponent)
};
