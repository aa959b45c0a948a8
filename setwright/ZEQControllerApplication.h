// Setwright's application object: one instance, start-up and shutdown in a
// fixed order, and its main window holding the delegate, the look-and-feel
// and a tooltip window.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "setwright/SetwrightLookAndFeel.h"
#include "setwright/SingleInstance.h"
#include "setwright/ZEQDelegate.h"
#include "ui/ContentSizeLimits.h"

class ZEQMenuBar;
class ZEQPreferences;

class ZEQControllerApplication : public juce::JUCEApplication
{
public:
    ZEQControllerApplication();
    ~ZEQControllerApplication() override;

    const juce::String getApplicationName() override { return "Setwright"; }
    const juce::String getApplicationVersion() override { return "9.1.1"; }
    // The toolkit's own guard is one lock for the whole machine; the program
    // keeps one instance per user itself (SingleInstance).
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    // A later start of the same user: what is shown comes forward (bringForward).
    void anotherInstanceStarted(const juce::String&) override;
    // Brings forward the window, with the box open on it; before the window
    // is shown, the box the start-up shows. Says which of them came.
    SingleInstance::Answer bringForward();
    // Quits, offline after asking to save edits no file or device holds (the
    // delegate's question); a request while that question is open brings it
    // forward.
    void systemRequestedQuit() override;
    void suspended() override {}
    void resumed() override {}
    void unhandledException(const std::exception*, const juce::String&, int) override {}

    // The window's first size for the main display's user area: its width in
    // 481..1600 and its height in 644..892.
    static juce::Point<int> initialWindowSize(juce::Rectangle<int> userArea);

    class MainWindow : public juce::DocumentWindow
    {
    public:
        MainWindow(const juce::String& name, juce::ApplicationCommandManager& commands);
        ~MainWindow() override;

        // Start-up steps from sizing to showing: the window at `size` (less
        // where its frame would not fit the display), centred;
        // the connection; the main component; the title. False when the
        // connection failed and the application must quit.
        bool connectAndShow(juce::Point<int> size);

        // The title: the application name, " - " and the settings file's name
        // once one was opened or saved, and " - offline" while no device is
        // open. Each of these changes one part and keeps the other.
        void updateTitle(bool online);
        void setFileName(const juce::String& fileName);
        void closeButtonPressed() override;
        void parentHierarchyChanged() override;

        ZEQDelegate& getDelegate() { return delegate; }

        // The main display's user area.
        static juce::Rectangle<int> userArea();

        static constexpr int minimumWidth = 481;
        static constexpr int minimumHeight = 644;

    private:
        const juce::String applicationName;
        juce::ApplicationCommandManager& commandManager;
        ZEQDelegate delegate;
        SetwrightLookAndFeel lookAndFeel;
        juce::TooltipWindow tooltipWindow { nullptr, 700 };
        juce::String fileName; // empty: no settings file yet
        bool online = false;

        void showTitle();
        ContentSizeLimits sizeLimits { *this };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainWindow)
    };

    MainWindow* getMainWindow() { return mainWindow.get(); }
    ZEQPreferences* getPreferences() { return preferences.get(); }
    juce::ApplicationCommandManager* getCommandManager() { return commandManager.get(); }

private:
    // The started program's guard: false when another instance of the user
    // runs (said on standard error) and this one must end.
    bool takeSingleInstance(const juce::String& commandLine);

    std::unique_ptr<SingleInstance> singleInstance;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<ZEQPreferences> preferences;
    std::unique_ptr<ZEQMenuBar> menuBar;
    std::unique_ptr<juce::ApplicationCommandManager> commandManager;
    bool askingToQuit = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZEQControllerApplication)
};
