// zeq-sim-room: the simulated device on a Unix-domain socket and a simulated
// room on the JACK server, in one process, until interrupted. The device's
// measurement routing decides which loudspeaker of the room sounds; the
// room's JACK client is the sound card (its one measurement output feeds the
// device's input). The device starts with a setup that uses all 16
// loudspeakers of the room. Takes zeq-sim's flags; --speakers sets another.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include <unistd.h>

#include "sim_room.h"
#include "sim_room_bridge.h"
#include "zeq_sim.h"
#include "zeq_sim_program.h"

namespace {

constexpr int kOutputs = 16;
constexpr int kMics = 4;
constexpr double kFs = 48000.0;
constexpr double kNoise = 1e-5;
const char *const kClientName = "zeq-sim-room";
// "9 + 6H" with a subwoofer: outputs 0..15, one loudspeaker of the room each.
constexpr int kRoomFormat = 83;
constexpr int kWithSubwoofer = 1;
// A server that runs no cycle of the room for this long no longer runs it
// (the room's period is about 21 ms); one that takes longer to close the
// stopped room's client no longer answers.
constexpr int kStalledMs = 500;
constexpr int kCloseMs = 1000;

// Every loudspeaker at its own distance and level from each microphone, with
// one resonance or dip per path.
bool furnish(zeqtest::SimRoom &room)
{
    for (int o = 0; o < kOutputs; ++o)
        for (int m = 0; m < kMics; ++m) {
            const int delay = 120 + 89 * o + 47 * m;
            const double gain = 0.25 * std::pow(0.92, o) * (1.0 - 0.15 * m);
            const double f = 200.0 * std::pow(1.25, o) * (1.0 + 0.3 * m);
            const double dB = (o + m) % 2 == 0 ? 5.0 : -5.0;
            if (!room.setPath(o, m, zeqtest::bellPath(delay, gain, f, dB, 1.5, kFs)))
                return false;
        }
    room.setNoise(kNoise);
    return true;
}

// Stops the room and closes its client, in a thread of its own, watched. A
// synchronous server that waits for a client killed in a cycle, before or
// while the room ends, runs no more cycles and never answers: the program
// then ends at once, without the answer. The server's own end, which
// follows, takes the client away (one that is stopped may go unclosed).
void endRoom(zeqtest::SimRoom &room)
{
    enum { kStopping, kClosing, kClosed };
    std::atomic<int> phase{kStopping};
    std::thread ender([&room, &phase] {
        room.stop();
        phase = kClosing;
        room.close();
        phase = kClosed;
    });
    // Stopping: as long as the room's cycles run.
    auto now = std::chrono::steady_clock::now;
    unsigned long seen = room.cycles();
    auto end = now() + std::chrono::milliseconds(kStalledMs);
    while (phase == kStopping) {
        if (room.cycles() != seen) {
            seen = room.cycles();
            end = now() + std::chrono::milliseconds(kStalledMs);
        } else if (now() >= end) {
            _exit(0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Closing the stopped room: for a while.
    end = now() + std::chrono::milliseconds(kCloseMs);
    while (phase != kClosed) {
        if (now() >= end)
            _exit(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ender.join();
}

} // namespace

int main(int argc, char **argv)
{
    zeqtest::ZeqSimOptions options;
    // Unless told otherwise the device uses every loudspeaker of the room.
    options.config.speaker_fmt = kRoomFormat;
    options.config.speaker_flags = kWithSubwoofer;
    if (!zeqtest::zeqSimParseOptions(argc, argv, "zeq-sim-room", options))
        return 2;

    zeqtest::zeqSimBlockEndSignals();
    zeqtest::SimRoom room(kOutputs, kMics, kClientName);
    if (!room.ok() || !furnish(room)) {
        std::fprintf(stderr, "zeq-sim-room: %s\n", room.ok() ? "cannot furnish the room" : room.error().c_str());
        return 1;
    }
    zeqtest::ZeqSim sim(options.config);
    zeqtest::followMeasurementMode(sim, room);
    if (!room.start()) {
        std::fprintf(stderr, "zeq-sim-room: %s\n", room.error().c_str());
        return 1;
    }
    if (!sim.start(options.socket_path)) {
        std::fprintf(stderr, "zeq-sim-room: %s\n", sim.error().c_str());
        return 1;
    }
    std::printf("zeq-sim-room: firmware %d.%02d on %s, room on JACK client %s (%d outputs, %d microphones)\n",
                options.config.fw_major, options.config.fw_minor, options.socket_path.c_str(),
                room.clientName().c_str(), kOutputs, kMics);
    std::fflush(stdout);
    zeqtest::zeqSimWaitForEndSignal("zeq-sim-room");
    sim.stop();
    sim.setWriteObserver({});
    endRoom(room);
    return 0;
}
