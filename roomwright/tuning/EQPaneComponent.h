// The full mixer pane of the "Tuning" tab.
// For now the least the controller calls on it; each call is recorded, so
// tests can see what the controller asked.
#pragma once

#include "roomwright/controller/MEZDelegate.h"

#include <juce_gui_basics/juce_gui_basics.h>

class EQPaneComponent : public juce::Component,
                        public MEZDelegate::Listener
{
public:
    explicit EQPaneComponent(MEZDelegate* delegate);
    ~EQPaneComponent() override;

    // The width the pane needs for one channel strip and its panels.
    int getRequiredWidth() const;
    // Reloads the panels from the controller's state.
    void refreshPanels();

    void delegateChanged(int change) override;
    void paint(juce::Graphics& g) override;

    juce::StringArray calls; // the calls received, in order

private:
    MEZDelegate* delegate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EQPaneComponent)
};
