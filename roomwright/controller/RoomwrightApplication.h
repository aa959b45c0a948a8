// The application object: starts the program, owns the main window, the
// preferences, the menu bar model and the command manager, and shuts them
// down in order.
#pragma once

#include "roomwright/controller/MEZDelegate.h"
#include "ui/CORVASTICLookAndFeel.h"
#include "ui/ContentSizeLimits.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MEZMenuBar;
class MEZPreferences;

class RoomwrightApplication : public juce::JUCEApplication
{
public:
    class MainWindow;

    RoomwrightApplication();
    ~RoomwrightApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;
    void anotherInstanceStarted(const juce::String& commandLine) override;

    // The running application object.
    static RoomwrightApplication& getApp();
    // The services made by the first two start-up steps; also installed by
    // tests that run without an application object.
    static MEZPreferences& getPreferences();
    static juce::ApplicationCommandManager& getCommandManager();
    // The first two start-up steps: the command manager, then the
    // preferences with their defaults. Both become what the getters return.
    static void createServices(std::unique_ptr<juce::ApplicationCommandManager>& commandManager,
                               std::unique_ptr<MEZPreferences>& preferences);
    // The getters return nothing after this.
    static void releaseServices();

    // Names the open project (a file name without its extension) in the
    // main window's title; nothing without a window.
    static void setProjectTitle(const juce::String& projectName);

    MainWindow* getMainWindow() const noexcept { return mainWindow.get(); }

private:
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<MEZPreferences> preferences;
    std::unique_ptr<MEZMenuBar> menuBar;
    std::unique_ptr<juce::ApplicationCommandManager> commandManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RoomwrightApplication)
};

// The main document window: embeds the controller, the look-and-feel and the
// tooltip window; its content is the main component.
class RoomwrightApplication::MainWindow : public juce::DocumentWindow
{
public:
    explicit MainWindow(const juce::String& name);
    // Stores the bounds and deletes the pages while the controller still lives.
    ~MainWindow() override;

    // The window set-up: connect, start-up state, main component, calibration
    // library, bounds, title, tab state; shows the window. Always true.
    bool setupWindow();
    // The title: the application name, " - " and the open project's name
    // once there is one, and " - offline" while no device is open. Each of
    // these changes one part and keeps the other.
    void setOnlineTitle(bool online);
    void setProjectName(const juce::String& projectName);
    void closeButtonPressed() override;

    MEZDelegate& getDelegate() noexcept { return delegate; }

private:
    MEZDelegate delegate;
    CORVASTICLookAndFeel lookAndFeel;
    juce::TooltipWindow tooltipWindow { nullptr, 700 };
    juce::String projectName; // empty: no project opened or saved yet
    bool online = false;

    void showTitle();
    ContentSizeLimits sizeLimits { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainWindow)
};
