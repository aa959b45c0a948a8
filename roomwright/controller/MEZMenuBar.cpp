#include "roomwright/controller/MEZMenuBar.h"

#include "roomwright/controller/RoomwrightApplication.h"

MEZMenuBar::MEZMenuBar()
{
    setApplicationCommandManagerToWatch(&RoomwrightApplication::getCommandManager());
}

juce::StringArray MEZMenuBar::getMenuBarNames()
{
    return {};
}

juce::PopupMenu MEZMenuBar::getMenuForIndex(int, const juce::String&)
{
    return {};
}

void MEZMenuBar::menuItemSelected(int, int) {}
