#include <gtest/gtest.h>

#include "SimulatedMidiTracker.h"
#include "render/midi/TrackerDriver.h"

#include <mutex>
#include <string>
#include <vector>

namespace
{

using Bytes = SimulatedMidiTracker::Bytes;

const Bytes connectionMessage { 0xF0, 0x00, 0x21, 0x42, 0x02, 0x03, 0x04, 0x11, 0xF7 };
const Bytes setupMessage { 0xF0, 0x00, 0x21, 0x42, 0x00, 0x00, 0x08, 0x01, 0x01, 0x03, 0x40, 0xF7 };
const Bytes modeMessage { 0xF0, 0x00, 0x21, 0x42, 0x00, 0x04, 0x02, 0xF7 };
const Bytes trackingMessage { 0xF0, 0x00, 0x21, 0x42, 0x01, 0x00, 0x01, 0xF7 };

// Logs what it hears; with a tracker, also how many messages had been sent by then.
struct Recorder : Midi::TrackerDriver::Listener
{
    explicit Recorder (SimulatedMidiTracker* t = nullptr) : tracker (t) {}

    void onOrientation (float y, float p, float r) override
    {
        std::lock_guard<std::mutex> lock (mutex);
        log.push_back ("orientation " + juce::String (y, 3).toStdString() + " " + juce::String (p, 3).toStdString()
                       + " " + juce::String (r, 3).toStdString());
    }
    void onTrackerState (int s) override { add ("state " + std::to_string (s)); }
    void onConnectionState (int s) override
    {
        add ("connection " + std::to_string (s)
             + (tracker != nullptr ? " after " + std::to_string (tracker->sent().size()) + " sent" : std::string()));
    }
    void add (const std::string& s)
    {
        std::lock_guard<std::mutex> lock (mutex);
        log.push_back (s);
    }

    SimulatedMidiTracker* tracker;
    std::mutex mutex;
    std::vector<std::string> log;
};

} // namespace

TEST (TrackerDriver, ConnectsUnderThePrimaryNameAndSendsItsMessagesInOrder)
{
    SimulatedMidiTracker tracker;
    tracker.plugIn ("Head Tracker");
    Midi::TrackerDriver driver (tracker);
    Recorder recorder (&tracker);
    driver.addListener (&recorder);

    ASSERT_TRUE (driver.connect());
    EXPECT_EQ (driver.getConnectionState(), 3);
    driver.sendSetupMessage();
    driver.sendModeMessage();
    driver.sendTrackingMessage();

    EXPECT_EQ (tracker.sent(), (std::vector<Bytes> { connectionMessage, setupMessage, modeMessage, trackingMessage }));
    // The connection message goes out before the listeners hear of the state.
    EXPECT_EQ (recorder.log, (std::vector<std::string> { "connection 3 after 1 sent" }));
    EXPECT_FALSE (driver.isSetupPending());
    EXPECT_TRUE (driver.wasSetupSent());
}

TEST (TrackerDriver, FallbackPairConnectsWithoutSetUp)
{
    SimulatedMidiTracker tracker;
    tracker.plugIn (Midi::TrackerDriver::fallbackPortName);
    Midi::TrackerDriver driver (tracker);
    ASSERT_TRUE (driver.connect());
    EXPECT_EQ (driver.getConnectionState(), 2);
    driver.sendSetupMessage();
    EXPECT_EQ (driver.getConnectionState(), 2);
    EXPECT_TRUE (tracker.sent().empty());
    EXPECT_FALSE (driver.wasSetupSent());
}

TEST (TrackerDriver, MissingOrUnopenablePortsLeaveItClosed)
{
    SimulatedMidiTracker tracker;
    Midi::TrackerDriver driver (tracker);
    driver.sendModeMessage();  // nothing open: nothing sent
    EXPECT_FALSE (driver.connect());
    EXPECT_EQ (driver.getConnectionState(), 0);

    tracker.plugIn ("Head Tracker ");  // names must match exactly
    EXPECT_FALSE (driver.connect());

    tracker.plugIn ("Head Tracker");
    tracker.failOpeningOutput (true);
    EXPECT_FALSE (driver.connect());
    EXPECT_EQ (driver.getConnectionState(), 0);
    EXPECT_TRUE (tracker.sent().empty());
}

TEST (TrackerDriver, PeriodicCheckAndWatchdog)
{
    SimulatedMidiTracker tracker;
    Midi::TrackerDriver driver (tracker);
    Recorder recorder;
    driver.addListener (&recorder);
    // The checks are called directly: the test has no message loop, so the
    // timer itself never fires here.
    driver.timerCallback (0);
    EXPECT_EQ (driver.getConnectionState(), 0);
    tracker.plugIn ("Head Tracker");
    driver.timerCallback (0);
    EXPECT_EQ (driver.getConnectionState(), 1) << "listed, not opened without automatic connect";

    ASSERT_TRUE (driver.connect());
    // Any incoming message restarts the 600 ms watchdog.
    driver.stopTimer (0);
    ASSERT_TRUE (tracker.sendRaw ({ 0x90, 0x40, 0x7F }));
    EXPECT_TRUE (driver.isTimerRunning (0));
    EXPECT_EQ (driver.getTimerInterval (0), 600);

    driver.timerCallback (0);  // 600 ms without a message
    EXPECT_EQ (driver.getConnectionState(), 0);
    EXPECT_FALSE (tracker.inputListening());
    EXPECT_EQ (tracker.openOutputs(), 0);
    driver.timerCallback (0);
    EXPECT_EQ (driver.getConnectionState(), 1);
    EXPECT_EQ (recorder.log, (std::vector<std::string> { "connection 1", "connection 0", "connection 3",
                                                         "connection 0", "connection 1" }));
}

TEST (TrackerDriver, VanishedFallbackPairIsClosed)
{
    SimulatedMidiTracker tracker;
    tracker.plugIn (Midi::TrackerDriver::fallbackPortName);
    Midi::TrackerDriver driver (tracker);
    ASSERT_TRUE (driver.connect());
    driver.timerCallback (0);
    EXPECT_EQ (driver.getConnectionState(), 2) << "a listed fallback pair stays open";
    tracker.unplug();
    driver.timerCallback (0);
    EXPECT_EQ (driver.getConnectionState(), 0);
    EXPECT_EQ (tracker.openOutputs(), 0);
    EXPECT_FALSE (tracker.inputListening());
}

TEST (TrackerDriver, ChecksBackOffWhileTheServiceIsAwayAndListNothing)
{
    SimulatedMidiTracker tracker;
    // The fallback pair: it has no silence watchdog to close it first.
    tracker.plugIn (Midi::TrackerDriver::fallbackPortName);
    Midi::TrackerDriver driver (tracker);
    ASSERT_TRUE (driver.connect());
    const int listedWhileThere = tracker.listings();

    tracker.setServiceAvailable (false);
    driver.stopTimer (0);
    // Each check without the service waits twice as long, up to 9.6 s.
    const int intervals[] = { 1200, 2400, 4800, 9600, 9600, 9600 };
    bool firstCheck = true;
    for (const int interval : intervals)
    {
        driver.timerCallback (0);
        if (firstCheck)
        {
            EXPECT_EQ (driver.getConnectionState(), 0) << "no service: the open pair is let go";
            EXPECT_EQ (tracker.openOutputs(), 0);
            firstCheck = false;
        }
        EXPECT_TRUE (driver.isTimerRunning (0));
        EXPECT_EQ (driver.getTimerInterval (0), interval);
    }
    EXPECT_EQ (tracker.listings(), listedWhileThere) << "ports are not looked for while the service is away";
    EXPECT_EQ (driver.getConnectionState(), 0);

    // Back: the next check lists the pair and returns to 600 ms.
    tracker.setServiceAvailable (true);
    driver.timerCallback (0);
    EXPECT_EQ (driver.getConnectionState(), 1) << "listed again";
    EXPECT_EQ (driver.getTimerInterval (0), 600);
}

TEST (TrackerDriver, SystemPortsAreLookedForQuietly)
{
    // On a machine without a sequencer the system library complains on every
    // attempt to open it; none of that may reach the terminal, and the
    // driver says at most once that there is no sequencer.
    Midi::TrackerDriver driver;
    testing::internal::CaptureStderr();
    for (int check = 0; check < 5; ++check)
        driver.timerCallback (0);
    driver.connect();
    const std::string said = testing::internal::GetCapturedStderr();
    // Nothing, or the one notice when this process had not said it before.
    EXPECT_TRUE (said.empty() || said == "No MIDI sequencer is available: a MIDI head tracker cannot be found.\n")
        << said;
}

TEST (TrackerDriver, ReportsReachEveryListenerInOrder)
{
    SimulatedMidiTracker tracker;
    tracker.plugIn ("Head Tracker");
    Midi::TrackerDriver driver (tracker);
    Recorder first, second;
    driver.addListener (&first);
    driver.addListener (&second);
    ASSERT_TRUE (driver.connect());

    EXPECT_TRUE (tracker.sendReport (SimulatedMidiTracker::orientationReport (0.5f, -0.25f, 0.0f)));
    EXPECT_TRUE (tracker.sendReport ({ 0x00, 0x21, 0x42, 0x42, 0x03, 0x01 }));
    EXPECT_TRUE (tracker.sendReport ({ 0x00, 0x21, 0x42, 0x40 }));                   // short: ignored
    EXPECT_TRUE (tracker.sendReport ({ 0x00, 0x20, 0x29, 0x40, 0x00, 8, 0, 0, 0, 0, 0 }));  // foreign: ignored
    EXPECT_TRUE (tracker.sendRaw ({ 0xF0 }));                                         // truncated: ignored
    EXPECT_TRUE (tracker.sendRaw ({ 0xB0, 0x07, 0x64 }));                             // not SysEx: ignored

    const std::vector<std::string> expected { "connection 3", "orientation 0.500 -0.250 0.000", "state 5" };
    EXPECT_EQ (first.log, expected);
    EXPECT_EQ (second.log, expected);
}

TEST (TrackerDriver, DestructionDuringTrafficIsClean)
{
    SimulatedMidiTracker tracker;
    tracker.plugIn ("Head Tracker");
    for (int round = 0; round < 20; ++round)
    {
        auto recorder = std::make_unique<Recorder>();
        {
            Midi::TrackerDriver driver (tracker);
            driver.addListener (recorder.get());
            ASSERT_TRUE (driver.connect());
            const int before = tracker.reportsDelivered();
            tracker.startStreaming();
            while (tracker.reportsDelivered() < before + 50)
                std::this_thread::yield();
            // The driver goes while reports keep coming.
        }
        const size_t heard = recorder->log.size();
        EXPECT_FALSE (tracker.inputListening());
        recorder.reset();  // no call may reach a listener from now on
        tracker.stopStreaming();
        EXPECT_GT (heard, 50u);
    }
}

TEST (TrackerDriver, SystemPortsWithoutTheTrackerDoNotConnect)
{
    // JUCE's own MIDI devices: none of them is a head tracker on a build machine.
    Midi::TrackerDriver driver;
    EXPECT_FALSE (driver.connect());
    EXPECT_EQ (driver.getConnectionState(), 0);
}
