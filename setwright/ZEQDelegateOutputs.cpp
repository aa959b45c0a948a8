// The Outputs page's writes that no other send covers: the EQ-on gain, a
// crossover and one output's strip values.
#include "setwright/ZEQDelegate.h"

#include <cstdio>

#include "device/zeq_commands.h"
#include "device/zeq_formats.h"

// The mirror is written before the send, so the gain is kept even when no device is open and the
// call inside never runs.
void ZEQDelegate::sendEqOnGain(float gainDb)
{
    mirror.calibration.eq_on_gain_dB = gainDb;
    sendUntilDone([&](zeq_device* d) { return zeq_set_eq_on_gain(d, mirror.calibration.eq_on_gain_dB); });
}

// An index at or past ZEQ_NUM_XOVER is logged and dropped, leaving mirror and device as they were.
void ZEQDelegate::sendXover(const zeq_xover& xover, unsigned x)
{
    if (x >= ZEQ_NUM_XOVER) {
        std::fprintf(stderr, "Error: invalid xover index (%u >= %u)\n", x, (unsigned)ZEQ_NUM_XOVER);
        return;
    }
    mirror.calibration.xover[x] = xover;
    sendUntilDone([&](zeq_device* d) { return zeq_set_xover(d, &mirror.calibration.xover[x], x); });
}

// k is a position in channelList, not an output number; the list turns it into the output o that
// indexes the mirror and addresses the device.
void ZEQDelegate::sendOutput(int k, float gainDb, float delayMs, int polarity, int spkSize)
{
    if (k < 0 || k >= channelCount) {
        std::fprintf(stderr, "Error: invalid output index (%d >= %d)\n", k, channelCount);
        return;
    }
    const unsigned o = (unsigned)channelList[k];
    zeq_channel& ch = mirror.calibration.channel[o];
    ch.gain_dB = gainDb;
    ch.delay_ms = delayMs;
    ch.polarity = polarity;
    // From ZEQ_OUT_SUB upwards the mirror keeps its stored size, while the send below passes
    // spkSize for whichever output it is.
    if (o < ZEQ_OUT_SUB)
        ch.spk_size = spkSize;
    sendUntilDone([&](zeq_device* d) {
        return zeq_set_output(d, ch.gain_dB, ch.delay_ms, ch.polarity, spkSize, o);
    });
}
