// Running the engine on the test harness's JACK server: start a context,
// find the PortAudio ports its streams registered, patch them, wait, stop.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "common/playrec.h"
#include "jack_loopback.h"

namespace zeqtest {

// A PortAudio session of the module for one context.
struct Engine
{
    playrec_context c{};
    int status = playrec_init(&c);
    ~Engine() { playrec_close(&c); }
    Engine() = default;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
};

struct StreamPorts
{
    std::vector<std::string> in, out;  // in registration order: in_0, in_1, ...
};

inline StreamPorts portAudioPorts(JackLoopback& bay)
{
    return {bay.ports("^" + kPortAudioClient + ":", false), bay.ports("^" + kPortAudioClient + ":", true)};
}

inline std::vector<std::string> without(const std::vector<std::string>& all, const std::vector<std::string>& old)
{
    std::vector<std::string> out;
    for (const auto& p : all)
        if (std::find(old.begin(), old.end(), p) == old.end())
            out.push_back(p);
    return out;
}

// Starts the context; ports receives the ports its streams added, already
// cut from the system ports that PortAudio connects them to.
inline void startContext(JackLoopback& bay, playrec_context& c, int preroll, StreamPorts& ports)
{
    const StreamPorts before = portAudioPorts(bay);
    ASSERT_EQ(playrec_start(&c, 0, preroll), 0);
    const StreamPorts after = portAudioPorts(bay);
    ports = {without(after.in, before.in), without(after.out, before.out)};
    ASSERT_TRUE(bay.disconnectFromSystem(kPortAudioClient));
}

// After patching: the patch must be in place before the pre-roll ends.
inline void expectStillInPreroll(const playrec_context& c)
{
    // The stream thread advances the count while this reads it.
    const uint32_t count = __atomic_load_n(&c.preroll_count, __ATOMIC_ACQUIRE);
    ASSERT_LT(count, c.preroll_frames) << "the pre-roll ended before the patch was made";
}

// Waits until done (10 s at most), then stops.
inline void finish(playrec_context& c)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!playrec_wait(&c, 10) && std::chrono::steady_clock::now() < deadline) {
    }
    const int done = playrec_wait(&c, 0);
    ASSERT_EQ(playrec_stop(&c), 0);
    ASSERT_EQ(done, 1) << "the run did not complete";
    EXPECT_EQ(c.stream, nullptr);
    EXPECT_EQ(c.input_stream, nullptr);
    EXPECT_EQ(c.output_stream, nullptr);
}

// One channel of an interleaved buffer.
inline std::vector<float> channel(const float* buf, int frames, int channels, int ch)
{
    std::vector<float> v(static_cast<size_t>(frames));
    for (int f = 0; f < frames; ++f)
        v[size_t(f)] = buf[size_t(f) * size_t(channels) + size_t(ch)];
    return v;
}

// Noise in -0.5 .. 0.5 whose first sample is 0.5, so its arrival is the first non-zero sample.
inline std::vector<float> burst(int frames, unsigned seed)
{
    std::vector<float> v(static_cast<size_t>(frames));
    unsigned s = seed * 2654435761u + 1u;
    for (auto& x : v) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        x = float(s >> 8) / float(1u << 24) - 0.5f;
    }
    if (!v.empty())
        v[0] = 0.5f;
    return v;
}

inline long firstNonZero(const std::vector<float>& v)
{
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.0f)
            return long(i);
    return -1;
}

// recorded holds exactly `played` from frame `at` on (as far as it reaches),
// preceded by silence.
inline void expectCopyAt(const std::vector<float>& played, const std::vector<float>& recorded, long at,
                         const std::string& what)
{
    ASSERT_GE(at, 0) << what << ": nothing arrived";
    for (long i = 0; i < at; ++i)
        ASSERT_EQ(recorded[size_t(i)], 0.0f) << what << ": before the signal, at " << i;
    for (long i = 0; i < long(played.size()) && at + i < long(recorded.size()); ++i)
        ASSERT_EQ(recorded[size_t(at + i)], played[size_t(i)]) << what << ": at played frame " << i;
}

} // namespace zeqtest
