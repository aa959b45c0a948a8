/*
 * Polls the stream from a timer and reports at most one fault for each start(). A tick that finds
 * no fault leaves the timer running; the first fault stops it.
 */
#include "roomwright/audio/NoiseStreamWatch.h"

#include "common/playrec.h"
#include "roomwright/audio/AudioState.h"
#include "roomwright/controller/ControllerGlobals.h"

NoiseStreamWatch::NoiseStreamWatch(std::function<void(int fault, int code)> f) : onFault(std::move(f)) {}

NoiseStreamWatch::~NoiseStreamWatch()
{
    stopTimer();
}

void NoiseStreamWatch::start()
{
    int code = 0;
    // The result is dropped on purpose: taking the fault empties the record, so the first tick
    // cannot report an earlier stream's fault.
    takeNoiseStreamFault(code);
    startTimer(pollMs);
}

void NoiseStreamWatch::stop()
{
    stopTimer();
}

juce::String NoiseStreamWatch::describe(int fault, int code)
{
    if (fault == FaultDeviceGone)
        return "The test signal stopped: the audio device went away.";
    if (fault == FaultChannels)
        return juce::String::formatted("The test signal stopped: one loudspeaker plays on one output channel, "
                                       "the stream had %d.",
                                       code);
    return juce::String::formatted("The test signal stopped: its generator failed (error %d).", code);
}

void NoiseStreamWatch::timerCallback()
{
    int code = 0;
    // A fault the callback ended the stream with is recorded before the stream stops.
    int fault = takeNoiseStreamFault(code);
    if (fault == NoFault && playrec_lost(&noiseContext))
        fault = FaultDeviceGone;
    if (fault == NoFault)
        return;
    // Stopped before the handler runs, so a handler that calls start() keeps its new timer.
    stopTimer();
    if (onFault)
        onFault(fault, code);
}
