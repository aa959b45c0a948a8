// The toggle between the tuning tab's two sides: an arrow pointing left
// (toggled on: the mixer pane is compact) or right.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SplitterBar : public juce::Button
{
public:
    explicit SplitterBar(const juce::String& name);

    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SplitterBar)
};
