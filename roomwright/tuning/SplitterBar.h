// The toggle between the tuning tab's two sides, drawn as an arrow: pointing
// right while the full mixer pane is shown, left while toggled on (the
// compact bar is shown). Its owner listens to its clicks.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SplitterBar : public juce::Button
{
public:
    explicit SplitterBar(const juce::String& name);

    void resized() override;
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

private:
    juce::Path rightArrow;
    juce::Path leftArrow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SplitterBar)
};
