// The built program, on the virtual display with a home folder of its own and
// no device: it shows its first box, "Can not connect to ZEQ", as a window of
// the display, and keeps running while the box waits for an answer.
#include <gtest/gtest.h>

#include "support/XScreen.h"

#include <juce_core/juce_core.h>

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

TEST(RoomwrightProgram, ShowsItsFirstBoxAndKeepsRunning)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the virtual display";
    XScreen screen;
    ASSERT_TRUE(screen.ok());
    const juce::File home = juce::File::createTempFile("home");
    ASSERT_TRUE(home.createDirectory());
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv("ZEQ_D2XX_LIBRARY"); // no device: the program asks what to do

    const char* program = ROOMWRIGHT_PROGRAM;
    char* const argv[] = {const_cast<char*>(program), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program, nullptr, nullptr, argv, environ), 0);

    // A generous deadline: a loaded machine starts the program slowly.
    const std::string title = "Can not connect to ZEQ";
    bool shown = false;
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 1200 && !shown && done == 0; ++i) {
        usleep(100 * 1000);
        done = waitpid(pid, &status, WNOHANG);
        shown = screen.showsWindowTitled(title);
    }
    EXPECT_TRUE(shown) << "no window \"" << title << "\" on the display";
    if (done == 0)
        done = waitpid(pid, &status, WNOHANG);
    EXPECT_EQ(done, 0) << "the program ended, status " << status;
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    home.deleteRecursively();
}
