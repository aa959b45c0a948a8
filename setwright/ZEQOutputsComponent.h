// The "Outputs" tab: bass management, crossovers and one strip per listed
// output with its equalisers. Filled by the delegate through refresh().
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "device/zeq_settings.h"

class ZEQDelegate;

class ZEQOutputsComponent : public juce::Component
{
public:
    ZEQOutputsComponent(ZEQDelegate* delegate, int width, int height);

    // Channel labels, the calibration view in page order and the outputs' role flags.
    void refresh(const juce::StringArray& names, const zeq_calibration& view, const juce::Array<int>& flags);
    const juce::StringArray& getNamesShown() const { return namesShown; }
    const zeq_calibration& getViewShown() const { return viewShown; }
    const juce::Array<int>& getFlagsShown() const { return flagsShown; }

    void paint(juce::Graphics& g) override;

private:
    ZEQDelegate* delegate;
    juce::StringArray namesShown;
    zeq_calibration viewShown {};
    juce::Array<int> flagsShown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZEQOutputsComponent)
};
