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
#include "support/OwnJackServer.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

enum class Loss { Stop, Kill, Restart };

const char* lossName(Loss loss)
{
    return loss == Loss::Stop ? "stop" : loss == Loss::Kill ? "kill" : "restart";
}

constexpr int kRate = 48000;
constexpr int kRestartRate = 44100;

// ---- The engine, in the child ----

[[noreturn]] void fail(Loss loss, const std::string& what)
{
    std::fprintf(stderr, "server %s: %s\n", lossName(loss), what.c_str());
    std::fflush(stderr);
    _exit(1);
}

// The kernel's count of the process's threads.
int threadCount()
{
    int n = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f) != nullptr)
            if (std::sscanf(line, "Threads: %d", &n) == 1)
                break;
        std::fclose(f);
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
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer keeps threads of its own in a forked child: the
    // count says nothing there (the other builds check it).
    (void)threadsBefore;
#else
    if (!waitUntil([threadsBefore] { return threadCount() <= threadsBefore; }, std::chrono::seconds(10)))
        fail(loss, std::to_string(threadCount() - threadsBefore) + " threads stayed behind the closed engine");
#endif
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
    zeqtest::OwnJackServer server("zeq-test-loss-" + std::to_string(getpid()) + "-" + lossName(loss)
                                  + (streaming ? "-streaming" : "-idle"));
    ASSERT_TRUE(server.start(kRate)) << "the test's own JACK server did not start";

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
    bool restarted = true;
    if (started) {
        server.end(loss == Loss::Kill ? SIGKILL : SIGTERM);
        if (loss == Loss::Restart)
            restarted = server.start(kRestartRate);
    }
    (void)!write(go[1], &byte, 1);
    close(go[1]);
    close(ready[0]);

    int status = 0;
    const bool ended = zeqtest::reaped(child, std::chrono::seconds(120), &status);
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }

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
