/*
 * Keeps a MIDI input and output open as a pair and publishes the connection state in an atomic. A
 * single timer drives the checks: a tick drops a silent primary connection, or looks for the
 * service and the ports and connects if autoConnect is set. Incoming messages restart that timer
 * from the input thread. SysEx bodies and state changes go to virtual methods that do nothing here
 * and are left to derived classes.
 */
#include "render/midi/MidiDuplex.h"

namespace Midi
{
namespace
{

juce::String identifierOf (const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& name)
{
    // With several devices of one name the first listed wins.
    for (const auto& d : devices)
        if (d.name == name)
            return d.identifier;
    return {};
}

} // namespace

MidiDuplex::MidiDuplex (const juce::String& primary, const juce::String& fallback, MidiPorts& p)
    : ports (p), primaryName (primary), fallbackName (fallback)
{
    startTimer (checkTimer, checkIntervalMs);
}

MidiDuplex::~MidiDuplex()
{
    // The derived part is already gone here, so a class that overrides handleSysex must call
    // closePorts in its own destructor, before the input thread can reach it.
    stopTimer (checkTimer);
    closePorts();
}

MidiDuplex::FoundPorts MidiDuplex::findPorts()
{
    FoundPorts found;
    const auto outputs = ports.getOutputDevices();
    found.outputIdentifier = identifierOf (outputs, primaryName);
    if (found.outputIdentifier.isEmpty())
    {
        // The output alone decides on the fallback: if the primary output is listed without its
        // input, the input stays empty and the fallback is not tried.
        found.fallbackUsed = true;
        found.outputIdentifier = identifierOf (outputs, fallbackName);
    }
    if (found.outputIdentifier.isNotEmpty())
        found.inputIdentifier = identifierOf (ports.getInputDevices(), found.fallbackUsed ? fallbackName : primaryName);
    return found;
}

bool MidiDuplex::portsAvailable()
{
    const auto found = findPorts();
    return found.outputIdentifier.isNotEmpty() && found.inputIdentifier.isNotEmpty();
}

bool MidiDuplex::connect()
{
    const auto found = findPorts();
    disconnect();
    if (found.outputIdentifier.isEmpty() || found.inputIdentifier.isEmpty())
        return false;
    output = ports.openOutput (found.outputIdentifier);
    if (output == nullptr)
        return false;
    input = ports.openInput (found.inputIdentifier, this);
    if (input == nullptr)
        return false;
    input->start();
    // A full silence period from now, not from the last check: the tracker
    // needs its set-up before it reports.
    startTimer (checkTimer, checkIntervalMs);
    setState (found.fallbackUsed ? openFallback : openPrimary);
    return true;
}

void MidiDuplex::closePorts()
{
    // Input first: after stop() no callback runs, so none can still be using the output when it is
    // deleted.
    if (input != nullptr)
        input->stop();
    input.reset();
    output.reset();
}

void MidiDuplex::disconnect()
{
    closePorts();
    setState (noPorts);
}

void MidiDuplex::setState (int newState)
{
    // Only a real change is announced, so a disconnect repeated at every failed check stays quiet.
    if (state.exchange (newState) != newState)
        connectionStateChanged();
}

void MidiDuplex::setCheckInterval (int intervalMs)
{
    // Restarting a timer begins its wait anew, so an unchanged interval leaves it running.
    if (intervalMs == checkInterval)
        return;
    checkInterval = intervalMs;
    startTimer (checkTimer, intervalMs);
}

void MidiDuplex::sendNow (const juce::MidiMessage& message)
{
    if (output != nullptr)
        output->sendMessageNow (message);
}

void MidiDuplex::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    // Any message counts as a sign of life, not just SysEx.
    if (watchdog)
        startTimer (checkTimer, checkIntervalMs);
    const auto* bytes = message.getRawData();
    const int size = message.getRawDataSize();
    // F0 7E 01 F7 has size 4 and hands on 7E 01 with length 2.
    if (size >= 2 && bytes[0] == 0xF0)
        handleSysex (bytes + 1, size - 2);
}

void MidiDuplex::timerCallback (int timerID)
{
    if (timerID != checkTimer)
        return;
    const int current = state.load();
    // Messages keep restarting the timer, so a tick in this state means a full interval of
    // silence.
    if (current == openPrimary && watchdog)
    {
        disconnect();
        return;
    }
    if (! ports.serviceAvailable())
    {
        disconnect();
        // The waits grow from 600 to 1200, 2400, 4800 and 9600 ms and stay there.
        setCheckInterval (juce::jmin (2 * checkInterval, longestCheckIntervalMs));
        return;
    }
    setCheckInterval (checkIntervalMs);
    if (! portsAvailable())
    {
        // A vanished device: let go of its ports too.
        disconnect();
        return;
    }
    // An open pair is left alone, so a fallback connection is not swapped when the primary device
    // turns up.
    if (current == openFallback || current == openPrimary)
        return;
    if (autoConnect)
        connect();
    else
        setState (portsListed);
}

void MidiDuplex::handleSysex (const juce::uint8*, int) {}

void MidiDuplex::connectionStateChanged() {}

} // namespace Midi
