// The compact bar of apply switches of the mixer pane.
// For now the least the controller calls on it; each call is recorded, so
// tests can see what the controller asked.
#pragma once

#include "roomwright/controller/MEZDelegate.h"

#include <juce_gui_basics/juce_gui_basics.h>

class EQPaneComponentSmall : public juce::Component,
                             public MEZDelegate::Listener
{
public:
    explicit EQPaneComponentSmall(MEZDelegate* delegate);
    ~EQPaneComponentSmall() override;

    // Resets the apply toggles from the mixer state.
    void refresh();

    void delegateChanged(int change) override;
    void paint(juce::Graphics& g) override;

    juce::StringArray calls; // the calls received, in order

private:
    MEZDelegate* delegate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EQPaneComponentSmall)
};
