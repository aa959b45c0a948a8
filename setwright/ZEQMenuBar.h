// The menu bar: "File", "ZEQ", "Window" and "Help", every item a command of
// the command manager, so items show their keys and enabled state.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ZEQMenuBar : public juce::MenuBarModel
{
public:
    explicit ZEQMenuBar(juce::ApplicationCommandManager& commands);

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex(int index, const juce::String& name) override;
    void menuItemSelected(int, int) override {}

private:
    juce::ApplicationCommandManager& commandManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZEQMenuBar)
};
