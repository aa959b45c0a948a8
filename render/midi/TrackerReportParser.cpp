/*
 * Checks a SysEx body completely before acting on it, so a refused report leaves flags and state
 * as they were and reaches no listener. Orientation values go straight to the listener and are not
 * kept, while state pairs go one by one through applyStateValue, which stores first and calls the
 * listener afterwards.
 */
#include "render/midi/TrackerReportParser.h"

namespace Tracker
{
namespace
{

const uint8_t makerBytes[] = { 0x00, 0x21, 0x42 };
constexpr int headerSize = 4;  // maker bytes and report type
constexpr uint8_t orientationReport = 0x40, stateReport = 0x42;

// Orientation reports by sub-type (byte 4): body length and value count.
const struct
{
    int length, values;
} orientationForms[] = {
    { 11, 3 },  // 0: yaw, pitch, roll
    { 13, 4 },  // 1: quaternion
    { 23, 9 },  // 2: 3 × 3 matrix
};

} // namespace

// The result runs from -4 to just under 4: hi 0x10, lo 0 gives 2048 and so 1.0; hi 0x40, lo 0
// gives 8192, which wraps to -8192 and so -4.0.
float TrackerReportParser::decodeValue (uint8_t hi, uint8_t lo)
{
    int v = hi * 128 + lo;
    if (v >= 8192)
        v -= 16384;
    return (float) v / 2048.0f;
}

bool TrackerReportParser::parseSysex (const uint8_t* body, int length)
{
    if (body == nullptr || length < headerSize + 1)
        return false;
    for (int i = 0; i < 3; ++i)
        if (body[i] != makerBytes[i])
            return false;
    // SysEx data bytes have seven bits: a value made of others would leave
    // the 14-bit range.
    for (int i = headerSize; i < length; ++i)
        if (body[i] > 0x7F)
            return false;

    if (body[3] == orientationReport)
    {
        const int form = body[4];
        // The form test comes first to keep the table index in range. Lengths are 5 + 2 × values:
        // 13 bytes for a quaternion's four.
        if (form >= 3 || length != orientationForms[form].length)
            return false;
        float v[9];
        for (int i = 0; i < orientationForms[form].values; ++i)
            v[i] = decodeValue (body[5 + 2 * i], body[6 + 2 * i]);
        if (listener != nullptr)
        {
            if (form == 0)
                listener->onOrientation (v[0], v[1], v[2]);
            else if (form == 1)
                listener->onQuaternion (v[0], v[1], v[2], v[3]);
            else
                listener->onMatrix (v);
        }
        return true;
    }

    if (body[3] == stateReport)
    {
        if (length < 6 || length % 2 != 0)
            return false;
        for (int i = headerSize; i + 1 < length; i += 2)
            applyStateValue (body[i], body[i + 1]);
        return true;
    }
    return false;
}

void TrackerReportParser::applyStateValue (int type, int v)
{
    switch (type)
    {
        case 3:
        {
            static const int states[] = { 0, 5, 4, 1 };  // by v & 3
            // For v = 0x12, flag_b and flag_c become true and the low bits, 2, select state 4.
            flag_b = (v & 0x10) != 0;
            flag_c = (v & 0x08) == 0;
            state = states[v & 3];
            if (listener != nullptr)
                listener->onTrackerState (state);
            break;
        }
        case 4:
            flag_a = (v & 3) == 3;
            // Both bits of a mask must be set: 0x1C sets flag_d and flag_e. No listener is called
            // for this type.
            flag_d = (v & 0x14) == 0x14;
            flag_e = (v & 0x18) == 0x18;
            break;
        case 5:
        {
            static const int states[] = { -1, 1, 2, 3, 5, 4 };  // by v; -1 keeps the state
            // Values from 6 on leave the state alone; from 7 on the listener is told the old state
            // again.
            if (v >= 1 && v <= 5)
                state = states[v];
            if (listener == nullptr || v == 0)
                break;
            if (v == 6)
                listener->onStateSix();
            else
                listener->onTrackerState (state);
            break;
        }
        case 17:
            level = (v & 7) == 7 ? 2 : (v & 7) == 6 ? 1 : 0;
            if (listener != nullptr)
                listener->onTrackerStatus (this);
            break;
        default:
            break;
    }
}

} // namespace Tracker
