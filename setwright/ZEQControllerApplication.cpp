#include "setwright/ZEQControllerApplication.h"

#include "setwright/ZEQMainComponent.h"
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
    mainWindow = std::make_unique<MainWindow>(getApplicationName(), *commandManager);
    menuBar = std::make_unique<ZEQMenuBar>(*commandManager);

    ZEQDelegate& delegate = mainWindow->getDelegate();
    commandManager->registerAllCommandsForTarget(&delegate);
    commandManager->setFirstCommandTarget(&delegate);

    juce::Rectangle<int> userArea { 1024, 768 };
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        userArea = display->userArea;
    const auto size = initialWindowSize(userArea);
    mainWindow->centreWithSize(size.x, size.y);
    mainWindow->setResizable(true, true);

    if (!delegate.connect()) {
        systemRequestedQuit();
        return;
    }

    auto* main = new ZEQMainComponent(&delegate, size.x, size.y);
    mainWindow->setContentOwned(main, true);
    delegate.refreshPages(main);
    mainWindow->updateTitle(delegate.isOnline());
    mainWindow->setVisible(true);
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
