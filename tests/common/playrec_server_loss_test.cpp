// The engine outlives a JACK server that stops, dies or is restarted, idle or
// under a running stream: the stream is reported lost and closes, the device lists
// read afterwards show the devices as they are now (after a restart the
// restarted server's, which then plays and records), closing the engine as
// quitting does ends normally, and no thread stays behind.
//
// The engine runs in a child process against a JACK server this test starts
// itself: an abort or a hang there is this test's failure, not the end of the
// test program.
#include <gtest/gtest.h>

#include "common/playrec.h"
#include "jack_loopback.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

extern char** environ;

namespace {

enum class Loss { Stop, Kill, Restart };

const char* lossName(Loss loss)
{
    return loss == Loss::Stop ? "stop" : loss == Loss::Kill ? "kill" : "restart";
}

constexpr int kRate = 48000;
constexpr int kRestartRate = 44100;

// ---- The server, from the test's side ----

pid_t startServer(const std::string& name, int rate)
{
    const std::string r = std::to_string(rate);
    std::vector<std::string> args = { "jackd", "--no-realtime", "--sync", "-n", name, "-t", "5000",
                                      "-d", "dummy", "-r", r, "-p", "1024", "-C", "2", "-P", "2" };
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, "jackd", &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (failed != 0)
        return -1;
    const std::string wait = "jack_wait -s '" + name + "' -w -t 10 >/dev/null 2>&1";
    if (std::system(wait.c_str()) != 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

// True when the process ended within the time.
bool reaped(pid_t pid, std::chrono::seconds within, int* status = nullptr)
{
    const auto until = std::chrono::steady_clock::now() + within;
    int s = 0;
    while (std::chrono::steady_clock::now() < until) {
        if (waitpid(pid, &s, WNOHANG) == pid) {
            if (status != nullptr)
                *status = s;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void endServer(pid_t pid, int signal)
{
    kill(pid, signal);
    if (!reaped(pid, std::chrono::seconds(10))) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// A killed server leaves its entry in the user's JACK registry.
void forgetDeadServers()
{
    const char* source = std::getenv("ZEQ_SOURCE_DIR");
    if (source != nullptr) {
        const std::string sweep = std::string("'") + source + "/scripts/jack-sweep' >/dev/null 2>&1";
        (void)std::system(sweep.c_str());
    }
}

// ---- The engine, in the child ----

[[noreturn]] void fail(Loss loss, const std::string& what)
{
    std::fprintf(stderr, "server %s: %s\n", lossName(loss), what.c_str());
    std::fflush(stderr);
    _exit(1);
}

int threadCount()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                ++n;
        closedir(d);
    }
    return n;
}

double cpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// The JACK device of the lists as Roomwright reads them (re-initialising
// PortAudio first), or -1; its rate goes to rate.
int readListsForJack(double* rate)
{
    playrec_device_list inputs {}, outputs {};
    playrec_reinit();
    playrec_list_devices(&inputs, &outputs);
    for (int i = 0; i < outputs.count; ++i) {
        const playrec_device& d = outputs.devices[i];
        if (d.host_api_type == paJACK && d.info != nullptr && d.info->maxInputChannels > 0) {
            *rate = d.info->defaultSampleRate;
            return d.index;
        }
    }
    return -1;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds within)
{
    const auto until = std::chrono::steady_clock::now() + within;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A short burst played out of the restarted server's device and recorded back
// through a loop of its ports.
void playAndRecord(Loss loss, playrec_context& c, int device)
{
    std::vector<float> burst(4096);
    unsigned s = 12345u;
    for (auto& x : burst) {
        s = s * 1103515245u + 12345u;
        x = float(s >> 9) / float(1u << 23) - 0.5f;
    }
    burst[0] = 0.5f;
    if (playrec_setup_playback_from_buffer(&c, burst.data(), int(burst.size()), 1, kRestartRate, 0.0f) != 0
        || playrec_setup_recording(&c, 3 * int(burst.size()), 1, 0, 0, kRestartRate) != 0)
        fail(loss, "the play-and-record could not be set up");
    playrec_set_devices(&c, device, device);
    zeqtest::JackLoopback bay;
    if (!bay.ok())
        fail(loss, "no loop client on the restarted server: " + bay.error());
    if (playrec_start(&c, 0, kRestartRate) != 0)
        fail(loss, "the play-and-record did not start on the restarted server");
    if (!bay.disconnectFromSystem(zeqtest::kPortAudioClient) || bay.loopClient(zeqtest::kPortAudioClient) < 1)
        fail(loss, "the engine's ports could not be looped");
    const bool done = waitUntil([&c] { return playrec_wait(&c, 0) != 0; }, std::chrono::seconds(20));
    if (playrec_stop(&c) != 0 || !done)
        fail(loss, "the play-and-record on the restarted server did not complete");
    long at = -1;
    for (long i = 0; i < long(c.record_frames) && at < 0; ++i)
        if (c.record_buffer[i] != 0.0f)
            at = i;
    if (at < 0 || at + long(burst.size()) > long(c.record_frames))
        fail(loss, "the burst was not recorded whole");
    for (size_t i = 0; i < burst.size(); ++i)
        if (c.record_buffer[size_t(at) + i] != burst[i])
            fail(loss, "the recording differs from the burst at frame " + std::to_string(i));
}

// Everything between the server's start and its loss, then after it (go).
[[noreturn]] void engineSide(Loss loss, bool streaming, int ready, int go)
{
    const int threadsBefore = threadCount();
    playrec_context c {};
    if (playrec_init(&c) != 0)
        fail(loss, "PortAudio did not start");
    double rate = 0.0;
    const int device = readListsForJack(&rate);
    if (device < 0 || rate != kRate)
        fail(loss, "the server's device is not listed at its rate");
    // The stream, when it runs as the server goes: silence, longer than the test.
    std::vector<float> silence(size_t(kRate) * 60, 0.0f);
    playrec_setup_playback_from_buffer(&c, silence.data(), int(silence.size()), 1, kRate, 0.0f);
    playrec_setup_recording(&c, -1, 1, 0, 0, kRate);
    playrec_set_devices(&c, device, device);
    if (streaming && playrec_start(&c, 0, 0) != 0)
        fail(loss, "the stream did not start");
    char byte = 1;
    if (write(ready, &byte, 1) != 1 || read(go, &byte, 1) != 1)
        fail(loss, "the test went away");

    if (streaming && !waitUntil([&c] { return playrec_lost(&c) != 0; }, std::chrono::seconds(10)))
        fail(loss, "the running stream was not reported lost");
    if (streaming && playrec_stop(&c) != PLAYREC_ERR_LOST)
        fail(loss, "closing the lost stream did not report it lost");
    const double cpu = cpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (cpuSeconds() - cpu > 0.5)
        fail(loss, "a thread spins after the server went");

    for (int reading = 1; reading <= 2; ++reading) {
        const int now = readListsForJack(&rate);
        if (loss == Loss::Restart && (now < 0 || rate != kRestartRate))
            fail(loss, "reading " + std::to_string(reading) + " does not list the restarted server at its rate");
        if (loss != Loss::Restart && now >= 0)
            fail(loss, "reading " + std::to_string(reading) + " still lists a server that went");
    }
    if (loss == Loss::Restart)
        playAndRecord(loss, c, readListsForJack(&rate));

    playrec_close(&c);
    if (!waitUntil([threadsBefore] { return threadCount() <= threadsBefore; }, std::chrono::seconds(10)))
        fail(loss, std::to_string(threadCount() - threadsBefore) + " threads stayed behind the closed engine");
    _exit(0);
}

// The server's loss, and whether a stream runs then.
class ServerLoss : public ::testing::TestWithParam<std::tuple<Loss, bool>>
{
};

TEST_P(ServerLoss, TheEngineLivesOnAndListsTheDevicesAsTheyAreNow)
{
    const Loss loss = std::get<0>(GetParam());
    const bool streaming = std::get<1>(GetParam());
    const std::string name = "zeq-test-loss-" + std::to_string(getpid()) + "-" + lossName(loss)
                             + (streaming ? "-streaming" : "-idle");
    setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    pid_t server = startServer(name, kRate);
    ASSERT_GT(server, 0) << "the test's own JACK server did not start";

    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        close(go[1]);
        engineSide(loss, streaming, ready[1], go[0]);
    }
    close(ready[1]);
    close(go[0]);
    char byte = 0;
    const bool started = read(ready[0], &byte, 1) == 1;

    if (started) {
        endServer(server, loss == Loss::Kill ? SIGKILL : SIGTERM);
        server = -1;
        if (loss == Loss::Kill)
            forgetDeadServers();
        if (loss == Loss::Restart)
            server = startServer(name, kRestartRate);
    }
    const bool restarted = loss != Loss::Restart || server > 0;
    (void)!write(go[1], &byte, 1);
    close(go[1]);
    close(ready[0]);

    int status = 0;
    const bool ended = reaped(child, std::chrono::seconds(120), &status);
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    if (server > 0)
        endServer(server, SIGTERM);
    unsetenv("JACK_DEFAULT_SERVER");

    ASSERT_TRUE(restarted) << "the test's JACK server did not start again";
    ASSERT_TRUE(started) << "the engine did not start on the test's server";
    ASSERT_TRUE(ended) << "the engine hung after the server went";
    ASSERT_FALSE(WIFSIGNALED(status)) << "the engine ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "see the engine's message above";
}

INSTANTIATE_TEST_SUITE_P(StopKillRestart, ServerLoss,
                         ::testing::Combine(::testing::Values(Loss::Stop, Loss::Kill, Loss::Restart),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Loss, bool>>& info) {
                             return std::string(lossName(std::get<0>(info.param)))
                                    + (std::get<1>(info.param) ? "_streaming" : "_idle");
                         });

} // namespace
