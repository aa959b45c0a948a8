// The engine outlives a JACK server that stops, dies or is restarted, idle or
// under running streams of every shape (one duplex stream, separate input and
// output streams, the streams of two contexts, a file playback): the streams
// are reported lost and close, the device lists read afterwards show the
// devices as they are now (after a restart the restarted server's, which then
// plays and records), closing the engine as quitting does ends normally, and
// no thread stays behind. The server may also die while a close waits for it.
//
// The engine runs in a child process against a JACK server this test starts
// itself: an abort or a hang there is this test's failure, not the end of the
// test program. The test runs with freed memory filled (see playrec.cmake), so
// that anything that reads a stream PortAudio has freed ends by a signal.
#include <gtest/gtest.h>

#include "common/playrec.h"
#include "jack_loopback.h"
#include "support/OwnJackServer.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// How the server goes: it stops (TERM), dies (KILL), is restarted, is
// frozen and then dies while the engine's close waits for its next cycle, or
// dies during a cycle whose callback is still running when the close comes.
enum class Loss { Stop, Kill, Restart, KillWhileClosing, KillDuringACycle };

const char* lossName(Loss loss)
{
    switch (loss) {
    case Loss::Stop: return "stop";
    case Loss::Kill: return "kill";
    case Loss::Restart: return "restart";
    case Loss::KillWhileClosing: return "kill_while_closing";
    case Loss::KillDuringACycle: return "kill_during_a_cycle";
    }
    return "";
}

// What runs as the server goes.
enum class Shape {
    Idle,        // no stream
    Duplex,      // one duplex stream (a measurement on one sound card, a test signal)
    Separate,    // separate input and output streams (a measurement on two sound cards)
    TwoContexts, // a duplex stream and a file playback, each of its own context
    Playback     // a file playback alone, still open when the program quits
};

const char* shapeName(Shape shape)
{
    switch (shape) {
    case Shape::Idle: return "idle";
    case Shape::Duplex: return "duplex";
    case Shape::Separate: return "separate";
    case Shape::TwoContexts: return "two_contexts";
    case Shape::Playback: return "playback";
    }
    return "";
}

void PrintTo(Loss loss, std::ostream* os)
{
    *os << lossName(loss);
}

void PrintTo(Shape shape, std::ostream* os)
{
    *os << shapeName(shape);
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

// A cycle the file playback's callback is asked to hold (1), and holds (2):
// it returns a second later, long after the server died and the engine
// closed the stream, unless the close waits for it.
std::atomic<int> holdACycle { 0 };

// A file playback's callback: silence on every output channel.
int playbackSilence(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                    PaStreamCallbackFlags, void* user)
{
    int asked = 1;
    if (holdACycle.compare_exchange_strong(asked, 2))
        std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto* ctx = static_cast<const playrec_context*>(user);
    std::fill_n(static_cast<float*>(output), frames * unsigned(ctx->output_channels), 0.0f);
    return paContinue;
}

// The run's contexts: the measurement's (initialised as the program's is)
// and the file playback's (zero-filled, as the program keeps it).
struct Engine
{
    playrec_context measurement {};
    playrec_context playback {};
    std::vector<float> silence = std::vector<float>(size_t(kRate) * 60, 0.0f);
};

// Starts the shape's streams on the device: the measurement plays silence
// longer than the test, the file playback two channels in 2048-frame blocks.
void startShape(Loss loss, Shape shape, Engine& e, int device)
{
    playrec_context& m = e.measurement;
    const int flags = shape == Shape::Separate ? PLAYREC_SEPARATE_STREAMS | PLAYREC_REPEAT_PLAYBACK : 0;
    playrec_setup_playback_from_buffer(&m, e.silence.data(), int(e.silence.size()), 1, kRate, 0.0f);
    playrec_setup_recording(&m, -1, 1, 0, flags, kRate);
    playrec_set_devices(&m, device, device);
    if (shape == Shape::Duplex || shape == Shape::Separate || shape == Shape::TwoContexts) {
        if (playrec_start(&m, 0, 0) != 0)
            fail(loss, "the measurement's stream did not start");
    }
    if (shape == Shape::TwoContexts || shape == Shape::Playback) {
        playrec_context& p = e.playback;
        if (playrec_setup_playback_from_buffer(&p, nullptr, 1, 2, kRate, 0.0f) != 0
            || playrec_setup_recording(&p, 0, 2, 0, 0, kRate) != 0)
            fail(loss, "the file playback could not be set up");
        playrec_set_callback(&p, playbackSilence);
        playrec_set_devices(&p, device, device);
        if (playrec_start(&p, 2048, 0) != 0)
            fail(loss, "the file playback did not start");
    }
}

// The contexts whose streams run.
std::vector<playrec_context*> running(Shape shape, Engine& e)
{
    switch (shape) {
    case Shape::Idle: return {};
    case Shape::Duplex:
    case Shape::Separate: return { &e.measurement };
    case Shape::TwoContexts: return { &e.measurement, &e.playback };
    case Shape::Playback: return { &e.playback };
    }
    return {};
}

// Stops the streams as the program does once they are lost: each context's
// own stop, or, for the file playback alone, the quit, which closes the
// measurement's context while the playback's stream is still open. Each
// stop reports its streams lost, unless the server died during it.
void stopShape(Loss loss, Shape shape, Engine& e)
{
    if (shape == Shape::Playback) {
        playrec_close(&e.measurement);
        playrec_close(&e.playback);
        if (e.playback.stream != nullptr)
            fail(loss, "the quit left the file playback's stream open");
        return;
    }
    for (playrec_context* ctx : running(shape, e)) {
        const int stopped = playrec_stop(ctx);
        if (loss != Loss::KillWhileClosing && stopped != PLAYREC_ERR_LOST)
            fail(loss, "closing a lost stream did not report it lost");
    }
}

// Everything between the server's start and its loss, then after it (go).
[[noreturn]] void engineSide(Loss loss, Shape shape, int ready, int go)
{
    const int threadsBefore = threadCount();
    Engine e;
    if (playrec_init(&e.measurement) != 0)
        fail(loss, "PortAudio did not start");
    double rate = 0.0;
    const int device = readListsForJack(&rate);
    if (device < 0 || rate != kRate)
        fail(loss, "the server's device is not listed at its rate");
    startShape(loss, shape, e, device);
    if (loss == Loss::KillDuringACycle) {
        holdACycle.store(1);
        if (!waitUntil([] { return holdACycle.load() == 2; }, std::chrono::seconds(10)))
            fail(loss, "the file playback's callback was not called");
    }
    char byte = 1;
    if (write(ready, &byte, 1) != 1 || read(go, &byte, 1) != 1)
        fail(loss, "the test went away");

    if (loss == Loss::KillWhileClosing) {
        // The server is frozen: the first close waits for it until it dies.
        if (write(ready, &byte, 1) != 1)
            fail(loss, "the test went away");
    } else {
        for (playrec_context* ctx : running(shape, e))
            if (!waitUntil([ctx] { return playrec_lost(ctx) != 0; }, std::chrono::seconds(10)))
                fail(loss, "a running stream was not reported lost");
    }
    stopShape(loss, shape, e);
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
        playAndRecord(loss, e.measurement, readListsForJack(&rate));

    playrec_close(&e.measurement);
    playrec_close(&e.playback);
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

// The server's loss, and what runs then.
class ServerLoss : public ::testing::TestWithParam<std::tuple<Loss, Shape>>
{
};

TEST_P(ServerLoss, TheEngineLivesOnAndListsTheDevicesAsTheyAreNow)
{
    const Loss loss = std::get<0>(GetParam());
    const Shape shape = std::get<1>(GetParam());
    zeqtest::OwnJackServer server("zeq-test-loss-" + std::to_string(getpid()) + "-" + lossName(loss) + "-"
                                  + shapeName(shape));
    ASSERT_TRUE(server.start(kRate)) << "the test's own JACK server did not start";

    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        close(go[1]);
        engineSide(loss, shape, ready[1], go[0]);
    }
    close(ready[1]);
    close(go[0]);
    char byte = 0;
    const bool started = read(ready[0], &byte, 1) == 1;
    bool restarted = true;
    bool closing = true;
    if (started && loss == Loss::KillWhileClosing) {
        server.freeze();
        (void)!write(go[1], &byte, 1);
        closing = read(ready[0], &byte, 1) == 1;
        // Time enough for the close to wait for the frozen server; it holds
        // either way.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        server.end(SIGKILL);
    } else if (started) {
        server.end(loss == Loss::Kill || loss == Loss::KillDuringACycle ? SIGKILL : SIGTERM);
        if (loss == Loss::Restart)
            restarted = server.start(kRestartRate);
        (void)!write(go[1], &byte, 1);
    }
    close(go[1]);
    close(ready[0]);

    // Every close returns at once after a loss: a close that waits for the
    // server to come back waits ten minutes.
    int status = 0;
    const bool ended = zeqtest::reaped(child, std::chrono::seconds(60), &status);
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }

    ASSERT_TRUE(restarted) << "the test's JACK server did not start again";
    ASSERT_TRUE(started) << "the engine did not start on the test's server";
    ASSERT_TRUE(closing) << "the engine ended before it closed its streams";
    ASSERT_TRUE(ended) << "the engine hung after the server went";
    ASSERT_FALSE(WIFSIGNALED(status)) << "the engine ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "see the engine's message above";
}

std::string rowName(const ::testing::TestParamInfo<std::tuple<Loss, Shape>>& info)
{
    return std::string(lossName(std::get<0>(info.param))) + "_" + shapeName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(StopKillRestart, ServerLoss,
                         ::testing::Combine(::testing::Values(Loss::Stop, Loss::Kill, Loss::Restart),
                                            ::testing::Values(Shape::Idle, Shape::Duplex, Shape::Separate,
                                                              Shape::TwoContexts, Shape::Playback)),
                         rowName);

// The server dies while the first of several closes waits for it.
INSTANTIATE_TEST_SUITE_P(DeathDuringAClose, ServerLoss,
                         ::testing::Combine(::testing::Values(Loss::KillWhileClosing),
                                            ::testing::Values(Shape::Separate, Shape::TwoContexts)),
                         rowName);

// The server dies while a cycle is inside the file playback's callback, and
// the streams close before that cycle ends; the measurement's callback comes
// after it in the same cycle.
INSTANTIATE_TEST_SUITE_P(DeathDuringACycle, ServerLoss,
                         ::testing::Combine(::testing::Values(Loss::KillDuringACycle),
                                            ::testing::Values(Shape::TwoContexts)),
                         rowName);

} // namespace
