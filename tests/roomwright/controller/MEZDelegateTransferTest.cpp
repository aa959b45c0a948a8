// Writing the mixer to the simulated device by differences and reading the
// device back; the simulator's request log is the truth.
#include "transfer_support.h"

#include "device/zeq_exchange.h"
#include "device/zeq_validate.h"
#include "roomwright/controller/MixerEqSections.h"

#include <functional>

using namespace transfertest;

namespace
{
// Runs the controller's send and read paths against the simulator and compares the exact frames
// and the state left behind. currentMixer holds what the user wants and sentMixer what the device
// has accepted; a send writes where they differ and brings sentMixer up to date once it succeeds.
// A read goes the other way, from the device records to both mixers. Tests go online first, then
// clear the request log whenever earlier traffic would blur the comparison.
class TransferTest : public ControllerTest
{
};

// One row of the table below: a change made to a mixer that matches the device, and the traffic it
// must cause.
struct Edit
{
    const char* what;
    std::function<void(MixerState&, MeasurementSettings&)> edit;
    std::vector<bytes> expected; // exactly these writes, in order
    std::string warning;          // on standard output
};

// Joins the groups without reordering them, since the expected lists are compared by position.
std::vector<bytes> concat(std::vector<std::vector<bytes>> parts)
{
    std::vector<bytes> out;
    for (auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// An empty list means the edit must cause no traffic at all. Cell writes carry Q times 100, so Q
// 1.00 is 100. Two-byte values go low byte first: 250 Hz is 250, 0, and the bass gain's 0x08, 0x07
// is 1800, which is 120 steps of 0.05 dB below the 1920 that stands for 0 dB, hence -6 dB.
const std::vector<Edit> kEdits = {
    {"nothing changed", [](MixerState&, MeasurementSettings&) {}, {}, ""},
    // The factory cell is OFF at 150 Hz, Q 1.00.
    {"one cell gain", [](MixerState& m, MeasurementSettings&) { m.eq[5][3].gain = -3.0f; },
     {cellWrite(5, 3, 150, 100, -3.0f, 0)}, ""},
    {"-120 dB goes as the device's lowest gain", [](MixerState& m, MeasurementSettings&) { m.gain_trim[0] = -120.0f; },
     outputWrites(0, -12.1f, 0, 0, 0), ""},
    {"loudspeaker 1 plays loudspeaker 0's delay with the sync",
     [](MixerState& m, MeasurementSettings&) {
         m.ch2_uses_ch1_del = 1;
         m.delay_trim[0] = 1.5f;
         // This value must not appear in any frame: with the sync on, outputs 0 and 1 both get
         // 1.5, and output 1 is written although its own delay is ignored.
         m.delay_trim[1] = 7.0f;
     },
     concat({outputWrites(0, 0, 1.5f, 0, 0), outputWrites(1, 0, 1.5f, 0, 0)}), ""},
    {"a subwoofer's size is the device's",
     [](MixerState& m, MeasurementSettings& s) {
         // A bit mask by output: bit 3 makes output 3 a subwoofer, so the size set next is not
         // sent.
         s.subs = 1u << 3;
         m.spk_size[3] = 1;
     },
     {}, ""},
    {"loudspeaker 15 is large", [](MixerState& m, MeasurementSettings&) { m.spk_size[15] = 2; }, {}, ""},
    {"a 300 Hz crossover goes as 250 Hz", [](MixerState& m, MeasurementSettings&) { m.cross_over_1.f_Hz = 300.0f; },
     {{0x45, 1, 0, 1}, {0x45, 2, 0, 250, 0}},
     "Warning: invalid values found in xover 1. Replaced by valid values.\n"},
    {"center alone, then the presets are applied", [](MixerState& m, MeasurementSettings&) { m.center = 0.5f; },
     {{0x42, 4, 0, 13}, {0x42, 14}}, ""},
    {"tone control alone applies nothing", [](MixerState& m, MeasurementSettings&) { m.bass_gain = -6.0f; },
     {{0x42, 6, 0, 0x08, 0x07}}, ""},
    // Values the device would refuse arrive in its range.
    {"subsonic 10 Hz is off", [](MixerState& m, MeasurementSettings&) { m.bass_hp_Hz = 10.0f; },
     {{0x44, 6, 0, 0}}, ""},
    {"a cell at 22 kHz", [](MixerState& m, MeasurementSettings&) { m.eq[3][1] = {5, 22000.0f, 0.0f, 1.0f}; },
     {cellWrite(3, 1, 20000, 100, 0.0f, 1)},
     "Warning: invalid values found in EQ 1 for channel 3. Replaced by valid values.\n"},
    {"+15 dB goes as +12 dB", [](MixerState& m, MeasurementSettings&) { m.gain_trim[4] = 15.0f; },
     outputWrites(4, 12.0f, 0, 0, 0), ""},
    {"no sub overhead chosen", [](MixerState& m, MeasurementSettings&) { m.sub_overhead_dB = 1000.0f; }, {}, ""},
};
} // namespace

TEST_F(TransferTest, OfflineNothingChangesNotEvenTheBypass)
{
    // A bell in the selected cell with the bypass on gives the bypass something to change. If it
    // were applied before the check for a device, the comparison with the snapshot below would
    // fail.
    currentMixer.eq[0][0] = {5, 1000.0f, -3.0f, 1.41f};
    currentProject.display.spk_select = 0;
    currentProject.display.eq_select = 0;
    currentProject.display.bypass_selected_eq = 1;
    currentMixer.gain_trim[2] = -6.0f;
    const MixerState before = currentMixer;
    delegate->sendToZEQ(false);
    delegate->sendToZEQ(true);
    EXPECT_TRUE(same(currentMixer, before));
    // The unsent -6 dB must not be booked as accepted, or a later send would see no difference and
    // skip it.
    EXPECT_EQ(sentMixer.gain_trim[2], 0.0f);
    EXPECT_TRUE(requests().empty());
    EXPECT_TRUE(tasks.runs().empty());
}

TEST_F(TransferTest, EachEditSendsExactlyItsWritesInBothForms)
{
    goOnline();
    const MixerState base = currentMixer;
    // Precondition for the whole table: with both mixers equal, the only differences a row can
    // send are its own.
    ASSERT_TRUE(same(sentMixer, base)); // the first send after a read sends nothing
    const MeasurementSettings measurement = currentProject.measurement;

    for (const Edit& e : kEdits) {
        for (bool withProgress : {false, true}) {
            // Both mixers are put back for each form, because the previous send has moved
            // sentMixer to the edited values and the second form would then find nothing to send.
            // The measurement settings are reset too, as one row changes them.
            currentMixer = base;
            sentMixer = base;
            currentProject.measurement = measurement;
            e.edit(currentMixer, currentProject.measurement);
            // Values out of range are corrected only on their way to the device. This copy shows
            // that the user's mixer still holds, say, +15 dB after +12 dB was sent.
            const MixerState edited = currentMixer;
            sim.clearLog();
            const std::string out = stderrOf([&] { delegate->sendToZEQ(withProgress); });
            EXPECT_EQ(requests(), e.expected) << e.what << (withProgress ? " (task)" : " (direct)");
            EXPECT_EQ(out, e.warning) << e.what;
            EXPECT_TRUE(same(currentMixer, edited)) << e.what << ": the mixer keeps its own values";
        }
    }
    EXPECT_EQ(dialogs.requests().size(), 0u);
    ASSERT_FALSE(tasks.runs().empty());
    // The last run is checked because going online has already run a read task.
    EXPECT_EQ(tasks.runs().back().title, "Sending data to ZEQ...");
}

TEST_F(TransferTest, SentValuesAreNotSentAgain)
{
    goOnline();
    currentMixer.gain_trim[2] = -4.5f;
    currentMixer.eq[2][0] = {5, 1000.0f, -3.0f, 1.41f};
    delegate->sendToZEQ(false);
    // The gain edit rewrites its output's four values and the cell edit adds one write, which
    // makes five.
    EXPECT_EQ(writes().size(), 5u);
    EXPECT_TRUE(same(sentMixer, currentMixer));
    sim.clearLog();
    delegate->sendToZEQ(false);
    EXPECT_TRUE(requests().empty());
}

TEST_F(TransferTest, BypassOfALinkedBellTurnsOffEveryLinkedCell)
{
    goOnline();
    for (int c = 0; c < 3; ++c) {
        currentMixer.eq[c][0] = {5, 1000.0f, -3.0f, 1.41f};
        currentMixer.grps[c][0] = 1;
    }
    // Sends the linked bells first, so that the bypass is the only difference left for the next
    // send.
    delegate->sendToZEQ(false);
    sim.clearLog();

    // The middle loudspeaker is selected, yet cells on both sides of it must go off as well
    // because they share its group. The frames keep frequency, Q and gain; only the type becomes
    // 0.
    currentProject.display.spk_select = 1;
    currentProject.display.eq_select = 0;
    currentProject.display.bypass_selected_eq = 1;
    delegate->sendToZEQ(false);
    EXPECT_EQ(requests(), (std::vector<bytes> {cellWrite(0, 0, 1000, 141, -3.0f, 0), cellWrite(1, 0, 1000, 141, -3.0f, 0),
                                               cellWrite(2, 0, 1000, 141, -3.0f, 0)}));
    for (int c = 0; c < 3; ++c) {
        // The bypass works on what is sent, not on the user's mixer. currentMixer keeps type 5 and
        // sentMixer records 0, so a send without the bypass finds the cells different and restores
        // them.
        EXPECT_EQ(currentMixer.eq[c][0].type, 5) << c;
        EXPECT_EQ(sentMixer.eq[c][0].type, 0) << c;
    }
}

TEST_F(TransferTest, BypassTakesSecondSectionsAlongAndLeavesPassFilters)
{
    // Calls the bypass directly, without a device. Everything is zeroed, so no groups are set and
    // cell 3 can go off only as the second section belonging to cell 0.
    MixerState mixer {};
    mixer.neq = 6;
    mixer.eq[0][0] = {9, 500.0f, -3.0f, 1.0f};
    mixer.eq[0][3] = {10, 500.0f, -3.0f, 0.7f};
    mixer.eq[1][0] = {26, 80.0f, 0.0f, 1.0f};
    DisplayState display {};
    display.bypass_selected_eq = 1;
    display.spk_select = 0;
    display.eq_select = 0;
    bypassSelectedEq(mixer, display, 2);
    EXPECT_EQ(mixer.eq[0][0].type, 0);
    EXPECT_EQ(mixer.eq[0][3].type, 0);
    display.spk_select = 1;
    bypassSelectedEq(mixer, display, 2);
    // The selected cell holds a pass filter here, which the bypass leaves as it is.
    EXPECT_EQ(mixer.eq[1][0].type, 26);
}

TEST_F(TransferTest, AFailureLeavesLaterValuesUnsentAndRetryResendsThemAll)
{
    goOnline();
    currentMixer.gain_trim[0] = -3.0f;
    currentMixer.eq[3][1].gain = -2.0f;
    currentMixer.center = 0.5f;
    // The full sequence in sending order: output values, cell, center, then the frame that applies
    // the presets.
    const std::vector<bytes> all = concat({outputWrites(0, -3.0f, 0, 0, 0), {cellWrite(3, 1, 150, 100, -2.0f, 0)},
                                           {{0x42, 4, 0, 13}, {0x42, 14}}});
    const MixerState before = sentMixer;

    sim.inject(zeqtest::ZeqSimFault::drop_reply, 4); // every attempt of the first write
    // The callback runs while the box is up, between the failure and the retry. It checks the
    // failed round and clears the log, so the comparison after the send sees only the retry.
    dialogs.expectAlert(kCommError, kRetry, [&](const ScriptedDialogs::Request&) {
        const std::vector<bytes> sent = writes();
        ASSERT_FALSE(sent.empty());
        // Repeated attempts are identical, so a frame that differs from the first would be a later
        // write sent in spite of the failure.
        for (const bytes& b : sent)
            EXPECT_EQ(b, all.front()) << "nothing after the failed write";
        // Nothing of the failed round counts as accepted; that is why the retry sends the whole
        // difference again.
        EXPECT_TRUE(same(sentMixer, before));
        sim.clearLog();
    });
    delegate->sendToZEQ(false);

    ASSERT_NE(connectedDevice, nullptr);
    EXPECT_EQ(writes(), all);
    EXPECT_EQ(sentMixer.gain_trim[0], -3.0f);
    EXPECT_EQ(dialogs.pending(), 0);
}

TEST_F(TransferTest, AFailureEndingOfflineKeepsTheMixer)
{
    goOnline();
    currentMixer.gain_trim[0] = -3.0f;
    const MixerState edited = currentMixer;
    const MixerState before = sentMixer;
    sim.inject(zeqtest::ZeqSimFault::drop_reply, 4);
    dialogs.expectAlert(kCommError, 0); // "Go to Offline Mode"
    delegate->sendToZEQ(true);
    EXPECT_EQ(connectedDevice, nullptr);
    // After going offline the two mixers still differ: the edit stays with the user, while
    // sentMixer keeps the last values the device accepted.
    EXPECT_TRUE(same(sentMixer, before));
    EXPECT_TRUE(same(currentMixer, edited));
}

TEST_F(TransferTest, ReadGivesTheDeviceRecordsAndTheMixerBuiltFromThem)
{
    sim.withDevice([](zeqtest::ZeqSimDevice& d) {
        d.params.set(4, 0, {3}, gainBytes(-5.0f));                     // output 3 gain
        d.params.set(4, 6, {}, {40, 0});                               // subsonic 40 Hz
        // Low byte first: 0xE8, 0x03 is 1000 Hz, 200 is Q 2.00 times 100, and 0x80, 0x07 is 1920,
        // the value for 0 dB. The last byte is the type.
        d.params.set(6, 0, {2, 0}, {0xE8, 0x03, 200, 0, 0x80, 0x07, 24}); // 1000 Hz, Q 2, 0 dB, type 24
    });
    goOnline();
    EXPECT_EQ(deviceSettingsSource, 1);
    EXPECT_EQ(deviceCalibration.num_channels, 16u);
    EXPECT_EQ(deviceCalibration.channel[3].gain_dB, -5.0f);
    EXPECT_EQ(deviceCalibration.channel[2].eq[0].type, 24);
    EXPECT_EQ(deviceCalibration.subsonic_freq_Hz, 40.0f);
    EXPECT_EQ(currentMixer.gain_trim[3], -5.0f);
    EXPECT_EQ(currentMixer.bass_hp_Hz, 40.0f);
    EXPECT_EQ(currentMixer.eq[2][0].type, 26); // a device type 24 reads back as the library's 26
    EXPECT_EQ(currentMixer.eq[2][0].freq, 1000.0f);
    EXPECT_EQ(currentMixer.eq[2][0].qfct, 2.0f);
    // Both mixers come from the same read, so a send straight after it has nothing to write.
    EXPECT_TRUE(same(sentMixer, currentMixer));

    // What a second reader of the device gets, validated.
    zeq_calibration calibration {};
    ASSERT_EQ(connectedDevice->exchange([&](zeq_device& d) { return zeq_read_calibration(&d, &calibration); }), 0);
    // The controller's own record is stored validated, so the fresh one has to pass through the
    // same step before the bytes can match.
    zeq_calibration_validate(&calibration, &calibration);
    EXPECT_EQ(std::memcmp(&calibration, &deviceCalibration, sizeof calibration), 0);
    zeq_presets presets {};
    ASSERT_EQ(connectedDevice->exchange([&](zeq_device& d) { return zeq_read_presets(&d, &presets); }), 0);
    zeq_presets_validate(&presets, &presets);
    EXPECT_EQ(std::memcmp(&presets, &devicePresets, sizeof presets), 0);
    ASSERT_FALSE(tasks.runs().empty());
    // The first run is the read that going online starts.
    EXPECT_EQ(tasks.runs().front().title, "Reading data from ZEQ...");
}

TEST_F(TransferTest, OrphanSectionsAreRemovedSentAndReadAgain)
{
    // An 18 dB shelving first section without its second.
    sim.withDevice([](zeqtest::ZeqSimDevice& d) { d.params.set(6, 0, {1, 0}, {0xF4, 0x01, 100, 0, 0x44, 0x07, 9}); });
    dialogs.expectAlert("WARNING!", 1);
    // Connects by hand instead of through goOnline, which would do the read itself; here the read
    // under test is the explicit call below.
    ASSERT_EQ(zeq_open(&deviceRecord, ZEQ_OPEN_BAUD), 0);
    attachConnectedDevice();
    sim.clearLog();
    delegate->readFromZEQ();
    EXPECT_EQ(dialogs.last().message, "Removed invalid EQs in ZEQ.");
    EXPECT_EQ(currentMixer.eq[1][0].type, 0);
    EXPECT_TRUE(same(sentMixer, currentMixer));
    EXPECT_EQ(sim.device().params.get(6, 0, {1, 0}).back(), 0); // the device holds OFF now
    // Type 9 was read at first, so a 0 here can only come from the record being refreshed after
    // the correction was sent.
    EXPECT_EQ(deviceCalibration.channel[1].eq[0].type, 0);     // read again

    // A failing re-read keeps the record read before.
    sim.withDevice([](zeqtest::ZeqSimDevice& d) { d.params.set(6, 0, {1, 0}, {0xF4, 0x01, 100, 0, 0x44, 0x07, 9}); });
    // The fault is installed from the box's callback, when the first read is already complete, so
    // that only the read after the correction fails.
    dialogs.expectAlert("WARNING!", 1, [&](const ScriptedDialogs::Request&) {
        sim.onApplication(6, 2, [](zeqtest::ZeqSimDevice&, const bytes&, bytes&) { return false; });
    });
    delegate->readFromZEQ();
    EXPECT_EQ(deviceCalibration.num_channels, 16u);
    EXPECT_EQ(deviceCalibration.num_eq, 6u);
    // Still the first read's content: type 9 at 500 Hz (0xF4, 0x01), not a half-filled or empty
    // record.
    EXPECT_EQ(deviceCalibration.channel[1].eq[0].type, 9);
    EXPECT_EQ(deviceCalibration.channel[1].eq[0].freq_Hz, 500.0f);
}

TEST_F(TransferTest, OfflineReadShowsTheAlert)
{
    dialogs.expectAlert("Alert", 1);
    // A snapshot for a byte-by-byte comparison, showing that the refused read leaves the record
    // untouched.
    const zeq_calibration before = deviceCalibration;
    delegate->readFromZEQ();
    EXPECT_EQ(dialogs.last().message, "To read parameters from ZEQ, restart Roomwright with ZEQ connected");
    EXPECT_EQ(std::memcmp(&before, &deviceCalibration, sizeof before), 0);
    EXPECT_TRUE(tasks.runs().empty());
}

TEST_F(TransferTest, ProcessingSwitchesOfTheFirstPreset)
{
    goOnline();
    currentMixer.apply_bm = 1;
    currentMixer.apply_eq = 1;
    currentMixer.apply_trim = 0;
    currentMixer.apply_corvastic = 1;
    currentMixer.apply_tc = 1;
    // With true, every switch goes out as off whatever the mixer says; with false, the mixer's own
    // switches follow. 0x1B is 1 + 2 + 8 + 16: four of the five are on, and the missing 4 is the
    // trim, the only one set to 0.
    delegate->sendProcessingSwitches(true);
    delegate->sendProcessingSwitches(false);
    EXPECT_EQ(requests(), (std::vector<bytes> {{0x42, 10, 0, 0x00}, {0x42, 10, 0, 0x1B}}));
}
