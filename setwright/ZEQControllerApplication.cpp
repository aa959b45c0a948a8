#include "setwright/ZEQControllerApplication.h"

#include "setwright/ZEQAlert.h"
#include "setwright/ZEQMenuBar.h"
#include "setwright/ZEQPreferences.h"

namespace {
constexpr int maximumStartWidth = 1600;
constexpr int maximumStartHeight = 892;
} // namespace

ZEQControllerApplication::ZEQControllerApplication() = default;
ZEQControllerApplication::~ZEQControllerApplication() = default;

juce::Point<int> ZEQControllerApplication::initialWindowSize(juce::Rectangle<int> userArea)
{
    return { juce::jlimit(MainWindow::minimumWidth, maximumStartWidth, userArea.getWidth()),
             juce::jlimit(MainWindow::minimumHeight, maximumStartHeight, userArea.getHeight()) };
}

void ZEQControllerApplication::initialise(const juce::String&)
{
    commandManager = std::make_unique<juce::ApplicationCommandManager>();
    preferences = std::make_unique<ZEQPreferences>(getApplicationName());
    // Said once: the refused file was moved aside.
    if (preferences->getRefusal().isNotEmpty())
        ZEQAlert::ask("Preferences", preferences->getRefusal(), { "OK" });
    mainWindow = std::make_unique<MainWindow>(getApplicationName(), *commandManager);
    menuBar = std::make_unique<ZEQMenuBar>(*commandManager);
    mainWindow->getDelegate().setPreferences(preferences.get());

    commandManager->registerAllCommandsForTarget(&mainWindow->getDelegate());
    commandManager->setFirstCommandTarget(&mainWindow->getDelegate());

    if (!mainWindow->connectAndShow(initialWindowSize(MainWindow::userArea()))) {
        systemRequestedQuit();
        return;
    }
    mainWindow->setMenuBar(menuBar.get());
}

void ZEQControllerApplication::shutdown()
{
    if (mainWindow != nullptr)
        mainWindow->setMenuBar(nullptr);
    menuBar = nullptr;
    mainWindow = nullptr;
    commandManager = nullptr;
    preferences = nullptr;
}
