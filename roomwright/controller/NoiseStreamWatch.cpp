/*
 * Polls for a fault of the test signal's stream on a timer and hands the first one found to the
 * callback, after which polling rests until start() is called again.
 */
#include "roomwright/controller/NoiseStreamWatch.h"

#include "roomwright/controller/AudioState.h"

NoiseStreamWatch::NoiseStreamWatch(std::function<void(int fault, int code)> f) : onFault(std::move(f)) {}

NoiseStreamWatch::~NoiseStreamWatch()
{
    stopTimer();
}

void NoiseStreamWatch::start()
{
    // Whatever fault this returns is dropped, so one left from before isn't reported as the new
    // stream's.
    int code = 0;
    takeNoiseStreamFault(code);
    startTimer(pollMs);
}

void NoiseStreamWatch::stop()
{
    stopTimer();
}

juce::String NoiseStreamWatch::describe(int fault, int code)
{
    // The meaning of code depends on the fault: a channel count here, an error number otherwise.
    if (fault == FaultChannels)
        return juce::String::formatted("The test signal stopped: one loudspeaker plays on one output channel, "
                                       "the stream had %d.",
                                       code);
    return juce::String::formatted("The test signal stopped: its generator failed (error %d).", code);
}

void NoiseStreamWatch::timerCallback()
{
    int code = 0;
    const int fault = takeNoiseStreamFault(code);
    if (fault == NoFault)
        return;
    // Stopped before the callback runs, so a start() made inside onFault stays in effect.
    stopTimer();
    if (onFault)
        onFault(fault, code);
}
