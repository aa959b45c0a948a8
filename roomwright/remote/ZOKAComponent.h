// The remote car-auralization tuning page; built, not shown as a tab.
// For now the least the controller calls on it; each call is recorded, so
// tests can see what the controller asked.
#pragma once

#include "roomwright/controller/MEZDelegate.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ZOKAComponent : public juce::Component
{
public:
    explicit ZOKAComponent(MEZDelegate* delegate);
    ~ZOKAComponent() override;

    // Re-reads its lists and levels from the shared settings.
    void updateFromSettings();
    // Writes the parameter-exchange file and sends it to the remote application.
    void sendDspParams();
    void paint(juce::Graphics& g) override;

    juce::StringArray calls; // the calls received, in order

private:
    MEZDelegate* delegate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZOKAComponent)
};
