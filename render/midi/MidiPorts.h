// Access to MIDI ports: listing them, opening an output and an input. The
// program uses JUCE's devices (systemMidiPorts); tests put a simulated device
// behind the same interface.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace Midi
{

class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;
    virtual void sendMessageNow (const juce::MidiMessage& message) = 0;
};

// Delivers messages to its callback on an input thread between start() and
// stop(); once stop() returns (or the port is deleted) no callback is running.
class MidiInputPort
{
public:
    virtual ~MidiInputPort() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
};

class MidiPorts
{
public:
    virtual ~MidiPorts() = default;
    // False while the MIDI service itself (the system's sequencer) cannot be
    // opened, so that no port can be listed or opened; asking costs little
    // and prints nothing.
    virtual bool serviceAvailable() { return true; }
    virtual juce::Array<juce::MidiDeviceInfo> getOutputDevices() = 0;
    virtual juce::Array<juce::MidiDeviceInfo> getInputDevices() = 0;
    // Null when the device cannot be opened.
    virtual std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) = 0;
    virtual std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier,
                                                      juce::MidiInputCallback* callback) = 0;
};

// JUCE's MIDI devices, listed and opened without the system library's
// complaints on the terminal. The first time the sequencer cannot be opened
// it says so, once, on standard error.
MidiPorts& systemMidiPorts();

} // namespace Midi
