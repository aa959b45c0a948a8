/*
 * Builds the menu bar from one constant table. The top-level names are its rows in order, and a
 * menu is assembled afresh whenever JUCE asks for it by name. Items are tied to the application's
 * command manager, which supplies their text, shortcut and enabled state and carries them out when
 * chosen.
 */
#include "roomwright/controller/MEZMenuBar.h"

#include "roomwright/controller/CommandIDs.h"
#include "roomwright/controller/RoomwrightApplication.h"

namespace
{
constexpr juce::CommandID kSeparator = 0;
constexpr int kMaxItems = 9;

struct MenuRow
{
    const char* name;
    juce::CommandID items[kMaxItems]; // kSeparator draws a line; the rest is filled with it
    // Entries in use, separators included. It must match the list: a smaller count drops items, a
    // larger one draws the zero filling as extra lines.
    int count;
};

const MenuRow kMenus[] = {
    { "File",
      { CommandIDs::openMeasurement, CommandIDs::saveMeasurement, CommandIDs::saveMeasurementAs,
        CommandIDs::saveReport, CommandIDs::exportZeq, CommandIDs::importZeq, CommandIDs::revertToSaved,
        kSeparator, juce::StandardApplicationCommandIDs::quit },
      9 },
    { "Measure", { CommandIDs::testSweep, CommandIDs::measure, CommandIDs::verification }, 3 },
    { "Mixer",
      { CommandIDs::computeGainsDelays, kSeparator, CommandIDs::resetMixer, CommandIDs::revertMixer,
        CommandIDs::revertMixerToZeq, kSeparator, CommandIDs::beforeAfter },
      7 },
    { "Window", { CommandIDs::showMeasurementTab, CommandIDs::showCalibrationTab, CommandIDs::showTestingTab }, 3 },
    { "Help", { CommandIDs::showAbout }, 1 },
};
} // namespace

MEZMenuBar::MEZMenuBar()
{
    // Lets the bar follow changes in the watched manager's commands.
    setApplicationCommandManagerToWatch(&RoomwrightApplication::getCommandManager());
}

juce::StringArray MEZMenuBar::getMenuBarNames()
{
    juce::StringArray names;
    for (const MenuRow& menu : kMenus)
        names.add(menu.name);
    return names;
}

juce::PopupMenu MEZMenuBar::getMenuForIndex(int, const juce::String& menuName)
{
    juce::PopupMenu menu;
    juce::ApplicationCommandManager& commands = RoomwrightApplication::getCommandManager();
    for (const MenuRow& row : kMenus) {
        // Matched by name, not by index; a name without a row gives an empty menu.
        if (menuName != row.name)
            continue;
        // A command the manager does not know adds no item.
        for (int i = 0; i < row.count; ++i) {
            const juce::CommandID id = row.items[i];
            if (id == kSeparator)
                menu.addSeparator();
            else
                menu.addCommandItem(&commands, id);
        }
    }
    return menu;
}

// Nothing to do: the command manager already runs the chosen item.
void MEZMenuBar::menuItemSelected(int, int) {}
