// Roomwright's own neutral wordmark: the program's name beside three rising
// bars. Drawn over the main window's tab bar and in the about box.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class Wordmark : public juce::Component
{
public:
    // Sized for the about box; the mark keeps its proportions in any size.
    Wordmark();

    // The mark as a drawable, 320 x 62 units.
    static std::unique_ptr<juce::Drawable> createDrawable();

    void paint(juce::Graphics& g) override;

private:
    std::unique_ptr<juce::Drawable> mark;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Wordmark)
};
