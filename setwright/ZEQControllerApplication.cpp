#include "setwright/ZEQControllerApplication.h"

#include "setwright/SingleInstance.h"
#include "setwright/ZEQAlert.h"
#include "setwright/ZEQMenuBar.h"
#include "setwright/ZEQPreferences.h"
#include "ui/DisplayFocus.h"
#include "ui/QueuedDisplayEvents.h"
#include "ui/WindowRules.h"

#include <cstdio>

namespace {
constexpr int maximumStartWidth = 1600;
constexpr int maximumStartHeight = 892;

// What a later start says after the program's name, for the first one's answer.
juce::String anotherInstanceSays(SingleInstance::Answer answer)
{
    switch (answer) {
    case SingleInstance::Answer::window:
        return " is already running for this user; its window was brought to the front.";
    case SingleInstance::Answer::box:
        return " is already running for this user and still starting; the box it shows was brought to the front.";
    case SingleInstance::Answer::nothing:
        return " is already running for this user and still starting; it shows nothing yet to bring to the front.";
    case SingleInstance::Answer::none:
        break;
    }
    return " is already running for this user; it did not answer.";
}
} // namespace

ZEQControllerApplication::ZEQControllerApplication() = default;
ZEQControllerApplication::~ZEQControllerApplication() = default;

juce::Point<int> ZEQControllerApplication::initialWindowSize(juce::Rectangle<int> userArea)
{
    return { juce::jlimit(MainWindow::minimumWidth, maximumStartWidth, userArea.getWidth()),
             juce::jlimit(MainWindow::minimumHeight, maximumStartHeight, userArea.getHeight()) };
}

bool ZEQControllerApplication::takeSingleInstance(const juce::String& commandLine)
{
    const juce::String name = getApplicationName();
    singleInstance = std::make_unique<SingleInstance>(name, SingleInstance::userFolder(name));
    switch (singleInstance->getState()) {
    case SingleInstance::State::another:
        std::fprintf(stderr, "%s\n", (name + anotherInstanceSays(singleInstance->forwardToFirst(commandLine))).toRawUTF8());
        return false;
    case SingleInstance::State::unguarded:
        std::fprintf(stderr, "%s: %s Other instances are not looked for.\n", name.toRawUTF8(),
                     singleInstance->getProblem().toRawUTF8());
        return true;
    case SingleInstance::State::first:
        singleInstance->listen([this](const juce::String&) { return bringForward(); });
        return true;
    }
    return true;
}

void ZEQControllerApplication::anotherInstanceStarted(const juce::String&)
{
    bringForward();
}

SingleInstance::Answer ZEQControllerApplication::bringForward()
{
    // The user started the program again: it comes in front of the program
    // they started it from.
    const DisplayFocus::UserRequest asked;
    auto* modal = juce::Component::getCurrentlyModalComponent();
    // Shown at the end of the start-up; until then only its boxes are.
    const bool windowShown = mainWindow != nullptr && mainWindow->isVisible();
    if (windowShown) {
        mainWindow->setMinimised(false);
        mainWindow->toFront(modal == nullptr);
    }
    if (modal != nullptr)
        modal->toFront(true);
    if (windowShown)
        return SingleInstance::Answer::window;
    return modal != nullptr ? SingleInstance::Answer::box : SingleInstance::Answer::nothing;
}

void ZEQControllerApplication::initialise(const juce::String& commandLine)
{
    // Only the started program: tests make application objects of their own.
    if (isStandaloneApp() && !takeSingleInstance(commandLine)) {
        setApplicationReturnValue(0);
        quit();
        return;
    }
    // Clicks and keys are handled when they come.
    handleQueuedDisplayEvents();
    // Never the focus of another program, from the first window on.
    WindowRules::attach();
    commandManager = std::make_unique<juce::ApplicationCommandManager>();
    preferences = std::make_unique<ZEQPreferences>(getApplicationName());
    // Said once: the refused file was moved aside.
    if (preferences->getRefusal().isNotEmpty())
        ZEQAlert::warn("Preferences", preferences->getRefusal(), { "OK" });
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

void ZEQControllerApplication::systemRequestedQuit()
{
    if (askingToQuit) {
        // The click on the window's close button may have raised the window
        // over the question: it comes forward again.
        if (auto* question = juce::Component::getCurrentlyModalComponent())
            question->toFront(true);
        return;
    }
    const juce::ScopedValueSetter<bool> asking(askingToQuit, true);
    if (mainWindow == nullptr || mainWindow->getDelegate().askToSaveChanges())
        quit();
}

void ZEQControllerApplication::shutdown()
{
    if (mainWindow != nullptr)
        mainWindow->setMenuBar(nullptr);
    menuBar = nullptr;
    mainWindow = nullptr;
    commandManager = nullptr;
    preferences = nullptr;
    singleInstance = nullptr;
}
