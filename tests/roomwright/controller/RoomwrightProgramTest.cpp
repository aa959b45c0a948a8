// The built program, on the virtual display with a home folder of its own and
// no device: it shows its first box, "Can not connect to ZEQ", as a window of
// the display, and keeps running while the box waits for an answer. Taken
// offline and left alone it keeps the terminal quiet.
#include <gtest/gtest.h>

#include "support/ProgramOnDisplay.h"
#include "support/XScreen.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

TEST(RoomwrightProgram, ShowsItsFirstBoxAndKeepsRunning)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the virtual display";
    XScreen screen;
    ASSERT_TRUE(screen.ok());
    ProgramOnDisplay program(ROOMWRIGHT_PROGRAM);
    ASSERT_TRUE(program.start());

    const std::string title = "Can not connect to ZEQ";
    EXPECT_TRUE(program.waitForWindow(screen, title)) << "no window \"" << title << "\" on the display";
    EXPECT_TRUE(program.running()) << "the program ended, status " << program.exitStatus();
}

// Offline without a device, a sound card, a JACK server (the test's
// environment names one that does not run) or, on most machines, a MIDI
// sequencer, the program has nothing to complain about but, once, the missing
// sequencer: the missing device driver is the first box's to tell. The head tracker's port
// check runs on a timer all the while: five seconds hold several of its
// checks (every 600 ms before, backing off now), so a quiet terminal after
// five seconds stays quiet over the 25 s a user would wait, without the test
// waiting that long.
TEST(RoomwrightProgram, OfflineAndIdleItKeepsTheTerminalQuiet)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the virtual display";
    XScreen screen;
    ASSERT_TRUE(screen.ok());
    ProgramOnDisplay program(ROOMWRIGHT_PROGRAM);
    ASSERT_TRUE(program.start());

    ASSERT_TRUE(program.waitForWindow(screen, "Can not connect to ZEQ"));
    ASSERT_TRUE(screen.pressKey("Can not connect to ZEQ", "Escape")) << "Escape answers \"Continue Offline\"";
    ASSERT_TRUE(program.waitForWindow(screen, "Choose Loudspeaker Setup"));
    ASSERT_TRUE(screen.pressKey("Choose Loudspeaker Setup", "Return"));
    ASSERT_TRUE(program.waitForWindow(screen, "Roomwright - offline"));
    usleep(5 * 1000 * 1000);
    ASSERT_TRUE(program.running()) << "the program ended, status " << program.exitStatus();
    program.stop();

    EXPECT_EQ(program.output(), "") << "nothing on standard output";
    const juce::StringArray lines = program.errorLines();
    EXPECT_LE(lines.size(), 10) << lines.joinIntoString("\n");
    const juce::String sequencer = "No MIDI sequencer is available: a MIDI head tracker cannot be found.";
    for (const auto& line : lines)
        EXPECT_EQ(line, sequencer) << "unexpected on standard error: " << line;
    int told = 0;
    for (const auto& line : lines)
        told += line == sequencer ? 1 : 0;
    EXPECT_LE(told, 1) << "the missing sequencer is told once";
}
