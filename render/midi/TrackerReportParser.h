// Turns the head tracker's SysEx reports into listener calls. A report body
// (the SysEx without F0 and F7) starts with the tracker's maker bytes 00 21 42;
// byte 3 is 0x40 for orientation (byte 4: 0 angles, 1 quaternion, 2 matrix,
// values as 14-bit pairs hi, lo, signed, 2^-11 per step) or 0x42 for state
// pairs (type, value) from byte 4 on. Anything else, any other length, or a
// byte beyond seven bits, is ignored. The flags and states are the tracker's;
// they are kept and passed on.
#pragma once

#include "render/midi/TrackerListener.h"

#include <atomic>
#include <cstdint>

namespace Tracker
{

class TrackerReportParser
{
public:
    explicit TrackerReportParser (Listener* listener = nullptr) : listener (listener) {}

    // True when body (length bytes) was a report this parser knows.
    bool parseSysex (const uint8_t* body, int length);
    // One state pair of a 0x42 report.
    void applyStateValue (int type, int value);

    // 14-bit value hi × 128 + lo, signed (8192 and above wrap negative), × 2^-11.
    static float decodeValue (uint8_t hi, uint8_t lo);

    std::atomic<bool> flag_a { false }, flag_b { false }, flag_c { false }, flag_d { false }, flag_e { false };
    std::atomic<int> level { 0 };  // 0, 1 or 2
    std::atomic<int> state { 0 };  // the tracker's state number
    Listener* listener;            // not owned; may be null
};

} // namespace Tracker
