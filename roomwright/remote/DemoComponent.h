// The demo player page; built, not shown as a tab.
// For now the least the controller calls on it; each call is recorded, so
// tests can see what the controller asked.
#pragma once

#include "roomwright/controller/MEZDelegate.h"

#include <juce_gui_basics/juce_gui_basics.h>

class DemoComponent : public juce::Component
{
public:
    explicit DemoComponent(MEZDelegate* delegate);
    ~DemoComponent() override;

    // Refreshes the page from the controller's state.
    void updateView();
    void paint(juce::Graphics& g) override;

    juce::StringArray calls; // the calls received, in order

private:
    MEZDelegate* delegate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DemoComponent)
};
