// The full mixer pane of the "Tuning" tab: the six processing panels stacked
// top to bottom. The panels edit and apply by themselves; the pane builds
// them, lays them out, reloads and re-enables them, and reports the width it
// needs beside the selection panel.
#pragma once

#include "roomwright/controller/MEZDelegate.h"
#include "roomwright/tuning/BMGTCrossoversPanel.h"
#include "roomwright/tuning/CorvasticPanel.h"
#include "roomwright/tuning/EQPanel.h"
#include "roomwright/tuning/GainDelayPanel.h"
#include "roomwright/tuning/SubsonicSubOverheadPanel.h"
#include "roomwright/tuning/ToneControlPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

class EQPaneComponent : public juce::Component,
                        public MEZDelegate::Listener
{
public:
    // The controller outlives the pane. Registers with it and listens to it.
    explicit EQPaneComponent(MEZDelegate* delegate);
    ~EQPaneComponent() override;

    // Reloads every panel from the working state without notifications, then
    // enables the pane exactly while the mixer is not locked.
    void refreshPanels();
    // The controls that depend on the loudspeaker set-up or the selected slot.
    void updateEnabled();
    // The width that shows one channel strip whole.
    int getRequiredWidth() const;
    // The height below which a panel would be cut: every panel at its own
    // height, the gain and delay panel at one strip.
    int getMinimumHeight() const;

    void delegateChanged(int change) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    // Layout item 1: the gain and delay panel shrinks to one strip and grows
    // to show all of them.
    void setGainDelayItem();

    MEZDelegate* delegate;
    // In layout order, top to bottom; item i of the layout is the i-th panel.
    SubsonicSubOverheadPanel subsonicPanel;
    GainDelayPanel gainDelayPanel;
    EQPanel eqPanel;
    BMGTCrossoversPanel bmgtPanel;
    ToneControlPanel tonePanel;
    CorvasticPanel upmixPanel;
    juce::StretchableLayoutManager layout;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EQPaneComponent)
};
