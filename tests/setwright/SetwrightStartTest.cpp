// Setwright started as a user starts it from a terminal, under a window
// manager (openbox): another program's window (the terminal) holds the focus,
// the start-up box ("Can not connect to ZEQ") is answered from the keyboard,
// and the main window shows. The keys and the focus go through the display
// server; where the window lies is read there. Before, the window's frame
// reached past the display's edges: its width and height were the display's
// less nothing for the frame, and it showed lower by its title bar.
#include "setwright/ZEQControllerApplication.h"
#include "support/DesktopStart.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace setwrightstart
{
// Starts while the script answers the box; the main window, or null.
ZEQControllerApplication::MainWindow* start(ZEQControllerApplication& app, DesktopScript& script)
{
    script.start(120000);
    app.initialise({});
    script.run();
    return app.getMainWindow();
}

// As the quit command does offline with nothing to save, but the message
// loop goes on for the next start.
void quit(ZEQControllerApplication& app)
{
    EXPECT_TRUE(app.getMainWindow()->getDelegate().askToSaveChanges());
    app.shutdown();
}

const juce::String kFirstBox = "Can not connect to ZEQ";
} // namespace setwrightstart

using namespace setwrightstart;
using namespace desktop;

// The box answered from the keyboard: the window after it holds the focus,
// whole on the display. Quit and started again, it shows where it did, with
// the focus again.
TEST(SetwrightStart, AfterTheBoxAnsweredFromTheKeyboardTheWindowHoldsTheFocusWholeOnTheDisplay)
{
    DesktopStart session("Setwright");
    ASSERT_TRUE(session.screen.ok()) << "needs the virtual display";
    ASSERT_TRUE(session.managed) << "needs a window manager";
    OtherProgram terminal("Terminal");
    ASSERT_NE(terminal.window, 0u);

    juce::Rectangle<int> firstFrame;
    for (const bool again : { false, true }) {
        SCOPED_TRACE(again ? "started again" : "first start");
        ZEQControllerApplication app;
        DesktopScript script(session.screen);
        // Started again, the user comes to the box the terminal shows it behind.
        if (again)
            session.comeToBox(script, kFirstBox);
        session.answerByKey(script, kFirstBox, DesktopStart::escapeKey); // "Continue Offline"
        ZEQControllerApplication::MainWindow* window = start(app, script);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(script.failures().empty()) << joined(script.failures());

        session.expectHoldsFocus(*window);
        const juce::Rectangle<int> frame = session.wholeWindow(*window, again ? "start-again" : "start");
        const juce::Point<int> off = frame.getCentre() - userArea().getCentre();
        EXPECT_TRUE(std::abs(off.x) <= 1 && std::abs(off.y) <= 1) << "centred: " << frame.toString();
        if (again)
            EXPECT_EQ(frame.toString(), firstFrame.toString());
        firstFrame = frame;
        quit(app);
    }
}

// The user answers the box and goes to another program before the main
// window shows: the window shows without the focus, which stays with that
// program.
TEST(SetwrightStart, AnotherProgramTheUserWentToMeanwhileKeepsTheFocus)
{
    DesktopStart session("Setwright");
    ASSERT_TRUE(session.screen.ok()) << "needs the virtual display";
    ASSERT_TRUE(session.managed) << "needs a window manager";
    OtherProgram other("Another program");
    ASSERT_NE(other.window, 0u);

    ZEQControllerApplication app;
    DesktopScript script(session.screen);
    session.comeToBox(script, kFirstBox);
    // The key, then at once the click into the other program (before the
    // program has read the key).
    session.answerByKey(script, kFirstBox, DesktopStart::escapeKey, [&] { other.takeFocus(); });
    ZEQControllerApplication::MainWindow* window = start(app, script);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(script.failures().empty()) << joined(script.failures());

    session.expectFocusKeptBy(other, *window);
    session.wholeWindow(*window, "start-elsewhere");
    quit(app);
}
