// Roomwright started as a user starts it from a terminal, under a window
// manager (openbox): another program's window (the terminal) holds the focus,
// the start-up boxes ("Can not connect to ZEQ", "Choose Loudspeaker Setup")
// are answered from the keyboard, and the main window shows. The keys and the
// focus go through the display server; where the window lies is read there.
// Before, the main window showed without the focus (a progress window
// between the boxes and the window spent the focus the answer passed on), and
// it came back lower by its title bar after each quit and start.
#include "roomwright/controller/MEZPreferences.h"
#include "roomwright/controller/RoomwrightApplication.h"
#include "support/DesktopStart.h"

#include <gtest/gtest.h>

#include <memory>

namespace roomwrightstart
{
juce::JUCEApplicationBase* createRoomwright()
{
    return new RoomwrightApplication();
}

// The program's application object, from its start to its quit.
class Roomwright
{
public:
    Roomwright()
    {
        juce::JUCEApplicationBase::createInstance = &createRoomwright;
        base.reset(juce::JUCEApplicationBase::createInstance());
        app = dynamic_cast<RoomwrightApplication*>(base.get());
    }
    ~Roomwright()
    {
        if (app != nullptr)
            app->shutdown();
    }

    // Starts while the script answers the boxes; the main window, or null.
    RoomwrightApplication::MainWindow* start(DesktopScript& script)
    {
        script.start(120000);
        app->initialise({});
        script.run();
        return app->getMainWindow();
    }

    // As the quit command does (nothing is unsaved, so nothing is asked),
    // but the message loop goes on for the next start.
    void quit()
    {
        EXPECT_TRUE(app->getMainWindow()->getDelegate().askToSaveChanges());
        app->shutdown();
        app = nullptr;
    }

private:
    std::unique_ptr<juce::JUCEApplicationBase> base;
    RoomwrightApplication* app = nullptr;
};

const juce::String kFirstBox = "Can not connect to ZEQ", kSetupBox = "Choose Loudspeaker Setup";
} // namespace roomwrightstart

using namespace roomwrightstart;
using namespace desktop;

// The boxes answered from the keyboard: the window after them holds the
// focus, whole on the display. Quit and started again, it comes back where
// it was, with the focus again.
TEST(RoomwrightStart, AfterTheBoxesAnsweredFromTheKeyboardTheWindowHoldsTheFocusAndReopensWhereItWas)
{
    DesktopStart start("Roomwright");
    ASSERT_TRUE(start.screen.ok()) << "needs the virtual display";
    ASSERT_TRUE(start.managed) << "needs a window manager";
    OtherProgram terminal("Terminal");
    ASSERT_NE(terminal.window, 0u);

    juce::Rectangle<int> firstFrame;
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "started again" : "first start");
        Roomwright roomwright;
        DesktopScript script(start.screen);
        // A program just started has its first box focused by the window
        // manager; started again, the user comes to the box the terminal
        // shows it behind.
        if (again)
            start.comeToBox(script, kFirstBox);
        start.answerByKey(script, kFirstBox, DesktopStart::escapeKey); // "Continue Offline"
        start.answerByKey(script, kSetupBox, DesktopStart::returnKey);   // "Continue"
        RoomwrightApplication::MainWindow* window = roomwright.start(script);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(script.failures().empty()) << joined(script.failures());

        start.expectHoldsFocus(*window);
        const juce::Rectangle<int> frame = start.wholeWindow(*window, again ? "start-again" : "start");
        if (again)
            EXPECT_EQ(frame.toString(), firstFrame.toString()) << "where it was closed";
        firstFrame = frame;
        roomwright.quit();
    }
}

// The user answers the last box and goes to another program before the main
// window shows: the window shows without the focus, which stays with that
// program. The window was closed partly below the display: it comes back
// whole on it.
TEST(RoomwrightStart, AnotherProgramTheUserWentToMeanwhileKeepsTheFocus)
{
    DesktopStart start("Roomwright");
    ASSERT_TRUE(start.screen.ok()) << "needs the virtual display";
    ASSERT_TRUE(start.managed) << "needs a window manager";
    {
        MEZPreferences stored;
        stored.setLastWindowWidth(1300);
        stored.setLastWindowHeight(760);
        stored.setLastWindowX(100);
        stored.setLastWindowY(userArea().getBottom() - 300);
    }
    OtherProgram other("Another program");
    ASSERT_NE(other.window, 0u);

    Roomwright roomwright;
    DesktopScript script(start.screen);
    start.comeToBox(script, kFirstBox);
    start.answerByKey(script, kFirstBox, DesktopStart::escapeKey);
    // The key, then at once the click into the other program (before the
    // program has read the key).
    start.answerByKey(script, kSetupBox, DesktopStart::returnKey, [&] { other.takeFocus(); });
    RoomwrightApplication::MainWindow* window = roomwright.start(script);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(script.failures().empty()) << joined(script.failures());

    start.expectFocusKeptBy(other, *window);
    start.wholeWindow(*window, "start-elsewhere");
    EXPECT_EQ(window->getWidth(), 1300);
    EXPECT_EQ(window->getHeight(), 760);
    roomwright.quit();
}
