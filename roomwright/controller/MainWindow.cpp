#include "roomwright/controller/RoomwrightApplication.h"

#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/MEZPreferences.h"
#include "roomwright/controller/MainComponent.h"
#include "roomwright/controller/WindowBounds.h"
#include "ui/WindowFrame.h"
#include "ui/WindowTitle.h"

namespace
{
const juce::Colour kBackground(0xffd3d3d3);
constexpr int kMinHeight = 705;
constexpr int kMaxSize = 10000;
} // namespace

RoomwrightApplication::MainWindow::MainWindow(const juce::String& name)
    : juce::DocumentWindow(name, kBackground, juce::DocumentWindow::allButtons, false)
{
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    // Its kind of window is settled before it goes on the desktop: the
    // toolkit makes a window on the desktop anew for each change of kind and
    // shows it, empty, while the start-up boxes ask their questions.
    setUsingNativeTitleBar(true);
    setResizable(true, true);
    addToDesktop(getDesktopWindowStyleFlags());
    addKeyListener(RoomwrightApplication::getCommandManager().getKeyMappings());
}

RoomwrightApplication::MainWindow::~MainWindow()
{
    MEZPreferences& preferences = RoomwrightApplication::getPreferences();
    preferences.setLastWindowWidth(getWidth());
    preferences.setLastWindowHeight(getHeight());
    preferences.setLastWindowX(getX());
    preferences.setLastWindowY(getY());
    removeKeyListener(RoomwrightApplication::getCommandManager().getKeyMappings());
    // The pages point at the controller: they go first, and nothing is drawn
    // with the look-and-feel once it goes. Then the members: the tooltip
    // window, the look-and-feel, the controller.
    clearContentComponent();
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

bool RoomwrightApplication::MainWindow::setupWindow()
{
    delegate.connect();
    delegate.initStartupState(delegate.project);

    auto* content = new MainComponent(delegate);
    setContentOwned(content, true);

    delegate.initCalibrationLibrary(nullptr, 0, true);

    // On the display it was last on, whole. Headless there is no display:
    // the window keeps the content's size.
    MEZPreferences& preferences = RoomwrightApplication::getPreferences();
    const WindowBounds::Stored last {preferences.getLastWindowWidth(), preferences.getLastWindowHeight(),
                                     preferences.getLastWindowX(), preferences.getLastWindowY()};
    const juce::Displays& displays = juce::Desktop::getInstance().getDisplays();
    if (const juce::Displays::Display* display =
            last.complete() ? displays.getDisplayForRect(last.bounds()) : displays.getPrimaryDisplay())
        setBounds(WindowBounds::restore(display->userArea, WindowFrame::expected(*this),
                                        {content->getRequiredWidth(), kMinHeight}, getHeight(), last));

    sizeLimits.set(content->getRequiredWidth(), kMinHeight, kMaxSize, kMaxSize);

    setOnlineTitle(connectedDevice != nullptr);
    delegate.restoreGuiState();
    setVisible(true);
    return true;
}

void RoomwrightApplication::MainWindow::setOnlineTitle(bool isOnline)
{
    online = isOnline;
    showTitle();
}

void RoomwrightApplication::MainWindow::setProjectName(const juce::String& name)
{
    projectName = name;
    showTitle();
}

void RoomwrightApplication::MainWindow::showTitle()
{
    // Repaints the title bar only when the text changed.
    setName(WindowTitle::compose(RoomwrightApplication::getApp().getApplicationName(), projectName, online));
}

void RoomwrightApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
