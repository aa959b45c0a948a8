// The built program, on the virtual display with a home folder of its own,
// is still running after three seconds: it started into its window and stays.
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

TEST(RoomwrightProgram, KeepsRunning)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs the virtual display";
    const juce::File home = juce::File::createTempFile("home");
    ASSERT_TRUE(home.createDirectory());
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);

    const char* program = ROOMWRIGHT_PROGRAM;
    char* const argv[] = {const_cast<char*>(program), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program, nullptr, nullptr, argv, environ), 0);

    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 30 && done == 0; ++i) {
        usleep(100 * 1000);
        done = waitpid(pid, &status, WNOHANG);
    }
    EXPECT_EQ(done, 0) << "the program ended early, status " << status;
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    home.deleteRecursively();
}
