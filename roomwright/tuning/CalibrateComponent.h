// The selection and analysis side of the "Tuning" tab.
// For now the least the controller calls on it; each call is recorded, so
// tests can see what the controller asked.
#pragma once

#include "roomwright/controller/MEZDelegate.h"

#include <juce_gui_basics/juce_gui_basics.h>

class CalibrateComponent : public juce::Component,
                           public MEZDelegate::Listener
{
public:
    explicit CalibrateComponent(MEZDelegate* delegate);
    ~CalibrateComponent() override;

    // Refills the loudspeaker and microphone selection from the display state.
    void refreshSelection();

    void delegateChanged(int change) override;
    void paint(juce::Graphics& g) override;

    void resized() override;

    juce::StringArray calls; // the calls received, in order

private:
    MEZDelegate* delegate;
    // The analysis views' tab holder; its tabs stand empty for now.
    juce::TabbedComponent displayComponent { juce::TabbedButtonBar::TabsAtTop };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CalibrateComponent)
};
