// The zeq-sim-room program that scripts/demo runs: it serves the simulated
// device on its socket with the room on the test JACK server, takes
// zeq-sim's flags, and ends cleanly on the end signal.
#include "device/sim_env.h"
#include "device/zeq_device.h"
#include "device/zeq_exchange.h"
#include "device/zeq_formats.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace
{
// Starts the program with the arguments; its first line of standard output
// (empty when none came within 10 s) and its process id.
pid_t start(const std::vector<std::string>& args, std::string& said)
{
    int out[2];
    if (pipe(out) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv {const_cast<char*>("zeq-sim-room")};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(ZEQ_TEST_SIM_ROOM_PROGRAM, argv.data());
        _exit(127);
    }
    close(out[1]);
    pollfd p = {out[0], POLLIN, 0};
    char c;
    while (said.find('\n') == std::string::npos && poll(&p, 1, 10000) == 1 && read(out[0], &c, 1) == 1)
        said += c;
    close(out[0]);
    return pid;
}

int exitStatus(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace

TEST(ZeqSimRoomProgram, ServesTheDeviceWithTheRoomAndEndsCleanly)
{
    const std::string socket = zeqtest::prepareDriverEnvironment();
    ASSERT_FALSE(socket.empty());
    std::string said;
    const pid_t pid = start({"--socket", socket, "--firmware", "10.1"}, said);
    ASSERT_GT(pid, 0);
    const bool listening = said.rfind("zeq-sim-room: firmware 10.01 on " + socket + ", room on JACK client ", 0) == 0;
    zeq_device device = {};
    const int opened = listening ? zeq_open(&device, ZEQ_OPEN_BAUD) : -100;
    const int routed = opened == 0 ? zeq_set_measurement_mode(&device, 5, 0) : -100;
    zeq_close(&device);
    kill(pid, SIGTERM);
    const int status = exitStatus(pid);
    zeqtest::removeSocketDirectory(socket);

    EXPECT_TRUE(listening) << said;
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(routed, 0);
    EXPECT_EQ(status, 0);
}

TEST(ZeqSimRoomProgram, TheDeviceStartsWithASetupThatUsesTheRoom)
{
    struct Case
    {
        std::vector<std::string> flags;
        int format, sub;
        unsigned outputs; // the device outputs the setup uses
    };
    // By default "9 + 6H" with a subwoofer: all 16 loudspeakers of the room;
    // --speakers sets another, here "7-I" (outputs 0, 1, 3..6 and 2) with a subwoofer.
    const Case cases[] = {
        {{}, 83, 1, 0xFFFF},
        {{"--speakers", "42,1"}, 42, 1, 0x807F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string socket = zeqtest::prepareDriverEnvironment();
        ASSERT_FALSE(socket.empty());
        std::vector<std::string> args = {"--socket", socket};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        std::string said;
        const pid_t pid = start(args, said);
        ASSERT_GT(pid, 0);
        zeq_device device = {};
        zeq_speaker_config config = {};
        const int opened = said.empty() ? -100 : zeq_open(&device, ZEQ_OPEN_BAUD);
        const int read = opened == 0 ? zeq_read_speaker_config(&device, &config) : -100;
        zeq_close(&device);
        kill(pid, SIGTERM);
        EXPECT_EQ(exitStatus(pid), 0);
        zeqtest::removeSocketDirectory(socket);

        ASSERT_EQ(read, 0) << said;
        EXPECT_EQ(config.speaker_fmt, c.format);
        EXPECT_EQ(config.sub, c.sub);
        unsigned main = 0, subs = 0;
        EXPECT_EQ(zeq_speaker_config_masks(&config, ZEQ_MODEL_4096, &main, &subs), c.outputs);
    }
}

TEST(ZeqSimRoomProgram, RefusesACommandLineItDoesNotKnow)
{
    std::string said;
    const pid_t pid = start({"--socket", "/tmp/unused.sock", "--no-such-flag", "1"}, said);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(exitStatus(pid), 2);
    EXPECT_TRUE(said.empty());
}
