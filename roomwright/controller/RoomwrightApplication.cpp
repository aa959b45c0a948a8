#include "roomwright/controller/RoomwrightApplication.h"

#include "roomwright/controller/MEZMenuBar.h"
#include "roomwright/controller/MEZPreferences.h"
#include "ui/QueuedDisplayEvents.h"
#include "ui/Dialogs.h"
#include "ui/WindowRules.h"

namespace
{
// What getPreferences and getCommandManager return; owned by whoever made them.
MEZPreferences* installedPreferences = nullptr;
juce::ApplicationCommandManager* installedCommandManager = nullptr;
} // namespace

RoomwrightApplication::RoomwrightApplication() = default;
RoomwrightApplication::~RoomwrightApplication() = default;

const juce::String RoomwrightApplication::getApplicationName()
{
    return "Roomwright";
}

const juce::String RoomwrightApplication::getApplicationVersion()
{
    return "9.1.0";
}

bool RoomwrightApplication::moreThanOneInstanceAllowed()
{
    return true;
}

void RoomwrightApplication::initialise(const juce::String&)
{
    createServices(commandManager, preferences);
    // Clicks and keys are handled when they come, and menus and other
    // windows JUCE closes by itself leave nothing behind, with or without a
    // window manager.
    handleQueuedDisplayEvents();
    // Never the focus of another program, from the first window on.
    WindowRules::attach();
    // Said once: the refused file was moved aside.
    if (preferences->getRefusal().isNotEmpty())
        Dialogs::get().alert({juce::MessageBoxIconType::WarningIcon, "Preferences", preferences->getRefusal(),
                              {{"OK", 1, {}}}});
    mainWindow = std::make_unique<MainWindow>(getApplicationName());
    menuBar = std::make_unique<MEZMenuBar>();

    MEZDelegate& delegate = mainWindow->getDelegate();
    commandManager->registerAllCommandsForTarget(&delegate);
    commandManager->setFirstCommandTarget(&delegate);

    if (mainWindow->setupWindow())
        mainWindow->setMenuBar(menuBar.get());
    else
        quit();
}

void RoomwrightApplication::shutdown()
{
    if (mainWindow != nullptr)
        mainWindow->setMenuBar(nullptr);
    menuBar.reset();
    if (commandManager != nullptr)
        commandManager->setFirstCommandTarget(nullptr); // the controller goes with the window
    // The window writes its bounds and detaches its key mappings: the
    // preferences and the command manager outlive it.
    mainWindow.reset();
    commandManager.reset();
    preferences.reset();
    releaseServices();
}

void RoomwrightApplication::systemRequestedQuit()
{
    if (mainWindow == nullptr || mainWindow->getDelegate().askToSaveChanges())
        quit();
}

void RoomwrightApplication::anotherInstanceStarted(const juce::String&) {}

RoomwrightApplication& RoomwrightApplication::getApp()
{
    auto* app = dynamic_cast<RoomwrightApplication*>(juce::JUCEApplication::getInstance());
    jassert(app != nullptr);
    return *app;
}

MEZPreferences& RoomwrightApplication::getPreferences()
{
    jassert(installedPreferences != nullptr);
    return *installedPreferences;
}

juce::ApplicationCommandManager& RoomwrightApplication::getCommandManager()
{
    jassert(installedCommandManager != nullptr);
    return *installedCommandManager;
}

void RoomwrightApplication::createServices(std::unique_ptr<juce::ApplicationCommandManager>& commands,
                                           std::unique_ptr<MEZPreferences>& prefs)
{
    commands = std::make_unique<juce::ApplicationCommandManager>();
    installedCommandManager = commands.get();
    prefs = std::make_unique<MEZPreferences>(MEZPreferences::getStorageOptions());
    installedPreferences = prefs.get();
}

void RoomwrightApplication::releaseServices()
{
    installedPreferences = nullptr;
    installedCommandManager = nullptr;
}

void RoomwrightApplication::setProjectTitle(const juce::String& projectName)
{
    auto* app = dynamic_cast<RoomwrightApplication*>(juce::JUCEApplication::getInstance());
    if (app != nullptr && app->mainWindow != nullptr)
        app->mainWindow->setProjectName(projectName);
}
