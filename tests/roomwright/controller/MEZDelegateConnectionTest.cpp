// Connecting to the simulated device through the stand-in driver, the offline
// choices, the communication-error dialog and the start-up state, with the
// dialogs scripted and the process exits trapped.
#include "roomwright/controller/MEZDelegate.h"

#include "common/roomfit.h"
#include "device/sim_env.h"
#include "device/zeq_device.h"
#include "device/zeq_formats.h"
#include "device/zeq_status.h"
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/DeviceLink.h"
#include "support/AppServices.h"
#include "support/FatalExitTrap.h"
#include "support/InlineTaskRunner.h"
#include "support/ScriptedDialogs.h"
#include "ui/ZEQLoudspeakerSetupDialogFull.h"
#include "ui/ZEQLoudspeakerSetupDialogList.h"
#include "zeq_sim.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using bytes = std::vector<uint8_t>;
using zeqtest::ZeqSim;
using zeqtest::ZeqSimConfig;
using zeqtest::ZeqSimDevice;

// Alerts are identified by title alone: the same strings queue the scripted answers and are
// compared with the recorded requests, so a changed wording in the program has to be changed here
// too.
const juce::String kCannotConnect = "Can not connect to ZEQ";
const juce::String kCannotRead = "Can not read ZEQ version";
const juce::String kTooOld = "WARNING: ZEQ firmware is too old for this Roomwright version!";
const juce::String kTooNew = "WARNING: Roomwright is too old for ZEQ's firmware version!";
const juce::String kStandby = "ZEQ is currently in standby.";
const juce::String kSetup = "Choose Loudspeaker Setup";
// The line break at the end is part of the title and has to stay, since titles are compared whole.
const juce::String kConnectionCommError = "An error occurred while communicating with ZEQ.\n";
// These are the alerts' results, not button positions. "Retry" is the first button and answers 1,
// and the second button, "Continue Offline" or "Go to Offline Mode", answers 0.
constexpr int kConnectionRetry = 1;
constexpr int kLeave = 0;
constexpr int kContinue = 1;

// Calibration mode (2.20) as written, 0 or 1.
const bytes kCalibrationOn {0x42, 20, 1};
// It differs from the other payload only in its last byte, so a whole-payload comparison tells
// switching on from switching off.
const bytes kCalibrationOff {0x42, 20, 0};

// The members are public because the start-up cases below are plain lambdas that receive the
// fixture and reach into its simulator and dialogs. A test begins with a delegate but no running
// device: unless it calls startSim first, connecting fails.
class ConnectionTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        socket = zeqtest::prepareDriverEnvironment();
        // A fatal failure here skips the test body, but TearDown still runs, then with no delegate
        // to destroy.
        ASSERT_FALSE(socket.empty());
        delegate = std::make_unique<MEZDelegate>();
    }

    // The order matters. A connected delegate writes calibration mode off in its destructor, and
    // with the simulator already stopped it would raise a communication-error alert that no test
    // has scripted. The socket's directory goes last, once nothing uses it.
    void TearDown() override
    {
        delegate.reset(); // while the device still answers
        sim.stop();
        zeqtest::removeSocketDirectory(socket);
    }

    // Prepares the device before the simulator starts, so the first request already meets the
    // changed state. Power is set to running before the change is applied, which lets a case put
    // the device in standby by setting it back to 0.
    void startSim(const std::function<void(ZeqSimDevice&)>& change = {})
    {
        sim.withDevice([&](ZeqSimDevice& d) {
            d.power = d.running_power();
            if (change)
                change(d);
        });
        // A failed start returns only from this helper; the failure is recorded and the calling
        // test runs on.
        ASSERT_TRUE(sim.start(socket)) << sim.error();
    }

    // Looks for one exact payload anywhere in the log, whatever its position or count. A test
    // interested only in later traffic has to clear the log first.
    bool logged(const bytes& payload) const
    {
        for (const auto& r : sim.requests())
            if (r.payload == payload)
                return true;
        return false;
    }

    // Counts over the whole test, so a test that loops takes the difference between two counts.
    int alertsTitled(const juce::String& title) const
    {
        int n = 0;
        for (const auto& r : dialogs.requests())
            n += r.title == title ? 1 : 0;
        return n;
    }

    // connect decides whether connectedDevice is set, and initStartupState depends on that:
    // without a device it goes on to the offline loudspeaker setup. Hence this order.
    void startUp()
    {
        delegate->connect();
        delegate->initStartupState(delegate->project);
    }

    // Members are destroyed in reverse order, so the services, the scripted dialogs, the task
    // runner and the exit trap outlive the delegate that uses them.
    AppServices services;
    ScriptedDialogs dialogs;
    InlineTaskRunner tasks;
    FatalExitTrap trap;
    std::string socket;
    ZeqSim sim;
    std::unique_ptr<MEZDelegate> delegate;
};

// Searches the direct children only and returns the first match, or null when there is none.
juce::Component* childNamed(juce::Component* parent, const juce::String& name)
{
    for (auto* child : parent->getChildren())
        if (child->getName() == name)
            return child;
    return nullptr;
}

// The script's choice in the full dialog: format "3" with the subwoofer on.
void chooseThreeWithSub(const ScriptedDialogs::Request& request)
{
    // Runs while the dialog is being asked, before the script's answer is returned. The assertions
    // leave only this function, so after a failed one the dialog keeps its preset choice.
    ASSERT_NE(dynamic_cast<ZEQLoudspeakerSetupDialogFull*>(request.custom), nullptr);
    auto* format = dynamic_cast<juce::ComboBox*>(childNamed(request.custom, "setup combo box"));
    auto* sub = dynamic_cast<juce::ComboBox*>(childNamed(request.custom, "sub combo box"));
    ASSERT_NE(format, nullptr);
    ASSERT_NE(sub, nullptr);
    // Synchronous notification makes the dialog's listeners run before the call returns, so the
    // choice has been taken over by the time "Continue" is answered.
    format->setSelectedId(3, juce::sendNotificationSync); // format index 2
    // Item ids start at 1 because JUCE keeps 0 for "nothing selected"; id 2 ends up as sub 1 in
    // the configuration.
    sub->setSelectedId(2, juce::sendNotificationSync);
}
} // namespace

// ---- Start-up scenarios ----

struct StartupCase
{
    // Becomes the suffix of the test's name, so it has to be unique and may hold only letters,
    // digits and underscores.
    const char* name;
    std::function<void(ConnectionTest&)> arrange; // before connect: simulator, script
    bool online;
    std::vector<juce::String> alerts;             // titles in order
};

class StartupScenario : public ConnectionTest, public ::testing::WithParamInterface<StartupCase>
{
};

TEST_P(StartupScenario, EndsOnlineOrOfflineWithItsDialogs)
{
    const StartupCase& c = GetParam();
    c.arrange(*this);
    startUp();

    EXPECT_EQ(connectedDevice != nullptr, c.online);
    // Model and software type are expected to be the same with a device and without one; only the
    // source of the settings differs.
    EXPECT_EQ(modelCode, 4096);
    EXPECT_EQ(softwareType, 16000);
    EXPECT_EQ(delegate->project.software_type, 16000);
    EXPECT_EQ(deviceSettingsSource, c.online ? 1 : 0); // online the device's records were read
    // Comparing the complete list of titles catches a missing, an additional and a reordered
    // dialog alike.
    std::vector<juce::String> titles;
    for (const auto& r : dialogs.requests())
        titles.push_back(r.title);
    EXPECT_EQ(titles, c.alerts);
    for (const auto& r : dialogs.requests()) {
        // The dot after the 1 matters: it keeps a minor version such as 10 from matching.
        if (r.title == kTooOld || r.title == kTooNew)
            EXPECT_TRUE(r.message.contains("PIC 10.1.")) << r.message;
        if (r.title == kCannotConnect || r.title == kCannotRead || r.title == kStandby) {
            // Asserted rather than expected, because the next lines index the buttons.
            ASSERT_EQ(r.buttons.size(), 2u);
            EXPECT_EQ(r.buttons[0].text, "Retry");
            EXPECT_EQ(r.buttons[1].text, "Continue Offline");
        }
    }
    if (c.online)
        EXPECT_TRUE(logged(kCalibrationOn));
}

namespace
{
// Accepts the loudspeaker setup as the dialog presents it. It is queued after the connection
// alert, which is the order in which the two appear.
void offlineSetup(ConnectionTest& t)
{
    t.dialogs.expectAlert(kSetup, kContinue);
}

std::vector<StartupCase> startupCases()
{
    return {
        {"NoDeviceContinueOffline",
         [](ConnectionTest& t) {
             // No simulator was started, so nothing answers on the socket.
             t.dialogs.expectAlert(kCannotConnect, kLeave);
             offlineSetup(t);
         },
         false, {kCannotConnect, kSetup}},
        {"RetryAfterTheDeviceCameUp",
         [](ConnectionTest& t) {
             // The device comes up while the box is open. The retry therefore succeeds, and no
             // second box and no offline setup follow.
             t.dialogs.expectAlert(kCannotConnect, kConnectionRetry, [&t](const auto&) { t.startSim(); });
         },
         true, {kCannotConnect}},
        {"SilentApplication",
         [](ConnectionTest& t) {
             // Here the link opens but the version read gets nowhere, which has to give a
             // different alert from a missing device.
             t.startSim([](ZeqSimDevice& d) { d.config.silent_application = true; });
             t.dialogs.expectAlert(kCannotRead, kLeave);
             offlineSetup(t);
         },
         false, {kCannotRead, kSetup}},
        {"FirmwareTooOld",
         [](ConnectionTest& t) {
             // Minor version 0 is refused as too old and 2, in the next case, as too new; the
             // online cases show that the simulator's own value is accepted.
             t.startSim([](ZeqSimDevice& d) { d.config.fw_minor = 0; });
             t.dialogs.expectAlert(kTooOld, kContinue);
             offlineSetup(t);
         },
         false, {kTooOld, kSetup}},
        {"FirmwareTooNew",
         [](ConnectionTest& t) {
             t.startSim([](ZeqSimDevice& d) { d.config.fw_minor = 2; });
             t.dialogs.expectAlert(kTooNew, kContinue);
             offlineSetup(t);
         },
         false, {kTooNew, kSetup}},
        {"StandbyRetryThenPowerOn",
         [](ConnectionTest& t) {
             t.startSim([](ZeqSimDevice& d) { d.power = 0; });
             // The first retry finds the device still in standby, so the same box returns. The
             // second one's callback switches the power on before "Retry" is answered, and the
             // start goes through.
             t.dialogs.expectAlert(kStandby, kConnectionRetry);
             t.dialogs.expectAlert(kStandby, kConnectionRetry, [&t](const auto&) {
                 t.sim.withDevice([](ZeqSimDevice& d) { d.power = d.running_power(); });
             });
         },
         true, {kStandby, kStandby}},
        {"StandbyContinueOffline",
         [](ConnectionTest& t) {
             t.startSim([](ZeqSimDevice& d) { d.power = 0; });
             t.dialogs.expectAlert(kStandby, kLeave);
             offlineSetup(t);
         },
         false, {kStandby, kSetup}},
    };
}
} // namespace

INSTANTIATE_TEST_SUITE_P(Connection, StartupScenario, ::testing::ValuesIn(startupCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The box says what the link needs here, as Setwright's does: the driver
// library it loads by name, and the other program that may hold the link.
TEST_F(ConnectionTest, CannotConnectNamesTheDriverLibrary)
{
    // The value is copied at once, because setenv may invalidate the pointer that getenv returned.
    const char* previous = std::getenv("ZEQ_D2XX_LIBRARY");
    const std::string kept = previous != nullptr ? previous : "";
    for (const char* library : {"/nowhere/libftd2xx.so", ""}) {
        SCOPED_TRACE(library);
        setenv("ZEQ_D2XX_LIBRARY", library, 1);
        // A new delegate for each round, made after the variable is set, so that nothing from the
        // previous round's library name is carried over.
        delegate = std::make_unique<MEZDelegate>();
        juce::String message;
        // Captured in the callback because the last recorded dialog after startUp is the
        // loudspeaker setup, not this alert.
        dialogs.expectAlert(kCannotConnect, kLeave, [&message](const auto& r) { message = r.message; });
        offlineSetup(*this);
        startUp();
        const juce::String expected = *library != 0 ? library : "libftd2xx.so";
        EXPECT_TRUE(message.contains("USB-serial driver library is not installed (" + expected)) << message;
        EXPECT_TRUE(message.contains("ZEQ_D2XX_LIBRARY")) << message;
        EXPECT_TRUE(message.contains("- ZEQ is not connected\n- Setwright is open")) << message;
    }
    setenv("ZEQ_D2XX_LIBRARY", kept.c_str(), 1);
}

TEST_F(ConnectionTest, OfflineTakesTheConfigurationChosenInTheFullDialog)
{
    dialogs.expectAlert(kCannotConnect, kLeave);
    dialogs.expectAlert(kSetup, kContinue, chooseThreeWithSub);
    startUp();

    const auto setup = dialogs.last();
    EXPECT_TRUE(setup.withCustom);
    EXPECT_EQ(setup.message, "See Chapter 4 of the Owner's Manual");
    ASSERT_EQ(setup.buttons.size(), 1u);
    EXPECT_EQ(setup.buttons[0].text, "Continue");

    const zeq_speaker_config& chosen = delegate->project.speaker_config;
    EXPECT_EQ(chosen.speaker_fmt, 2);
    EXPECT_EQ(chosen.sub, 1);
    EXPECT_NE(chosen.fc_map, 0);
    EXPECT_NE(chosen.sub_map & 0x8000, 0);
    // A comparison of the raw bytes, so the global record has to be a complete copy of the
    // delegate's, padding included.
    EXPECT_EQ(std::memcmp(&currentProject.speaker_config, &chosen, sizeof chosen), 0);

    // The start-up values this sequence sets itself.
    const MeasurementSettings& m = delegate->project.measurement;
    EXPECT_STREQ(m.names_spk[0], "FL");
    EXPECT_STREQ(m.names_spk[1], "FR");
    EXPECT_EQ(delegate->project.display.spk_include, firstBits(m.nchan_spk));
    EXPECT_EQ(delegate->project.display.mic_include, firstBits(m.nchan_mic));
    EXPECT_EQ(m.nrooms, 1);
    EXPECT_EQ(m.rooms[0], firstBits(m.nchan_spk));
    EXPECT_EQ(m.center_channel, 2); // FL, FR, FC, SUB
    // Start values of the four clarity bands: band 0 has -3 dB and 800 ms, band 3 has -6 dB and
    // 300 ms. The expected level is worked out from them with the room model itself.
    const float gains[] = {-3, -4, -5, -6};
    const float times[] = {800, 600, 400, 300};
    for (int b = 0; b < 4; ++b)
        EXPECT_FLOAT_EQ(delegate->clarityBandLevels[b], roomfit_model_level(48000, 512, 40, gains[b], times[b]));
    // The saved-state snapshot is the start-up state.
    EXPECT_EQ(std::memcmp(&savedProject, &currentProject, sizeof savedProject), 0);
}

TEST_F(ConnectionTest, UnreadablePowerStateEndsTheProcess)
{
    startSim();
    // Overrides the power-state request, whose payload is 01 00.
    sim.onApplication(1, 0, [](ZeqSimDevice&, const bytes&, bytes&) { return false; });
    // The trap turns the process exit into an exception, so connect must not return normally. The
    // exit is also silent: no dialog may have been shown before it.
    try {
        delegate->connect();
        FAIL() << "connect returned";
    } catch (const FatalExitCalled& e) {
        EXPECT_EQ(e.status, -1);
    }
    EXPECT_TRUE(dialogs.requests().empty());
}

// The offline set-up by the model the software type stands for.
TEST_F(ConnectionTest, OfflineSetupChoiceByModel)
{
    struct Row
    {
        int32_t softwareType;
        bool dialog;
        bool list; // the list dialog, else the full one
    };
    const Row rows[] = {{2000, false, false}, {4000, true, true}, {8000, true, false}, {16000, true, false}};

    // One failed connect serves all rows, since connectedDevice stays null; the loop repeats only
    // the start-up state with a different software type.
    dialogs.expectAlert(kCannotConnect, kLeave);
    delegate->connect();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.softwareType);
        softwareType = row.softwareType;
        const size_t before = dialogs.requests().size();
        bool sawList = false;
        bool sawFull = false;
        if (row.dialog)
            dialogs.expectAlert(kSetup, kContinue, [&](const ScriptedDialogs::Request& r) {
                sawList = dynamic_cast<ZEQLoudspeakerSetupDialogList*>(r.custom) != nullptr;
                sawFull = dynamic_cast<ZEQLoudspeakerSetupDialogFull*>(r.custom) != nullptr;
            });
        delegate->initStartupState(delegate->project);
        EXPECT_EQ(dialogs.requests().size() - before, row.dialog ? 1u : 0u);
        EXPECT_EQ(sawList, row.dialog && row.list);
        EXPECT_EQ(sawFull, row.dialog && !row.list);
        EXPECT_EQ(delegate->project.software_type, row.softwareType);
        if (!row.dialog) {
            // Without a dialog the setup is fixed: format 0, no subwoofer, and front left and
            // right on outputs 0 and 1, which are the masks 1 and 2.
            const zeq_speaker_config& c = delegate->project.speaker_config;
            EXPECT_EQ(c.speaker_fmt, 0);
            EXPECT_EQ(c.sub, 0);
            EXPECT_EQ(c.fl_map, 1);
            EXPECT_EQ(c.fr_map, 2);
        }
    }
}

// ---- Online start ----

TEST_F(ConnectionTest, OnlineStartReadsTheDeviceAndTakesItsLoudspeakerSetup)
{
    startSim([](ZeqSimDevice& d) {
        // The entries of 7.2 are 16-bit output masks, low byte first: the bytes 00 80 at index 15
        // become sub_map 0x8000. Indices 0, 1 and 2 fill the front left, right and centre maps.
        d.params.set(7, 0, {}, {2, 1}); // format "3", subwoofer on
        d.params.set(7, 2, {0}, {0x01, 0x00});
        d.params.set(7, 2, {1}, {0x02, 0x00});
        d.params.set(7, 2, {2}, {0x04, 0x00});
        d.params.set(7, 2, {15}, {0x00, 0x80});
    });
    startUp();

    ASSERT_NE(connectedDevice, nullptr);
    EXPECT_TRUE(dialogs.requests().empty());
    EXPECT_TRUE(logged({0x00, 0x06})); // version
    EXPECT_TRUE(logged({0x01, 0x00})); // power state
    EXPECT_TRUE(logged(kCalibrationOn));
    EXPECT_TRUE(sim.device().params.get(2, 20) == bytes {1});

    const zeq_speaker_config& c = delegate->project.speaker_config;
    EXPECT_EQ(c.speaker_fmt, 2);
    EXPECT_EQ(c.sub, 1);
    EXPECT_EQ(c.multi_room, 0);
    EXPECT_EQ(c.fl_map, 0x0001);
    EXPECT_EQ(c.fr_map, 0x0002);
    EXPECT_EQ(c.fc_map, 0x0004);
    EXPECT_EQ(c.rl_map, 0);
    EXPECT_EQ(c.rr_map, 0);
    EXPECT_EQ(c.sub_map, 0x8000);
    EXPECT_EQ(delegate->project.mixer.neq, 6);
}

TEST_F(ConnectionTest, MultiRoomSetupGivesOneRoomPerZone)
{
    // Two rooms on four connectors: FL and FR copied to connectors 2 and 3.
    startSim([](ZeqSimDevice& d) {
        // A second byte of 2 turns on multi_room, where 1 in the test above turned on the
        // subwoofer. The mask 0x05 is outputs 0 and 2, and 0x0A is outputs 1 and 3. Each room
        // takes one output from each mask: 0 and 1 give 0x3, 2 and 3 give 0xC.
        d.params.set(7, 0, {}, {0, 2});
        d.params.set(7, 2, {0}, {0x05, 0x00});
        d.params.set(7, 2, {1}, {0x0A, 0x00});
    });
    startUp();
    ASSERT_NE(connectedDevice, nullptr);
    const MeasurementSettings& m = delegate->project.measurement;
    EXPECT_EQ(delegate->project.speaker_config.multi_room, 1);
    EXPECT_EQ(m.nrooms, 2);
    EXPECT_EQ(m.nchan_spk, 4);
    EXPECT_EQ(m.rooms[0], 0x3u); // the loudspeakers on outputs 0 and 1
    EXPECT_EQ(m.rooms[1], 0xCu); // their copies on 2 and 3
    EXPECT_EQ(currentProject.measurement.nrooms, 2);
}

// ---- Communication errors ----

TEST_F(ConnectionTest, DeadLinkGoOfflineAsksOnce)
{
    // Going offline turns settings read from the device, 1, into 2; the values 0 and 2 stay as
    // they are.
    struct Row
    {
        int32_t sourceBefore;
        int32_t sourceAfter;
    };
    for (const Row row : {Row {1, 2}, Row {0, 0}, Row {2, 2}}) {
        SCOPED_TRACE(row.sourceBefore);
        startSim();
        delegate->connect();
        ASSERT_NE(connectedDevice, nullptr);
        sim.stop();
        // Set after connecting, so that it is the value the error handling finds.
        deviceSettingsSource = row.sourceBefore;
        const int before = alertsTitled(kConnectionCommError);
        dialogs.expectAlert(kConnectionCommError, kLeave);
        delegate->handleCommError();
        EXPECT_EQ(alertsTitled(kConnectionCommError) - before, 1);
        EXPECT_EQ(connectedDevice, nullptr);
        EXPECT_EQ(deviceSettingsSource, row.sourceAfter);
        const auto r = dialogs.last();
        ASSERT_EQ(r.buttons.size(), 2u);
        EXPECT_EQ(r.buttons[0].text, "Retry");
        EXPECT_EQ(r.buttons[1].text, "Go to Offline Mode");
    }
}

TEST_F(ConnectionTest, RetryAfterARestartReopensWithoutCalibrationModeOn)
{
    startSim();
    delegate->connect();
    ASSERT_NE(connectedDevice, nullptr);
    sim.stop();
    // Forgets the first connection, so the checks below see only what the reopening sent.
    sim.clearLog();
    dialogs.expectAlert(kConnectionCommError, kConnectionRetry, [this](const auto&) { startSim(); });
    delegate->handleCommError();
    ASSERT_NE(connectedDevice, nullptr);
    // The reopened device has to work on the same global record as before, not on one of its own.
    EXPECT_EQ(&connectedDevice->record(), &deviceRecord);
    EXPECT_TRUE(logged({0x00, 0x06})); // reopened: the version read of the open
    EXPECT_FALSE(logged(kCalibrationOn));
}

// "Retry" opens the device behind a progress window with "Cancel": a device
// that does not answer takes many seconds to give up on. Cancelling shows the
// box again at once; the next "Retry" opens the device once it answers.
TEST_F(ConnectionTest, RetryShowsThatItIsTryingAndCanBeCancelled)
{
    startSim();
    delegate->connect();
    ASSERT_NE(connectedDevice, nullptr);
    sim.setHung(true);
    // The first run is cancelled at its third poll, which brings the box back. Its callback wakes
    // the device and, with -1, turns the cancelling off, so the second run can finish.
    tasks.cancelAfterPolls(3);
    dialogs.expectAlert(kConnectionCommError, kConnectionRetry);
    dialogs.expectAlert(kConnectionCommError, kConnectionRetry, [this](const auto&) {
        EXPECT_EQ(connectedDevice, nullptr);
        sim.setHung(false);
        tasks.cancelAfterPolls(-1);
    });
    delegate->handleCommError(ZEQ_LINK_ERR_IO);
    ASSERT_NE(connectedDevice, nullptr);
    EXPECT_EQ(alertsTitled(kConnectionCommError), 2);
    const std::vector<TaskSpec> runs = tasks.runs();
    ASSERT_EQ(runs.size(), 2u);
    for (const TaskSpec& t : runs) {
        EXPECT_EQ(t.title, "Connecting to ZEQ...");
        EXPECT_TRUE(t.progressBar);
        EXPECT_TRUE(t.cancelButton);
    }
    EXPECT_EQ(tasks.progress(), std::vector<double> {-1.0}); // busy, without a fraction
}

TEST_F(ConnectionTest, QuittingWithADeadLinkAsksOnceAndEnds)
{
    startSim();
    delegate->connect();
    ASSERT_NE(connectedDevice, nullptr);
    sim.stop();
    // The destructor still tries to talk to the device. One answer to leave has to be enough,
    // without a second box.
    dialogs.expectAlert(kConnectionCommError, kLeave);
    delegate.reset();
    EXPECT_EQ(alertsTitled(kConnectionCommError), 1);
    EXPECT_EQ(connectedDevice, nullptr);
}

// ---- Destruction ----

TEST_F(ConnectionTest, DestructorOnlineSwitchesCalibrationModeOffAndCloses)
{
    startSim();
    delegate->connect();
    ASSERT_NE(connectedDevice, nullptr);
    // Makes the front of the log the first thing the destructor sends.
    sim.clearLog();
    delegate.reset();
    EXPECT_EQ(connectedDevice, nullptr);
    ASSERT_FALSE(sim.requests().empty());
    EXPECT_EQ(sim.requests().front().payload, kCalibrationOff);
    EXPECT_TRUE(sim.device().params.get(2, 20) == bytes {0});
}

TEST_F(ConnectionTest, DestructorOfflineClosesNothing)
{
    dialogs.expectAlert(kCannotConnect, kLeave);
    delegate->connect();
    // Started only after the delegate went offline: a device is now within reach, and the
    // destructor must still leave it alone.
    startSim();
    delegate.reset();
    EXPECT_EQ(sim.connections(), 0);
    EXPECT_TRUE(sim.requests().empty());
}
