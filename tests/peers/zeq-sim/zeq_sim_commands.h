// Command sets of the simulated device and helpers for writing handlers.
// Each set registers its handlers with ZeqSim::onApplication / onLoader and
// is added in ZeqSim's constructor.
#pragma once

#include <cstdint>
#include <vector>

#include "zeq_sim.h"

namespace zeqtest {

// Connection commands: version record (0.6), reset (0.5), measurement
// routing (0.4), store settings (0.18), power state (1.0); in the loader,
// the loader information (00 02).
void zeqSimAddConnectionCommands(ZeqSim &sim);

// The first `count` bytes of the request, as a reply begins.
std::vector<uint8_t> zeqSimEcho(const std::vector<uint8_t> &request, size_t count);

// The device's refusal: the request header with bit 7 of byte 0 set.
std::vector<uint8_t> zeqSimRefusal(const std::vector<uint8_t> &request);

// Whether a request writes (bit 6 of byte 0).
inline bool zeqSimIsWrite(const std::vector<uint8_t> &request)
{
    return !request.empty() && (request[0] & 0x40);
}

} // namespace zeqtest
