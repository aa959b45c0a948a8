// Fuzz target: MIDI messages as the input port delivers them, through the
// tracker driver's SysEx framing (MidiDuplex) into its report parser. The
// input is a sequence of messages, each a length byte and that many raw
// bytes, any bytes at all: the framing must take none of them for more than
// they are.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "render/midi/TrackerDriver.h"

namespace
{

// A machine without MIDI ports: the driver never opens any.
struct NoPorts : Midi::MidiPorts
{
    juce::Array<juce::MidiDeviceInfo> getOutputDevices() override { return {}; }
    juce::Array<juce::MidiDeviceInfo> getInputDevices() override { return {}; }
    std::unique_ptr<Midi::MidiOutputPort> openOutput (const juce::String&) override { return nullptr; }
    std::unique_ptr<Midi::MidiInputPort> openInput (const juce::String&, juce::MidiInputCallback*) override
    {
        return nullptr;
    }
};

struct Sink : Midi::TrackerDriver::Listener
{
    float sum = 0.0f;
    void onOrientation (float y, float p, float r) override { sum += y + p + r; }
    void onQuaternion (float w, float x, float y, float z) override { sum += w + x + y + z; }
    void onMatrix (const float* m) override
    {
        for (int i = 0; i < 9; ++i)
            sum += m[i];
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The driver's connection timer needs a message manager; no window opens.
    // JUCE stays up until the process ends: shutting it down from a static
    // destructor would race JUCE's own statics.
    static const bool juceUp = (juce::initialiseJuce_GUI(), true);
    (void) juceUp;
    static NoPorts ports;
    Midi::TrackerDriver driver (ports);
    Sink sink;
    driver.addListener (&sink);
    size_t at = 0;
    while (at < size)
    {
        const size_t length = data[at++];
        const size_t n = length < size - at ? length : size - at;
        if (n > 0)
        {
            const juce::MidiMessage message (data + at, (int) n);
            driver.handleIncomingMidiMessage (nullptr, message);
        }
        at += n;
    }
    return 0;
}
