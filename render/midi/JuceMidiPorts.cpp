/*
 * Puts JUCE's MIDI devices behind the MidiPorts interface. Small wrappers each own one opened
 * device and forward calls to it, and listing and opening run inside a BackendQuietScope. A single
 * shared object serves the callers of systemMidiPorts and remembers whether the missing sequencer
 * has been reported.
 */
#include "render/midi/MidiPorts.h"

#include "common/backend_quiet.h"

#include <atomic>
#include <cstdio>

namespace Midi
{
namespace
{

class JuceOutputPort final : public MidiOutputPort
{
public:
    // The device must not be null, as it is used unchecked; openOutput wraps only a device that
    // was opened.
    explicit JuceOutputPort (std::unique_ptr<juce::MidiOutput> d) : device (std::move (d)) {}
    void sendMessageNow (const juce::MidiMessage& message) override { device->sendMessageNow (message); }

private:
    std::unique_ptr<juce::MidiOutput> device;
};

class JuceInputPort final : public MidiInputPort
{
public:
    explicit JuceInputPort (std::unique_ptr<juce::MidiInput> d) : device (std::move (d)) {}
    void start() override { device->start(); }
    void stop() override { device->stop(); }

private:
    std::unique_ptr<juce::MidiInput> device;
};

class JuceMidiPorts final : public MidiPorts
{
public:
    bool serviceAvailable() override
    {
        const bool available = backend_midi_sequencer_available() != 0;
        // The exchange runs only while the sequencer is missing and returns the old flag, so one
        // caller alone prints even if several threads ask at once. The flag is not cleared, so a
        // later outage stays silent.
        if (! available && ! absenceTold.exchange (true))
            std::fputs ("No MIDI sequencer is available: a MIDI head tracker cannot be found.\n", stderr);
        return available;
    }

    juce::Array<juce::MidiDeviceInfo> getOutputDevices() override
    {
        BackendQuietScope quiet;
        return juce::MidiOutput::getAvailableDevices();
    }

    juce::Array<juce::MidiDeviceInfo> getInputDevices() override
    {
        BackendQuietScope quiet;
        return juce::MidiInput::getAvailableDevices();
    }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override
    {
        BackendQuietScope quiet;
        auto device = juce::MidiOutput::openDevice (identifier);
        return device != nullptr ? std::make_unique<JuceOutputPort> (std::move (device)) : nullptr;
    }

    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, juce::MidiInputCallback* callback) override
    {
        BackendQuietScope quiet;
        // The callback must outlive the port, which delivers to it once started.
        auto device = juce::MidiInput::openDevice (identifier, callback);
        return device != nullptr ? std::make_unique<JuceInputPort> (std::move (device)) : nullptr;
    }

private:
    std::atomic<bool> absenceTold { false };
};

} // namespace

MidiPorts& systemMidiPorts()
{
    // Built on the first call, by one thread only, and kept until the program ends.
    static JuceMidiPorts ports;
    return ports;
}

} // namespace Midi
