#include "setwright/ZEQControllerApplication.h"

#include "setwright/ZEQMainComponent.h"
#include "ui/WindowFrame.h"
#include "ui/WindowTitle.h"

namespace {
const juce::Colour windowBackground { 0xffd3d3d3 };
}

ZEQControllerApplication::MainWindow::MainWindow(const juce::String& name, juce::ApplicationCommandManager& commands)
    : juce::DocumentWindow(name, windowBackground, juce::DocumentWindow::allButtons, false),
      applicationName(name), commandManager(commands)
{
    // Its kind of window is settled before it goes on the desktop: the
    // toolkit makes a window on the desktop anew for each change of kind and
    // shows it, empty, while the start-up boxes ask their questions.
    setUsingNativeTitleBar(true);
    setResizable(true, true);
    addToDesktop(getDesktopWindowStyleFlags());
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    // Components built before the default changed pick it up now.
    for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
        if (auto* c = juce::Desktop::getInstance().getComponent(i))
            c->sendLookAndFeelChange();
    tooltipWindow.setName("tooltip");
    delegate.setTitleHandler([this](bool online) { updateTitle(online); });
    delegate.setFileTitleHandler([this](const juce::String& name) { setFileName(name); });
    addKeyListener(commandManager.getKeyMappings());
}

ZEQControllerApplication::MainWindow::~MainWindow()
{
    removeKeyListener(commandManager.getKeyMappings());
    clearContentComponent();
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

juce::Rectangle<int> ZEQControllerApplication::MainWindow::userArea()
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea;
    return { minimumWidth, minimumHeight };
}

bool ZEQControllerApplication::MainWindow::connectAndShow(juce::Point<int> size)
{
    // Whole on the display, with the frame a window manager puts round it.
    setBounds(WindowFrame::centred(size, WindowFrame::expected(*this), userArea(), { minimumWidth, minimumHeight }));
    if (!delegate.connect())
        return false;
    auto* main = new ZEQMainComponent(&delegate, getWidth(), getHeight());
    setContentOwned(main, true);
    delegate.refreshPages(main);
    updateTitle(delegate.isOnline());
    setVisible(true);
    return true;
}

void ZEQControllerApplication::MainWindow::updateTitle(bool isOnline)
{
    online = isOnline;
    showTitle();
}

void ZEQControllerApplication::MainWindow::setFileName(const juce::String& name)
{
    fileName = name;
    showTitle();
}

void ZEQControllerApplication::MainWindow::showTitle()
{
    setName(WindowTitle::compose(applicationName, fileName, online));
}

void ZEQControllerApplication::MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}

void ZEQControllerApplication::MainWindow::parentHierarchyChanged()
{
    juce::DocumentWindow::parentHierarchyChanged();
    if (getPeer() == nullptr)
        return;
    const auto area = userArea();
    sizeLimits.set(minimumWidth, minimumHeight, juce::jmax(minimumWidth, area.getWidth()),
                   juce::jmax(minimumHeight, area.getHeight()));
}
