// The main window's menu bar model; its menus are built from the command table.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MEZMenuBar : public juce::MenuBarModel
{
public:
    MEZMenuBar();

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex(int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected(int menuItemID, int topLevelMenuIndex) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MEZMenuBar)
};
