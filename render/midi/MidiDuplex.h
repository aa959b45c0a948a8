// A MIDI input and output port pair opened by name (a primary name, else a
// fallback), checked every 600 ms on the message thread. While connected under
// the primary name, 600 ms without any incoming message closes the pair.
// While the MIDI service itself cannot be opened, the checks back off: each
// waits twice as long as the one before, up to 9.6 s, and the first check
// that finds the service again returns to 600 ms.
#pragma once

#include "render/midi/MidiPorts.h"

#include <atomic>

namespace Midi
{

class MidiDuplex : public juce::MidiInputCallback,
                   public juce::MultiTimer
{
public:
    // Connection states.
    enum State
    {
        noPorts = 0,       // no port pair listed, or closed
        portsListed = 1,   // the pair is listed but not open
        openFallback = 2,  // opened under the fallback name
        openPrimary = 3    // opened under the primary name
    };

    static constexpr int checkTimer = 0;
    static constexpr int checkIntervalMs = 600;
    static constexpr int longestCheckIntervalMs = 16 * checkIntervalMs;

    struct FoundPorts
    {
        bool fallbackUsed = false;
        juce::String outputIdentifier, inputIdentifier;  // empty when not found
    };

    MidiDuplex (const juce::String& primaryName, const juce::String& fallbackName,
                MidiPorts& ports = systemMidiPorts());
    ~MidiDuplex() override;

    // Finds the pair, closes what is open and opens output, then input. True
    // when open (state 2 or 3). Message thread.
    bool connect();
    // Closes both ports; a state other than 0 becomes 0. Message thread.
    void disconnect();
    FoundPorts findPorts();
    bool portsAvailable();
    int getConnectionState() const noexcept { return state.load(); }

    // juce::MidiInputCallback, on the input thread.
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;
    void handlePartialSysexMessage (juce::MidiInput*, const juce::uint8*, int, double) override {}

    // juce::MultiTimer: the connection check, on the message thread.
    void timerCallback (int timerID) override;

protected:
    // A SysEx message's body: the bytes between F0 and the final F7.
    virtual void handleSysex (const juce::uint8* body, int length);
    // Called on the message thread after each change of state.
    virtual void connectionStateChanged();

    bool outputOpen() const noexcept { return output != nullptr; }
    void sendNow (const juce::MidiMessage& message);
    // Closes both ports without telling anyone: for destructors.
    void closePorts();

private:
    void setState (int newState);
    void setCheckInterval (int intervalMs);

    MidiPorts& ports;
    std::unique_ptr<MidiOutputPort> output;
    std::unique_ptr<MidiInputPort> input;
    juce::String primaryName, fallbackName;
    std::atomic<int> state { noPorts };
    bool autoConnect = false;
    bool watchdog = true;
    int checkInterval = checkIntervalMs;  // of the connection check while no port is open

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiDuplex)
};

} // namespace Midi
