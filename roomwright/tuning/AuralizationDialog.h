// The "Edit Presets" editor: ten rows of an on switch and a name for one of
// the controller's preset tables (mode 0 auralization presets, 1 link
// presets, 2 DSP presets). It edits only its own rows; storePresets writes
// them back into the working project and applies them.
#pragma once

#include "roomwright/controller/ProjectState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class MEZDelegate;

class AuralizationDialog : public juce::Component, private juce::Button::Listener
{
public:
    static constexpr int kRows = 10;

    AuralizationDialog(MEZDelegate& delegate, int mode);

    // Writes the rows into the mode's table of the working project and
    // applies the record; any other mode writes nothing.
    void storePresets();

    // Children keep their fixed bounds; nothing of its own is drawn, so the
    // alert window's background shows.
    void paint(juce::Graphics&) override {}
    void resized() override {}

private:
    // A click changes only the switch itself.
    void buttonClicked(juce::Button*) override {}

    // The mode's flags and names in the working project; null for other modes.
    int32_t* flags();
    char (*names())[kNameSize];

    MEZDelegate& delegate;
    int mode;
    std::array<juce::ToggleButton, kRows> toggles;
    std::array<juce::TextEditor, kRows> editors;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AuralizationDialog)
};
