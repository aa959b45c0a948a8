// The built program, on the virtual display with a home folder of its own and
// no device: it shows its first box, "Can not connect to ZEQ", as a window of
// the display, and keeps running while the box waits for an answer. Taken
// offline and left alone it keeps the terminal quiet.
#include <gtest/gtest.h>

#include "support/XScreen.h"

#include <juce_core/juce_core.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
// The program running on the display, its standard output and error in files.
class Program
{
public:
    Program()
    {
        home = juce::File::createTempFile("home");
        home.createDirectory();
        out = home.getChildFile("stdout.txt");
        err = home.getChildFile("stderr.txt");
    }

    ~Program()
    {
        stop();
        home.deleteRecursively();
    }

    bool start()
    {
        setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
        unsetenv("ZEQ_D2XX_LIBRARY"); // no device: the program asks what to do
        unsetenv("ZEQ_DEBUG");
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.getFullPathName().toRawUTF8(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.getFullPathName().toRawUTF8(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const char* program = ROOMWRIGHT_PROGRAM;
        char* const argv[] = {const_cast<char*>(program), nullptr};
        const bool started = posix_spawn(&pid, program, &files, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&files);
        return started;
    }

    // True once the display shows a window with the title while the program
    // runs; a generous deadline, as a loaded machine starts the program slowly.
    bool waitForWindow(XScreen& screen, const std::string& title)
    {
        for (int i = 0; i < 1200 && running(); ++i) {
            if (screen.showsWindowTitled(title))
                return true;
            usleep(100 * 1000);
        }
        return false;
    }

    bool running()
    {
        if (pid == 0)
            return false;
        if (waitpid(pid, &status, WNOHANG) == 0)
            return true;
        pid = 0;
        return false;
    }

    void stop()
    {
        if (running()) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            pid = 0;
        }
    }

    int exitStatus() const { return status; }
    juce::String output() const { return out.loadFileAsString(); }
    juce::StringArray errorLines() const
    {
        juce::StringArray lines;
        lines.addLines(err.loadFileAsString());
        lines.removeEmptyStrings(false);
        return lines;
    }

private:
    juce::File home, out, err;
    pid_t pid = 0;
    int status = 0;
};
} // namespace

TEST(RoomwrightProgram, ShowsItsFirstBoxAndKeepsRunning)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the virtual display";
    XScreen screen;
    ASSERT_TRUE(screen.ok());
    Program program;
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
    Program program;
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
