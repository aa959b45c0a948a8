// A simulated head tracker seen through Midi::MidiPorts: it lists its port pair
// under a name of the test's choosing, records every message sent to it and
// sends SysEx reports to the open input, from the calling thread or from a
// streaming thread of its own (standing in for the MIDI input thread).
#pragma once

#include "render/midi/MidiPorts.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

class SimulatedMidiTracker : public Midi::MidiPorts
{
public:
    using Bytes = std::vector<juce::uint8>;

    SimulatedMidiTracker() = default;
    ~SimulatedMidiTracker() override;

    // Lists the pair under `name` (an empty name: unplugged).
    void plugIn (const juce::String& name);
    void unplug() { plugIn ({}); }
    void failOpeningOutput (bool fail) { outputFails = fail; }
    // Takes the MIDI service away (false) or brings it back: while it is away
    // nothing is listed and nothing opens, as without a system sequencer.
    void setServiceAvailable (bool available) { service = available; }
    // How often the ports were listed (outputs and inputs each count).
    int listings() const { return listed.load(); }

    // Messages the driver sent, raw bytes, in order.
    std::vector<Bytes> sent() const;
    // True while an input is open and started.
    bool inputListening() const;
    int openOutputs() const { return outputsOpen.load(); }

    // Sends F0 body F7 (or, with raw, exactly `bytes`) to the open input now.
    // False when no input listens.
    bool sendReport (const Bytes& body);
    bool sendRaw (const Bytes& bytes);
    // Sends orientation reports back to back on a thread of its own.
    void startStreaming();
    // Sends one orientation (radians) every periodMs on a thread of its own,
    // as a tracker held still does; while no input listens it waits.
    void startStreaming (float yaw, float pitch, float roll, int periodMs = 10);
    void stopStreaming();
    int reportsDelivered() const { return delivered.load(); }

    // Report bodies as the tracker sends them.
    static Bytes orientationReport (float yaw, float pitch, float roll);  // radians
    static Bytes encode (float value);                                     // 14-bit pair hi, lo

    // Midi::MidiPorts
    bool serviceAvailable() override { return service.load(); }
    juce::Array<juce::MidiDeviceInfo> getOutputDevices() override;
    juce::Array<juce::MidiDeviceInfo> getInputDevices() override;
    std::unique_ptr<Midi::MidiOutputPort> openOutput (const juce::String& identifier) override;
    std::unique_ptr<Midi::MidiInputPort> openInput (const juce::String& identifier,
                                                    juce::MidiInputCallback* callback) override;

private:
    class Output;
    class Input;
    friend class Output;
    friend class Input;

    juce::Array<juce::MidiDeviceInfo> devices (const char* kind) const;

    mutable std::mutex mutex;           // guards everything below; held while delivering
    juce::String name;
    std::vector<Bytes> received;
    Input* input = nullptr;
    bool outputFails = false;
    std::atomic<bool> service { true };
    mutable std::atomic<int> listed { 0 };
    std::atomic<int> outputsOpen { 0 };
    std::atomic<int> delivered { 0 };
    std::atomic<bool> streaming { false };
    std::thread streamer;
};
