#include "sim_room_bridge.h"

namespace zeqtest {

namespace {
constexpr int kGroupSystem = 0;
constexpr int kIdMeasurementMode = 4;
constexpr int kFirstRoutedMode = 2;
} // namespace

void followMeasurementMode(ZeqSim& sim, SimRoom& room)
{
    room.setMonoFeed(true);
    room.setLive(-1);
    sim.setWriteObserver([&room](const ZeqSimDevice& device, const std::vector<uint8_t>& request) {
        if (request.size() < 2 || (request[0] & 0x3F) != kGroupSystem || request[1] != kIdMeasurementMode)
            return;
        const int mode = device.measurement_mode;
        room.setLive(mode >= kFirstRoutedMode ? mode - kFirstRoutedMode : -1);
    });
}

} // namespace zeqtest
