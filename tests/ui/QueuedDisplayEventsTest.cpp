// Input that the toolkit's own round trips read into the X client library's
// queue is handled at once, not when the next input arrives: a click that
// sat there did nothing until the mouse moved again.
// The test library's headers come before the X headers, whose macros (None)
// would break them.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "support/XScreen.h"
#include "ui/QueuedDisplayEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

TEST(QueuedDisplayEvents, AClickReadIntoTheClientQueueIsHandledAtOnce)
{
    XScreen screen;
    ASSERT_TRUE(screen.ok()) << "needs the virtual display";
    juce::TextButton button("press me");
    button.setBounds(200, 200, 240, 80);
    int clicks = 0;
    button.onClick = [&clicks] { ++clicks; };
    button.addToDesktop(0);
    button.setVisible(true);
    handleQueuedDisplayEvents();

    auto runFor = [](int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); };
    const juce::Point<int> centre = button.getScreenBounds().getCentre();
    for (int i = 0; i < 200 && screen.pixelAt(centre.x, 205) == 0; ++i)
        runFor(20);
    // Idle a while, as a user's window between clicks.
    runFor(1500);
    ASSERT_TRUE(screen.movePointer(centre.x, centre.y));
    runFor(200);

    ASSERT_TRUE(screen.click());
    screen.sync(); // the press and release are on their way to the program
    // A round trip of the program's own, as the toolkit makes many: it reads
    // them into the client library's queue, and the connection is quiet.
    auto* windowing = juce::XWindowSystem::getInstance();
    ASSERT_NE(windowing->getDisplay(), nullptr);
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xSync(windowing->getDisplay(), False);
    }
    // No input comes after it: a click left in the queue would wait there
    // however long this waits, so a loaded machine gets a few seconds.
    for (int i = 0; i < 250 && clicks == 0; ++i)
        runFor(20);
    EXPECT_EQ(clicks, 1) << "the click waited in the queue";
    button.removeFromDesktop();
}
