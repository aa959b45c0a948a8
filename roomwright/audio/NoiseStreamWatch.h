// Watches the running test-signal stream, on the message thread, for a fault
// its callback recorded (AudioState.h), or for its stop when the audio device
// went away, and hands it on; and the words the user is told for each fault.
#pragma once

#include <juce_events/juce_events.h>

#include <functional>

class NoiseStreamWatch : private juce::Timer
{
public:
    static constexpr int pollMs = 50;

    // onFault runs on the message thread with the fault and its code.
    explicit NoiseStreamWatch(std::function<void(int fault, int code)> onFault);
    ~NoiseStreamWatch() override;

    // Forgets a fault left from before and watches until stop().
    void start();
    void stop();

    // What the box says about a fault.
    static juce::String describe(int fault, int code);

private:
    void timerCallback() override;

    std::function<void(int fault, int code)> onFault;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NoiseStreamWatch)
};
