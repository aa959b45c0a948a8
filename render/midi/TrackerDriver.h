// Driver of a head tracker that shows up as a MIDI port pair named
// "Head Tracker" and talks in SysEx: opens the pair, sends the tracker its
// set-up, mode and tracking commands and passes its reports on to listeners.
// Listeners are added before connecting and are not owned; orientation and
// tracker-state calls arrive on the MIDI input thread, connection-state calls
// on the message thread.
#pragma once

#include "render/midi/MidiDuplex.h"
#include "render/midi/TrackerReportParser.h"

namespace Midi
{

class TrackerDriver : public MidiDuplex,
                      public Tracker::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void onOrientation (float /*yaw*/, float /*pitch*/, float /*roll*/) {}  // radians
        virtual void onQuaternion (float, float, float, float) {}
        virtual void onMatrix (const float* /*matrix3x3*/) {}
        virtual void onTrackerState (int) {}
        virtual void onTrackerStatus (const Tracker::TrackerReportParser*) {}
        virtual void onConnectionState (int /*state 0..3*/) {}
    };

    static const char* const primaryPortName;
    static const char* const fallbackPortName;

    explicit TrackerDriver (MidiPorts& ports = systemMidiPorts());
    // Closes the ports first, so no report reaches a listener while the
    // driver goes away; listeners hear nothing of it.
    ~TrackerDriver() override;

    void addListener (Listener* listener);

    // Connects unless open under the primary name, then sends the set-up
    // command when it is.
    void sendSetupMessage();
    void sendModeMessage();
    void sendTrackingMessage();

    const Tracker::TrackerReportParser& getParser() const noexcept { return parser; }
    bool isSetupPending() const noexcept { return setupPending; }
    bool wasSetupSent() const noexcept { return setupSent; }

protected:
    void handleSysex (const juce::uint8* body, int length) override;
    void connectionStateChanged() override;

    // Tracker::Listener: forwarded to every listener in the order added.
    void onOrientation (float yaw, float pitch, float roll) override;
    void onQuaternion (float w, float x, float y, float z) override;
    void onMatrix (const float* matrix3x3) override;
    void onTrackerState (int state) override;
    void onTrackerStatus (const Tracker::TrackerReportParser* parser) override;

private:
    void send (const juce::uint8* bytes, int size);

    juce::Array<Listener*> listeners;
    Tracker::TrackerReportParser parser { this };
    bool setupPending = true;
    bool setupSent = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackerDriver)
};

} // namespace Midi
