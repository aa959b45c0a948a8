/*
 * Links a MIDI port pair to a set of listeners. Commands go out as fixed SysEx arrays through
 * send; incoming bodies go from handleSysex to the parser, which calls back into the
 * Tracker::Listener overrides here, and those repeat the call to the listeners in turn. When the
 * primary port opens, the connection message is sent before the listeners hear of it.
 */
#include "render/midi/TrackerDriver.h"

namespace Midi
{
namespace
{

// Complete SysEx messages to the tracker.
const juce::uint8 connectionMessage[] = { 0xF0, 0x00, 0x21, 0x42, 0x02, 0x03, 0x04, 0x11, 0xF7 };
const juce::uint8 setupMessage[]      = { 0xF0, 0x00, 0x21, 0x42, 0x00, 0x00, 0x08, 0x01, 0x01, 0x03, 0x40, 0xF7 };
const juce::uint8 trackingMessage[]   = { 0xF0, 0x00, 0x21, 0x42, 0x01, 0x00, 0x01, 0xF7 };
const juce::uint8 modeMessage[]       = { 0xF0, 0x00, 0x21, 0x42, 0x00, 0x04, 0x02, 0xF7 };

} // namespace

const char* const TrackerDriver::primaryPortName = "Head Tracker";
const char* const TrackerDriver::fallbackPortName = "Head Tracker Bootloader";

TrackerDriver::TrackerDriver (MidiPorts& ports)
    : MidiDuplex (primaryPortName, fallbackPortName, ports)
{
}

TrackerDriver::~TrackerDriver()
{
    stopTimer (checkTimer);
    closePorts();
}

void TrackerDriver::addListener (Listener* listener)
{
    // The array has no lock and keeps duplicates, so a listener added twice is called twice.
    listeners.add (listener);
}

void TrackerDriver::send (const juce::uint8* bytes, int size)
{
    sendNow (juce::MidiMessage (bytes, size));
}

void TrackerDriver::sendSetupMessage()
{
    if (getConnectionState() != openPrimary)
        connect();
    // Cleared even when connecting failed; setupSent tells whether the command was handed on.
    setupPending = false;
    if (getConnectionState() == openPrimary)
    {
        setupSent = true;
        send (setupMessage, (int) sizeof setupMessage);
    }
}

void TrackerDriver::sendModeMessage()
{
    // Reset before sending, so that a type 4 report arriving after the command is not overwritten
    // here.
    parser.flag_a = false;
    send (modeMessage, (int) sizeof modeMessage);
}

void TrackerDriver::sendTrackingMessage()
{
    send (trackingMessage, (int) sizeof trackingMessage);
}

void TrackerDriver::handleSysex (const juce::uint8* body, int length)
{
    parser.parseSysex (body, length);
}

void TrackerDriver::connectionStateChanged()
{
    const int state = getConnectionState();
    if (state == openPrimary)
        send (connectionMessage, (int) sizeof connectionMessage);
    for (auto* l : listeners)
        l->onConnectionState (state);
}

void TrackerDriver::onOrientation (float yaw, float pitch, float roll)
{
    for (auto* l : listeners)
        l->onOrientation (yaw, pitch, roll);
}

void TrackerDriver::onQuaternion (float w, float x, float y, float z)
{
    for (auto* l : listeners)
        l->onQuaternion (w, x, y, z);
}

void TrackerDriver::onMatrix (const float* matrix3x3)
{
    // The matrix lies on the parser's stack, so a listener must copy the floats it wants to keep.
    for (auto* l : listeners)
        l->onMatrix (matrix3x3);
}

void TrackerDriver::onTrackerState (int state)
{
    for (auto* l : listeners)
        l->onTrackerState (state);
}

void TrackerDriver::onTrackerStatus (const Tracker::TrackerReportParser* p)
{
    for (auto* l : listeners)
        l->onTrackerStatus (p);
}

} // namespace Midi
