// What the application gives everyone (the preferences and the command
// manager), for tests that run without an application object. The
// preferences live in a fresh home folder of their own, so no test sees
// another's settings or the user's.
#pragma once

#include "roomwright/controller/MEZPreferences.h"
#include "roomwright/controller/RoomwrightApplication.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>
#include <string>

class AppServices
{
public:
    AppServices()
    {
        const char* previous = std::getenv("HOME");
        hadHome = previous != nullptr;
        if (hadHome)
            previousHome = previous;
        home = juce::File::createTempFile("home");
        home.createDirectory();
        setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
        RoomwrightApplication::createServices(commandManager, preferences);
    }

    ~AppServices()
    {
        RoomwrightApplication::releaseServices();
        preferences.reset();
        commandManager.reset();
        if (hadHome)
            setenv("HOME", previousHome.c_str(), 1);
        else
            unsetenv("HOME");
        home.deleteRecursively();
    }

    MEZPreferences& getPreferences() { return *preferences; }
    juce::ApplicationCommandManager& getCommandManager() { return *commandManager; }
    // The home folder the preferences live under.
    const juce::File& getHome() const { return home; }

private:
    juce::File home;
    bool hadHome = false;
    std::string previousHome;
    std::unique_ptr<juce::ApplicationCommandManager> commandManager;
    std::unique_ptr<MEZPreferences> preferences;
};
