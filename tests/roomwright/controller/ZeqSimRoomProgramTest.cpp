// The zeq-sim-room program that scripts/demo runs: it serves the simulated
// device on its socket with the room on the test JACK server, takes
// zeq-sim's flags, and ends cleanly on the end signal; and it ends on it
// also when its JACK server no longer answers.
#include "device/sim_env.h"
#include "device/zeq_device.h"
#include "device/zeq_exchange.h"
#include "device/zeq_formats.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Starts `program` with the arguments, after `prepare` ran in the new
// process; its process id.
pid_t spawn(const char* program, const std::vector<std::string>& args, const std::function<void()>& prepare)
{
    const pid_t pid = fork();
    if (pid == 0) {
        prepare();
        std::vector<char*> argv {const_cast<char*>(program)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(program, argv.data());
        _exit(127);
    }
    return pid;
}

// Starts the program with the arguments; its first line of standard output
// (empty when none came within 10 s) and its process id. `prepare` runs in
// the new process first.
pid_t start(const std::vector<std::string>& args, std::string& said, const std::function<void()>& prepare = [] {})
{
    int out[2];
    if (pipe(out) != 0)
        return -1;
    const pid_t pid = spawn(ZEQ_TEST_SIM_ROOM_PROGRAM, args, [&] {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        prepare();
    });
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

// Waits at most `bound_ms` for the child `pid` to end: its exit status, or
// -2 when it still runs (it is killed then).
int exitStatusWithin(pid_t pid, int bound_ms)
{
    const int ended = (int)syscall(SYS_pidfd_open, pid, 0);
    pollfd p = {ended, POLLIN, 0};
    const bool gone = ended >= 0 && poll(&p, 1, bound_ms) == 1;
    if (ended >= 0)
        close(ended);
    if (!gone)
        kill(pid, SIGKILL);
    const int status = exitStatus(pid);
    return gone ? status : -2;
}

// A JACK server of the test's own on the dummy backend, as scripts/test
// starts its one, under a name no other server had, of the project's kind:
// a server killed while clients were open leaves their semaphores, which a
// server of the same name and clients of the same names would take up again.
// What it says goes to `log`.
struct OwnJackServer
{
    OwnJackServer()
    {
        static int made = 0;
        name = "zeq-test-sim-room-" + std::to_string(getpid()) + "-" + std::to_string(++made);
        log = testing::TempDir() + name + ".log";
        pid = spawn("jackd", {"--no-realtime", "--sync", "-n", name, "-t", "5000", "-d", "dummy", "-r", "48000", "-p",
                              "1024", "-C", "2", "-P", "2"},
                    [this] { into(log); });
        const pid_t wait = spawn("jack_wait", {"-s", name, "-w", "-t", "10"}, [] { into("/dev/null"); });
        ready = pid > 0 && wait > 0 && exitStatus(wait) == 0;
    }
    // A synchronous server whose client ended in a cycle may no longer heed
    // TERM: it is killed then, and what it left in the JACK registry and in
    // /dev/shm removed, as the scripts remove it.
    ~OwnJackServer()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGCONT);
        kill(pid, SIGTERM);
        if (exitStatusWithin(pid, 3000) != -2)
            return;
        if (const char* source = std::getenv("ZEQ_SOURCE_DIR"))
            exitStatus(spawn((std::string(source) + "/scripts/jack-sweep").c_str(), {}, [] {}));
        unlink(log.c_str());
    }
    // What the server said, for a failure's message.
    std::string said() const
    {
        std::string text;
        if (FILE* f = std::fopen(log.c_str(), "r")) {
            char buffer[256];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
                text.append(buffer, n);
            std::fclose(f);
        }
        return text;
    }
    static void into(const std::string& path)
    {
        const int to = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(to, STDOUT_FILENO);
        dup2(to, STDERR_FILENO);
    }

    std::string name, log;
    pid_t pid = -1;
    bool ready = false;
};

// Whether the file `path` shows within `bound_ms`.
bool shows(const std::string& path, int bound_ms)
{
    for (int waited = 0;; waited += 50) {
        if (access(path.c_str(), F_OK) == 0)
            return true;
        if (waited >= bound_ms)
            return false;
        usleep(50000);
    }
}

// A JACK client of the server named `server` (jack_stall_client.py with the
// arguments `more` after its READY file), started; `pid` is -1 where it did
// not run its first cycle within 10 s. Killed as it goes.
struct StallClient
{
    StallClient(const std::string& server, const std::vector<std::string>& more)
    {
        const char* source = std::getenv("ZEQ_SOURCE_DIR");
        if (source == nullptr)
            return;
        unlink(ready.c_str());
        std::vector<std::string> args = {std::string(source) + "/tests/peers/jack_loopback/jack_stall_client.py",
                                         ready};
        args.insert(args.end(), more.begin(), more.end());
        pid = spawn("/usr/bin/python3", args, [&] { setenv("JACK_DEFAULT_SERVER", server.c_str(), 1); });
        if (!shows(ready, 10000))
            kill();
    }
    ~StallClient()
    {
        kill();
        unlink(ready.c_str());
    }
    void kill()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            exitStatus(pid);
        }
        pid = -1;
    }

    const std::string ready = testing::TempDir() + "zeq-client-" + std::to_string(getpid());
    pid_t pid = -1;
};

// The room's program, on the server; its JACK client's name.
struct Room
{
    const OwnJackServer& server;
    pid_t pid;
    std::string client;
};

// Ends the room (TERM) once the server waits for a client killed in a cycle,
// which leaves a synchronous server waiting for it for good. False where the
// client did not get there.
bool endAfterAClientKilledInACycle(const Room& room)
{
    StallClient client(room.server.name, {});
    const bool stalled = client.pid > 0;
    client.kill();
    kill(room.pid, SIGTERM);
    return stalled;
}

// Ends the room (TERM) and, as it ends, kills a client in a cycle: the
// client stops in its cycle once the room's output is disconnected from it,
// which the room's deactivation does, so the server comes to wait while the
// room stops or closes its client. False where the client did not get there.
bool endWhileAClientIsKilledInACycle(const Room& room)
{
    const std::string stalled = testing::TempDir() + "zeq-client-stalled-" + std::to_string(getpid());
    unlink(stalled.c_str());
    StallClient client(room.server.name, {"--stall-when-unplugged", room.client + ":mic_1", stalled});
    if (client.pid <= 0) {
        kill(room.pid, SIGTERM);
        return false;
    }
    kill(room.pid, SIGTERM);
    const bool inACycle = shows(stalled, 10000);
    client.kill();
    unlink(stalled.c_str());
    return inACycle;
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

// As a shell starts a program in the background, INT ignored: TERM and INT
// both end it, cleanly.
TEST(ZeqSimRoomProgram, EndsOnTermAndOnIntStartedInTheBackground)
{
    for (const int endSignal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(endSignal));
        const std::string socket = zeqtest::prepareDriverEnvironment();
        ASSERT_FALSE(socket.empty());
        std::string said;
        const pid_t pid = start({"--socket", socket}, said, [] { std::signal(SIGINT, SIG_IGN); });
        ASSERT_GT(pid, 0);
        EXPECT_FALSE(said.empty());
        kill(pid, endSignal);
        EXPECT_EQ(exitStatusWithin(pid, 10000), 0);
        zeqtest::removeSocketDirectory(socket);
    }
}

// Its JACK server no longer runs the room: the server is stopped, or, as a
// synchronous server does, it waits for a client killed in a cycle, before
// or while the room ends. The end signal ends the program at once, cleanly
// and quietly: it leaves the room's client to the server's end rather than
// wait for an answer that never comes.
TEST(ZeqSimRoomProgram, EndsWhenItsJackServerNoLongerAnswers)
{
    struct Case
    {
        const char* how;
        std::function<bool(const Room&)> stopAndEnd; // brings the server to wait, and sends TERM
    };
    const Case cases[] = {
        {"the server stopped",
         [](const Room& room) {
             const bool stopped = kill(room.server.pid, SIGSTOP) == 0;
             kill(room.pid, SIGTERM);
             return stopped;
         }},
        {"a client killed in a cycle", endAfterAClientKilledInACycle},
        // The server comes to wait while the room ends, whichever step of it.
        {"a client killed as the room ends", endWhileAClientIsKilledInACycle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        OwnJackServer server;
        ASSERT_TRUE(server.ready) << "the test's own JACK server did not start";
        const std::string socket = zeqtest::prepareDriverEnvironment();
        ASSERT_FALSE(socket.empty());
        int err[2];
        ASSERT_EQ(pipe(err), 0);
        std::string said;
        const pid_t pid = start({"--socket", socket}, said, [&] {
            setenv("JACK_DEFAULT_SERVER", server.name.c_str(), 1);
            dup2(err[1], STDERR_FILENO);
            close(err[0]);
            close(err[1]);
        });
        close(err[1]);
        ASSERT_GT(pid, 0);
        const std::string::size_type named = said.find("room on JACK client ");
        ASSERT_NE(named, std::string::npos) << said;
        const std::string::size_type from = named + std::strlen("room on JACK client ");
        const Room room {server, pid, said.substr(from, said.find(' ', from) - from)};

        const bool stopped = c.stopAndEnd(room);
        // Bounded: the 10 s a demo has to end.
        const int status = exitStatusWithin(pid, 10000);
        kill(server.pid, SIGCONT);
        std::string complaint;
        char buffer[256];
        for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;)
            complaint.append(buffer, (size_t)n);
        close(err[0]);
        zeqtest::removeSocketDirectory(socket);

        ASSERT_TRUE(stopped) << "the server could not be brought to wait; it said:\n" << server.said();
        // Status 1 and a complaint: it ended only by its own time limit.
        EXPECT_EQ(status, 0) << "-2: still running after 10 s; the server said:\n" << server.said();
        EXPECT_EQ(complaint, "");
    }
}
