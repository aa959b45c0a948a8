// Setwright's look-and-feel: the shared one in its Setwright variant, with
// the table header and toggle button that only Setwright draws its own way.
#pragma once

#include "ui/CORVASTICLookAndFeel.h"

class SetwrightLookAndFeel : public CORVASTICLookAndFeel
{
public:
    SetwrightLookAndFeel();

    void drawTableHeaderBackground(juce::Graphics& g, juce::TableHeaderComponent& header) override;
    void drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down) override;

    // The tick box edge of a toggle button `height` pixels high.
    static float tickBoxSize(int height);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SetwrightLookAndFeel)
};
