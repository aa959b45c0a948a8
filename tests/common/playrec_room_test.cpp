// The engine measuring the simulated room: what it records through the room
// matches numpy's computation of the same room (sim_room_model.py) from what
// it played, shifted by the loop's latency, to within the room's noise.
#include <gtest/gtest.h>

#include <cmath>

#include "oracle_files.h"
#include "playrec_audio_support.h"
#include "sim_room.h"

using namespace zeqtest;

namespace {

// Plays noise bursts through a simulated room and checks each microphone frame by frame against a
// separate computation. A test furnishes and starts the room, sets up a context, then
// measureAndCompare starts the stream, patches its ports to the room during the preroll and waits
// for the end. Only then does model hand the room's description and the played samples to the
// Python script through files in the oracle directory. One latency, found on microphone 0, aligns
// all the microphones.
constexpr int kRoomFrames = 24000;
// The 6000 frames beyond the burst take in the loop's latency and the room's tail; the longest
// path delay is 300 frames.
constexpr int kRecordFrames = 30000;
constexpr int kRoomPreroll = 48000;  // time to patch the new ports, with room for a slowed build
constexpr double kNoise = 1e-4;

RoomPath path(int delay, double gain, std::initializer_list<double> b, std::initializer_list<double> a)
{
    RoomPath p;
    p.delayFrames = delay;
    p.gain = gain;
    // The lists are copied whole, so they must fit p.b and p.a; the calls here give three and two
    // values.
    std::copy(b.begin(), b.end(), p.b);
    std::copy(a.begin(), a.end(), p.a);
    return p;
}

// Two loudspeakers, two microphones, one path of each kind.
void furnish(SimRoom& room)
{
    ASSERT_TRUE(room.setPath(0, 0, path(37, 0.8, {0.2, 0.4, 0.2}, {-0.4, 0.2})));     // low-pass
    ASSERT_TRUE(room.setPath(0, 1, path(120, 0.5, {1, 0, 0}, {0, 0})));              // plain
    ASSERT_TRUE(room.setPath(1, 0, path(300, -0.3, {1, -1, 0}, {-0.9, 0})));         // high-pass
    ASSERT_TRUE(room.setPath(1, 1, path(5, 0.9, {0.1, 0, -0.1}, {-1.6, 0.81})));     // resonance
    room.setNoise(kNoise, 7);
}

// Numpy's microphones for what the context played (its play buffer, then silence).
std::vector<float> model(const SimRoom& room, const playrec_context& c)
{
    const std::string dir = oracleDir();
    EXPECT_FALSE(dir.empty());
    std::vector<float> feeds(size_t(kRecordFrames) * size_t(c.output_channels), 0.0f);
    // Read from the context's buffer, not the test's array, so that whatever the setup did to the
    // samples reaches the model too. It needs play_frames to be at most kRecordFrames; the rest of
    // feeds stays zero.
    std::copy(c.play_buffer, c.play_buffer + size_t(c.play_frames) * size_t(c.output_channels), feeds.begin());
    EXPECT_TRUE(writeText(dir + "/room.txt", room.describe()));
    EXPECT_TRUE(writeFloats(dir + "/feeds.f32", feeds.data(), feeds.size()));
    const bool ran = runPython(sourcePath("tests/peers/sim_room/sim_room_model.py"),
                               dir + "/room.txt " + dir + "/feeds.f32 " + std::to_string(c.output_channels) +
                               " " + dir + "/mics.f32");
    EXPECT_TRUE(ran) << "the room model failed";
    return readFloats(dir + "/mics.f32");
}

// Runs the context through the room, then compares every microphone with the model.
void measureAndCompare(JackLoopback& bay, SimRoom& room, playrec_context& c, int mics)
{
    StreamPorts ports;
    startContext(bay, c, kRoomPreroll, ports);
    ASSERT_TRUE(room.patch(bay, ports.out, ports.in));
    expectStillInPreroll(c);
    finish(c);

    const auto want = model(room, c);
    ASSERT_EQ(want.size(), size_t(kRecordFrames) * size_t(mics));
    const auto want0 = channel(want.data(), kRecordFrames, mics, 0);
    const auto got0 = channel(c.record_buffer, kRecordFrames, mics, 0);
    // The model already contains the path delays, so the lag is the loop's latency alone. It is
    // not searched again for the other microphones: one that came through at another latency would
    // fail below.
    const long lag = findLag(want0.data(), kRecordFrames, got0.data(), kRecordFrames, 4 * 1024);
    ASSERT_GE(lag, 0);
    for (int m = 0; m < mics; ++m) {
        const auto w = channel(want.data(), kRecordFrames, mics, m);
        const auto g = channel(c.record_buffer, kRecordFrames, mics, m);
        double sq = 0.0, signal = 0.0;
        // Stops where the shifted recording ends: a lag of 2000 would leave 28000 frames to
        // compare.
        for (long i = 0; i + lag < kRecordFrames; ++i) {
            const double d = double(g[size_t(i + lag)]) - double(w[size_t(i)]);
            ASSERT_LE(std::fabs(d), kNoise + 1e-6) << "microphone " << m << ", frame " << i;
            sq += d * d;
            signal += double(w[size_t(i)]) * double(w[size_t(i)]);
        }
        // Noise spread evenly over +-kNoise has an rms of kNoise / sqrt(3), about 5.8e-5. The
        // bounds of 3.8e-5 and 7.8e-5 also catch a room that adds no noise at all.
        const double rms = std::sqrt(sq / double(kRecordFrames - lag));
        EXPECT_NEAR(rms, kNoise / std::sqrt(3.0), 0.2 * kNoise) << "microphone " << m << ": the noise";
        // Without this, a path silent in both the model and the recording would pass as a match.
        EXPECT_GT(signal, 1.0) << "microphone " << m << " heard nothing";
        for (long i = 0; i < lag; ++i)
            ASSERT_LE(std::fabs(g[size_t(i)]), kNoise + 1e-6) << "microphone " << m << " before the latency";
    }
}

} // namespace

TEST(PlayrecRoom, EveryPathMatchesTheModel)
{
    JackLoopback bay;
    ASSERT_TRUE(bay.ok()) << bay.error();
    SimRoom room(2, 2);
    ASSERT_TRUE(room.ok()) << room.error();
    furnish(room);
    ASSERT_TRUE(room.start());

    // Declared last and so destroyed first, while the room and the loopback still exist.
    Engine e;
    ASSERT_EQ(e.status, 0);
    // Two different bursts, so that swapped loudspeaker channels cannot match the model.
    const auto a = burst(kRoomFrames, 11), b = burst(kRoomFrames, 12);
    std::vector<float> play(2 * kRoomFrames);
    for (int f = 0; f < kRoomFrames; ++f) {
        play[size_t(2 * f)] = a[size_t(f)];
        play[size_t(2 * f + 1)] = b[size_t(f)];
    }
    ASSERT_EQ(playrec_setup_playback_from_buffer(&e.c, play.data(), kRoomFrames, 2, 48000.0f, -6.0f), 0);
    ASSERT_EQ(playrec_setup_recording(&e.c, kRecordFrames, 2, 0, 0, 48000.0f), 0);
    measureAndCompare(bay, room, e.c, 2);
}

TEST(PlayrecRoom, SwitchSelectsTheLiveLoudspeaker)
{
    // One measurement output routed to one loudspeaker at a time.
    JackLoopback bay;
    ASSERT_TRUE(bay.ok()) << bay.error();
    SimRoom room(2, 2);
    ASSERT_TRUE(room.ok()) << room.error();
    furnish(room);
    room.setMonoFeed(true);
    ASSERT_TRUE(room.start());

    Engine e;
    ASSERT_EQ(e.status, 0);
    const auto a = burst(kRoomFrames, 13);
    ASSERT_EQ(playrec_setup_playback_from_buffer(&e.c, a.data(), kRoomFrames, 1, 48000.0f, 0.0f), 0);
    ASSERT_EQ(playrec_setup_recording(&e.c, kRecordFrames, 2, 0, 0, 48000.0f), 0);
    // The same context is started twice. Microphone 0 hears the burst after 300 frames from
    // loudspeaker 1 and after 37 from loudspeaker 0, through different filters, so a switch that
    // had no effect would fail one of the runs.
    for (const int live : {1, 0}) {
        room.setLive(live);
        SCOPED_TRACE("live loudspeaker " + std::to_string(live));
        // A fatal assertion only leaves the helper; this wrapper ends the test as well, before the
        // next loudspeaker is tried.
        ASSERT_NO_FATAL_FAILURE(measureAndCompare(bay, room, e.c, 2));
    }
}
