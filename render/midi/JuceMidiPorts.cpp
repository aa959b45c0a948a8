#include "render/midi/MidiPorts.h"

namespace Midi
{
namespace
{

class JuceOutputPort final : public MidiOutputPort
{
public:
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
    juce::Array<juce::MidiDeviceInfo> getOutputDevices() override { return juce::MidiOutput::getAvailableDevices(); }
    juce::Array<juce::MidiDeviceInfo> getInputDevices() override { return juce::MidiInput::getAvailableDevices(); }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override
    {
        auto device = juce::MidiOutput::openDevice (identifier);
        return device != nullptr ? std::make_unique<JuceOutputPort> (std::move (device)) : nullptr;
    }

    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, juce::MidiInputCallback* callback) override
    {
        auto device = juce::MidiInput::openDevice (identifier, callback);
        return device != nullptr ? std::make_unique<JuceInputPort> (std::move (device)) : nullptr;
    }
};

} // namespace

MidiPorts& systemMidiPorts()
{
    static JuceMidiPorts ports;
    return ports;
}

} // namespace Midi
