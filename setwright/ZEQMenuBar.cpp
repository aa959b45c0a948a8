/*
 * Builds each menu afresh when asked for, from commands held by the command manager, which must
 * outlive this model.
 */
#include "setwright/ZEQMenuBar.h"

#include "setwright/ZEQDelegate.h"

ZEQMenuBar::ZEQMenuBar(juce::ApplicationCommandManager& commands) : commandManager(commands)
{
    // Lets the menus follow changes in the commands' state.
    setApplicationCommandManagerToWatch(&commandManager);
}

juce::StringArray ZEQMenuBar::getMenuBarNames()
{
    return { "File", "ZEQ", "Window", "Help" };
}

// The menu is chosen by name, so the texts here must equal those in getMenuBarNames(); another
// name gives an empty menu.
juce::PopupMenu ZEQMenuBar::getMenuForIndex(int, const juce::String& name)
{
    juce::PopupMenu menu;
    // An item takes its text and state from the manager, so its command must be registered
    // beforehand.
    auto add = [&](juce::CommandID id) { menu.addCommandItem(&commandManager, id); };
    if (name == "File") {
        add(ZEQCommandIDs::openSettings);
        add(ZEQCommandIDs::saveSettings);
        add(ZEQCommandIDs::saveSettingsAs);
        add(ZEQCommandIDs::revertToSaved);
        menu.addSeparator();
        add(juce::StandardApplicationCommandIDs::quit);
    } else if (name == "ZEQ") {
        add(ZEQCommandIDs::changeLoudspeakerSetup);
        add(ZEQCommandIDs::revertZEQ);
    } else if (name == "Window") {
        add(ZEQCommandIDs::showSoundSettings);
        add(ZEQCommandIDs::showInputs);
        add(ZEQCommandIDs::showOutputs);
        add(ZEQCommandIDs::showMisc);
    } else if (name == "Help") {
        add(ZEQCommandIDs::showAbout);
    }
    return menu;
}
