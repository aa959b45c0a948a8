/*
 * Plays the device end of a MIDI port pair in memory. Opening a port by identifier yields a small
 * object that refers back to the tracker: messages written to an output join a shared log, and a
 * started input registers itself as the one receiver of reports. Reports travel from the caller or
 * the streaming thread through sendRaw() to that receiver's callback, under the same mutex that
 * guards the log and the registration. Port objects hold a plain reference, so the tracker must
 * outlive them.
 */
#include "SimulatedMidiTracker.h"

#include <chrono>
#include <cmath>

class SimulatedMidiTracker::Output final : public Midi::MidiOutputPort
{
public:
    explicit Output (SimulatedMidiTracker& t) : tracker (t) { ++tracker.outputsOpen; }
    ~Output() override { --tracker.outputsOpen; }

    void sendMessageNow (const juce::MidiMessage& m) override
    {
        std::lock_guard<std::mutex> lock (tracker.mutex);
        tracker.received.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());
    }

private:
    SimulatedMidiTracker& tracker;
};

class SimulatedMidiTracker::Input final : public Midi::MidiInputPort
{
public:
    // Runs inside openInput(), which already holds the mutex, so it must not lock. Nothing is
    // delivered to the input until start().
    Input (SimulatedMidiTracker& t, juce::MidiInputCallback* cb) : callback (cb), tracker (t) {}
    ~Input() override
    {
        std::lock_guard<std::mutex> lock (tracker.mutex);
        // Another input may have started since and taken the place; its registration must survive
        // this one's end.
        if (tracker.input == this)
            tracker.input = nullptr;
    }

    void start() override
    {
        std::lock_guard<std::mutex> lock (tracker.mutex);
        tracker.input = this;
    }

    void stop() override
    {
        // Waits for a delivery under way, as a real input's stop does.
        std::lock_guard<std::mutex> lock (tracker.mutex);
        if (tracker.input == this)
            tracker.input = nullptr;
    }

    juce::MidiInputCallback* callback;

private:
    SimulatedMidiTracker& tracker;
};

SimulatedMidiTracker::~SimulatedMidiTracker()
{
    // The thread uses the members, and destroying a std::thread that is still joinable ends the
    // program.
    stopStreaming();
}

void SimulatedMidiTracker::plugIn (const juce::String& newName)
{
    std::lock_guard<std::mutex> lock (mutex);
    name = newName;
}

std::vector<SimulatedMidiTracker::Bytes> SimulatedMidiTracker::sent() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return received;
}

bool SimulatedMidiTracker::inputListening() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return input != nullptr;
}

juce::Array<juce::MidiDeviceInfo> SimulatedMidiTracker::devices (const char* kind) const
{
    ++listed;
    std::lock_guard<std::mutex> lock (mutex);
    juce::Array<juce::MidiDeviceInfo> list;
    if (! service)
        return list;
    // Listed even while the tracker is unplugged, so the list is empty only while the service is
    // away.
    list.add ({ "Other Synth", juce::String ("other-") + kind });
    // A tracker plugged in as "T1" gets the identifiers "T1-out" and "T1-in", which openOutput()
    // and openInput() compare against.
    if (name.isNotEmpty())
        list.add ({ name, name + "-" + kind });
    return list;
}

juce::Array<juce::MidiDeviceInfo> SimulatedMidiTracker::getOutputDevices() { return devices ("out"); }
juce::Array<juce::MidiDeviceInfo> SimulatedMidiTracker::getInputDevices() { return devices ("in"); }

std::unique_ptr<Midi::MidiOutputPort> SimulatedMidiTracker::openOutput (const juce::String& id)
{
    std::lock_guard<std::mutex> lock (mutex);
    if (! service || outputFails || name.isEmpty() || id != name + "-out")
        return nullptr;
    return std::make_unique<Output> (*this);
}

std::unique_ptr<Midi::MidiInputPort> SimulatedMidiTracker::openInput (const juce::String& id,
                                                                      juce::MidiInputCallback* callback)
{
    std::lock_guard<std::mutex> lock (mutex);
    if (! service || name.isEmpty() || id != name + "-in" || callback == nullptr)
        return nullptr;
    return std::make_unique<Input> (*this, callback);
}

bool SimulatedMidiTracker::sendRaw (const Bytes& bytes)
{
    const juce::MidiMessage message (bytes.data(), (int) bytes.size());
    std::lock_guard<std::mutex> lock (mutex);
    if (input == nullptr)
        return false;
    // Runs with the mutex held, which is what makes stop() wait. The callback must therefore not
    // call back into a method that locks it, since std::mutex is not recursive.
    input->callback->handleIncomingMidiMessage (nullptr, message);
    ++delivered;
    return true;
}

bool SimulatedMidiTracker::sendReport (const Bytes& body)
{
    Bytes bytes { 0xF0 };
    bytes.insert (bytes.end(), body.begin(), body.end());
    bytes.push_back (0xF7);
    return sendRaw (bytes);
}

void SimulatedMidiTracker::startStreaming()
{
    // Joins an earlier thread first: assigning to a joinable std::thread ends the program. The
    // flag is then set before the launch, or the new loop could exit at once.
    stopStreaming();
    streaming = true;
    streamer = std::thread ([this] {
        // Yaw climbs from 0 to 0.999 in steps of 0.001 and starts again. A report nobody listens
        // to still uses up its step.
        for (int i = 0; streaming; ++i)
            if (! sendReport (orientationReport (0.001f * (float) (i % 1000), 0.1f, -0.1f)))
                std::this_thread::yield();
    });
}

void SimulatedMidiTracker::startStreaming (float yaw, float pitch, float roll, int periodMs)
{
    stopStreaming();
    streaming = true;
    const Bytes report = orientationReport (yaw, pitch, roll);
    streamer = std::thread ([this, report, periodMs] {
        while (streaming)
        {
            sendReport (report);
            std::this_thread::sleep_for (std::chrono::milliseconds (periodMs));
        }
    });
}

void SimulatedMidiTracker::stopStreaming()
{
    // Cleared before the join, or the loop would not end. A report callback must not call this on
    // the streaming thread, which would then join itself.
    streaming = false;
    if (streamer.joinable())
        streamer.join();
}

SimulatedMidiTracker::Bytes SimulatedMidiTracker::encode (float value)
{
    // Fixed point with 2048 steps per unit, kept as 14-bit two's complement, so values from -4 to
    // just under 4 fit. For -0.1: -204.8 rounds to -205, plus 16384 is 16179, sent as 126 and 51
    // (126 * 128 + 51).
    int v = (int) std::lround (value * 2048.0f);
    if (v < 0)
        v += 16384;
    return { (juce::uint8) ((v >> 7) & 0x7F), (juce::uint8) (v & 0x7F) };
}

SimulatedMidiTracker::Bytes SimulatedMidiTracker::orientationReport (float yaw, float pitch, float roll)
{
    Bytes body { 0x00, 0x21, 0x42, 0x40, 0x00 };
    for (float v : { yaw, pitch, roll })
    {
        const Bytes pair = encode (v);
        body.insert (body.end(), pair.begin(), pair.end());
    }
    return body;
}
