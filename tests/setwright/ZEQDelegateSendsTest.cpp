// The delegate's sends against the simulated device: the exact requests of
// each operation (the simulator's log), offline behaviour, and the
// communication-error loop with Retry, offline and a refused value.
#include "SetwrightSimTest.h"

#include <functional>

#include "device/zeq_encoding.h"
#include "device/zeq_formats.h"
#include "zeq_sim_commands.h"

using namespace setwrighttest;

namespace {

// Alerts are scripted by these exact texts, so a changed wording in the application has to be
// changed here as well.
const char* const sendsCommError = "An error occurred while communicating with ZEQ.\n";
const char* const refused = "ZEQ did not accept the value.";
const char* const sendsReconnected = "ZEQ is connected again.";
// One failed transaction: the request and its three repeats go unanswered.
constexpr int silencesPerFailure = 4;

// Builds a write request: bit 0x40 is set in the group byte, then come the id and the data. Group
// 6, id 0 thus begins with the bytes 0x46, 0x00.
bytes writeOf(int group, int id, bytes rest = {})
{
    bytes b = { (uint8_t)(group | 0x40), (uint8_t)id };
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}
// The same layout without bit 0x40. The data of a read carries only an index, as in readOf(3, 6, {
// input }).
bytes readOf(int group, int id, bytes rest = {})
{
    bytes b = { (uint8_t)group, (uint8_t)id };
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}
// Low byte first, and only the lower 16 bits are kept: 1140 is 0x0474 and becomes 0x74, 0x04.
bytes u16(int v) { return { (uint8_t)(v & 0xff), (uint8_t)((v >> 8) & 0xff) }; }
// Joins the parts in the order given, so an expected request can be written as header, 16-bit
// values and single bytes.
bytes cat(std::initializer_list<bytes> parts)
{
    bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
// Uses the application's own encoder, so expectations built with it check where a gain goes, not
// how it is coded. The literal codes in the tests pin the scale: 0 dB is 1920 and -39 dB is 1140,
// which makes 20 steps per dB.
int gainCode(float dB)
{
    int code = 0;
    zeq_encode_gain(dB, &code);
    return code;
}

// Keeps the order of the log and takes reads as well as writes, because the write bit plays no
// part in the comparison. Use isWrite on the result where the two must be told apart.
std::vector<bytes> withId(const std::vector<bytes>& log, int group, int id)
{
    std::vector<bytes> out;
    for (const auto& p : log)
        if (groupOf(p) == group && idOf(p) == id)
            out.push_back(p);
    return out;
}

// Each test starts online from the same configuration and volume with an empty log, so the first
// takeRequests() holds nothing but the test's own traffic. Most tests then compare three places
// after a send: the requests, the delegate's mirror and the pages.
class SendsTest : public SetwrightSimTest
{
protected:
    void SetUp() override
    {
        SetwrightSimTest::SetUp();
        startOnline();
        // Known starting points: "5-I + 4H" with the subwoofer, volume -40 dB.
        useFiveIPlusFourH();
        zeq_control control = delegate().getMirror().control;
        control.volume_dB = -40.0f;
        // Sent without the limit on rises, so that -40 dB is reached from whatever volume the
        // start-up left.
        delegate().sendControl(control, false);
        // Must come last: the start-up read and the two preparations above are requests too and
        // would precede those of the test.
        sim_.clearLog();
    }
    // The apply check of preset p: the current input, its preset.
    std::vector<bytes> applyCheck()
    {
        // The active input is taken from the mirror at the time of the call, so build the
        // expectation while that input is still the active one.
        const int input = delegate().getMirror().control.input;
        return { readOf(1, 1), readOf(3, 6, { (uint8_t)input }) };
    }
    // Gives access to the pages, to check what a send has shown to the user besides what it
    // stored.
    ZEQMainComponent& main() { return *dynamic_cast<ZEQMainComponent*>(window->getContentComponent()); }
};

} // namespace

// sendEQ takes the channel as the page counts it and translates it; both the request and the
// mirror must use the output number, here 9 for page channel 5.
TEST_F(SendsTest, EqualiserCell)
{
    // Page channel 2 is output FC (2) in the "5-I + 4H" order; channel 5 is FLH (9).
    juce::StringArray names;
    juce::Array<int> flags;
    delegate().getOutputChannelLists(names, flags);
    ASSERT_EQ(delegate().getChannel(5), 9);
    delegate().sendEQ({ 1, 1000.0f, -3.0f, 2.0f }, 5, 1);
    const auto log = takeRequests();
    ASSERT_EQ(log.size(), 1u);
    // The cell is given as type, frequency, gain, Q but travels as frequency, Q, gain, type, after
    // the output and the cell index. Q goes in hundredths, so 2.0 becomes 200.
    EXPECT_EQ(log[0], cat({ writeOf(6, 0, { 9, 1 }), u16(1000), u16(200), u16(gainCode(-3.0f)), { 1 } }));
    EXPECT_EQ(delegate().getMirror().calibration.channel[9].eq[1].freq_Hz, 1000.0f);

}

// Each row uses an index equal to the count, the smallest one that is out of range. The send must
// then only report to stderr, leaving device and mirror alone.
TEST_F(SendsTest, IndexesBeyondTheCountsChangeNothing)
{
    // A copy, not a reference: a reference would follow the mirror and the comparisons at the end
    // could never fail.
    const ZEQDeviceMirror before = delegate().getMirror();
    struct Row
    {
        std::function<void()> send;
        const char* message;
    };
    const Row rows[] = {
        { [&] { delegate().sendEQ({ 1, 500.0f, 0.0f, 1.0f }, 5, 6); }, "Error: invalid EQ index (6 >= 6)\n" },
        { [&] { delegate().sendInput(before.inputs.input[0], 16); }, "Error: invalid input index (16 >= 16)\n" },
        { [&] { delegate().sendPreset(before.presets.preset[0], 5); }, "Error: invalid preset index (5 >= 5)\n" },
    };
    // Stderr is captured anew for each row, so each message is compared by itself.
    for (const Row& row : rows) {
        ::testing::internal::CaptureStderr();
        row.send();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), row.message);
    }
    EXPECT_TRUE(takeRequests().empty());
    EXPECT_TRUE(sameRecord(delegate().getMirror().calibration, before.calibration));
    EXPECT_TRUE(sameRecord(delegate().getMirror().inputs, before.inputs));
    EXPECT_TRUE(sameRecord(delegate().getMirror().presets, before.presets));
}

TEST_F(SendsTest, QOutOfRangeGoesOutInRangeWithoutABox)
{
    delegate().sendEQ({ 1, 1000.0f, 0.0f, 25.0f }, 0, 0);
    const auto log = takeRequests();
    ASSERT_EQ(log.size(), 1u);
    // Q 25 is limited to 20 and goes out as 2000; 1920 is the code of 0 dB. The mirror has to hold
    // the limited value too, so that it agrees with the device.
    EXPECT_EQ(log[0], cat({ writeOf(6, 0, { 0, 0 }), u16(1000), u16(2000), u16(1920), { 1 } }));
    EXPECT_EQ(delegate().getMirror().calibration.channel[0].eq[0].Q, 20.0f);
    EXPECT_TRUE(delegate().isOnline());
}

// Lower case becomes upper case, and the characters '@' and '~' become spaces. The mirror keeps
// the converted name, not the typed one.
TEST_F(SendsTest, NamesGoOutInTheDevicesCharacterSet)
{
    zeq_preset preset = delegate().getMirror().presets.preset[4];
    std::strcpy(preset.name, "movie@home");
    delegate().sendPreset(preset, 4);
    const auto names = withId(takeRequests(), 2, 11);
    ASSERT_EQ(names.size(), 1u);
    // After the preset index the name fills 13 bytes, padded with zeros: ten characters of "MOVIE
    // HOME" and three zeros.
    EXPECT_EQ(names[0], writeOf(2, 11, { 4, 'M', 'O', 'V', 'I', 'E', ' ', 'H', 'O', 'M', 'E', 0, 0, 0 }));
    EXPECT_STREQ(delegate().getMirror().presets.preset[4].name, "MOVIE HOME");

    zeq_input input = delegate().getMirror().inputs.input[0];
    std::strcpy(input.name, "tv~1");
    delegate().sendInput(input, 0);
    EXPECT_STREQ(delegate().getMirror().inputs.input[0].name, "TV 1");
    // Looks at the simulated device's stored parameter, which shows that the name arrived and not
    // merely that it was sent.
    EXPECT_EQ(sim_.device().params.get(3, 0, { 0 })[0], 'T');
    EXPECT_TRUE(delegate().isOnline());
}

// The last argument, 1, switches the LFE channel off, and the LFE gain of -10.5 dB is then
// replaced on its way to the device.
TEST_F(SendsTest, BassLevelsWithLfeOff)
{
    delegate().sendBassLevels(30.0f, -5.0f, -10.5f, 2.0f, 1);
    const auto log = takeRequests();
    const std::vector<bytes> expected = {
        writeOf(4, 2, { 1 }), writeOf(4, 6, u16(30)), writeOf(5, 4, u16(gainCode(-5.0f))),
        writeOf(5, 5, u16(0)), writeOf(5, 6, u16(gainCode(2.0f))),
    };
    EXPECT_EQ(log, expected);
    // The mirror holds what the device was told: code 0, which is -96 dB since 1920 - 96 * 20 = 0.
    // The calibration view still returns the level asked for, -10.5 dB.
    EXPECT_EQ(delegate().getMirror().calibration.lfe_gain_dB, -96.0f);
    zeq_calibration view;
    delegate().getCalibrationView(view);
    EXPECT_EQ(view.lfe_gain_dB, -10.5f);
}

// An input is sent whole, seven writes in ascending id order, although only its name and gain
// differ here. Presets behave differently and send only their changes.
TEST_F(SendsTest, InputGoesAsGroupThree)
{
    zeq_input input = delegate().getMirror().inputs.input[4];
    std::strcpy(input.name, "TV BOX");
    input.gain_dB = 2.0f;
    delegate().sendInput(input, 4);
    const auto log = takeRequests();
    // An assertion, since the loop below indexes ids by the log's size and a longer log would run
    // past the array.
    ASSERT_EQ(log.size(), 7u);
    const int ids[] = { 0, 1, 2, 3, 4, 5, 6 }; // name, delay, gain, hide, HDMI, physical, preset
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_TRUE(isWrite(log[i]));
        EXPECT_EQ(groupOf(log[i]), 3);
        EXPECT_EQ(idOf(log[i]), ids[i]);
        EXPECT_EQ(log[i][2], 4);
    }
    EXPECT_STREQ(delegate().getMirror().inputs.input[4].name, "TV BOX");
    // The Inputs and Misc pages were given the stored inputs.
    EXPECT_STREQ(main().getInputsPage().getInputsShown().input[4].name, "TV BOX");
    EXPECT_STREQ(main().getControlsPage().getShown().inputs.input[4].name, "TV BOX");
}

// Each step changes one more thing relative to what the previous step left in the mirror, so the
// steps depend on their order. The two reads of the apply check follow even when nothing had to be
// written.
TEST_F(SendsTest, PresetSendsOnlyWhatDiffers)
{
    const zeq_preset stored = delegate().getMirror().presets.preset[3];

    // Equal: only the apply check.
    delegate().sendPreset(stored, 3);
    EXPECT_EQ(takeRequests(), applyCheck());

    // Only the name.
    zeq_preset named = stored;
    std::strcpy(named.name, "MOVIE");
    delegate().sendPreset(named, 3);
    bytes name = { 'M', 'O', 'V', 'I', 'E', 0, 0, 0, 0, 0, 0, 0, 0 };
    // The changed name is written first and the apply check comes after it.
    std::vector<bytes> expected = { writeOf(2, 11, cat({ { 3 }, name })) };
    for (const auto& b : applyCheck())
        expected.push_back(b);
    EXPECT_EQ(takeRequests(), expected);
    EXPECT_STREQ(main().getSoundSettingsPage().getPresetsShown().preset[3].name, "MOVIE");
    EXPECT_STREQ(main().getInputsPage().getPresetsShown().preset[3].name, "MOVIE");
    EXPECT_STREQ(main().getControlsPage().getShown().presets.preset[3].name, "MOVIE");

    // The six switches go as one byte.
    zeq_preset switched = named;
    // The copy starts from the renamed preset, so the name is equal to the mirror's again and only
    // the switches differ.
    switched.bmgt = !switched.bmgt;
    switched.trim = !switched.trim;
    switched.hide = !switched.hide;
    delegate().sendPreset(switched, 3);
    const zeq_preset_switches sw = zeq_preset_switches_of(&switched);
    // Three switches changed but one write is expected, with the byte built from all the switches
    // of the preset.
    expected = { writeOf(2, 10, { 3, (uint8_t)zeq_encode_preset_switches(&sw) }) };
    for (const auto& b : applyCheck())
        expected.push_back(b);
    EXPECT_EQ(takeRequests(), expected);
}

TEST_F(SendsTest, PresetOfTheActiveInputIsApplied)
{
    const int input = delegate().getMirror().control.input;
    // Taking the preset of the active input makes the apply check find a match, which is what
    // leads to the extra write at the end.
    const int p = delegate().getMirror().inputs.input[input].preset;
    zeq_preset changed = delegate().getMirror().presets.preset[p];
    changed.center = 0.5f;
    delegate().sendPreset(changed, (unsigned)p);
    const auto log = takeRequests();
    // One write for the centre level, two reads for the apply check, and the closing write that
    // applies the presets.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], writeOf(2, 4, { (uint8_t)p, 13 }));
    EXPECT_EQ(log[3], writeOf(2, 14));
}

// The flag limits rises only. From -40 dB a request for -30 dB gives -39 dB, while the later fall
// to -60 dB goes out in one step.
TEST_F(SendsTest, VolumeRisesByOneDecibelAtMost)
{
    zeq_control c = delegate().getMirror().control;
    ASSERT_EQ(c.volume_dB, -40.0f);
    c.volume_dB = -30.0f;
    delegate().sendControl(c, true);
    auto volume = withId(takeRequests(), 1, 2);
    ASSERT_EQ(volume.size(), 1u);
    // -39 dB as a literal code: 1920 - 39 * 20 = 1140.
    EXPECT_EQ(volume[0], cat({ writeOf(1, 2), u16(1140) }));
    // The limited volume is stored and shown. If the mirror held -30 dB, the next rise would be
    // measured from a level the device never had.
    EXPECT_EQ(delegate().getMirror().control.volume_dB, -39.0f);
    EXPECT_EQ(main().getControlsPage().getShown().control.volume_dB, -39.0f);

    c.volume_dB = -60.0f;
    delegate().sendControl(c, true);
    volume = withId(takeRequests(), 1, 2);
    ASSERT_EQ(volume.size(), 1u);
    EXPECT_EQ(volume[0], cat({ writeOf(1, 2), u16(gainCode(-60.0f)) }));

    // Without the flag the rise is taken whole.
    c.volume_dB = -20.0f;
    // From -60 to -20 dB in one step, a rise of 40 dB.
    delegate().sendControl(c, false);
    EXPECT_EQ(delegate().getMirror().control.volume_dB, -20.0f);
}

// All three values are written every time, in the order 8, 7, 6. The fourth request, which applies
// the presets, is added only when the balance differs from the mirror's.
TEST_F(SendsTest, AdhocAppliesPresetsOnlyForABalanceChange)
{
    zeq_adhoc a = delegate().getMirror().adhoc;
    a.sub_gain_dB = -2.0f;
    delegate().sendAdhoc(a);
    auto log = takeRequests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(idOf(log[0]), 8);
    EXPECT_EQ(idOf(log[1]), 7);
    EXPECT_EQ(idOf(log[2]), 6);

    a.balance = 3.0f;
    delegate().sendAdhoc(a);
    log = takeRequests();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], writeOf(1, 8, { 103 }));
    EXPECT_EQ(log[3], writeOf(2, 14));
}

// Only the change of save_off from 0 to 1 goes through a task; other setup changes, and the change
// back to 0, are sent directly. The number of task runs tells the two paths apart.
TEST_F(SendsTest, SaveOffTurningOnRunsATask)
{
    zeq_setup s = delegate().getMirror().setup;
    s.display_brightness = 0.5f;
    delegate().setSetupNoSpkFmt(s);
    EXPECT_EQ(tasks.runs().size(), 1u); // the start-up read only
    auto log = takeRequests();
    // The brightness of 0.5 is sent as 50 and comes first; the write that applies the presets
    // closes the sequence.
    EXPECT_EQ(log.front(), writeOf(0, 0, { 50 }));
    EXPECT_EQ(log.back(), writeOf(2, 14));

    s.save_off = 1;
    delegate().setSetupNoSpkFmt(s);
    ASSERT_EQ(tasks.runs().size(), 2u);
    EXPECT_EQ(tasks.runs()[1].title, "Saving ZEQ settings permanently...");
    EXPECT_FALSE(tasks.runs()[1].progressBar);
    log = takeRequests();
    // Comparing the whole filtered list also proves that the setting is written exactly once.
    EXPECT_EQ(withId(log, 0, 17), std::vector<bytes>({ writeOf(0, 17, { 1 }) }));

    // Turning it off again sends directly.
    s.save_off = 0;
    delegate().setSetupNoSpkFmt(s);
    EXPECT_EQ(tasks.runs().size(), 2u);
    EXPECT_EQ(main().getControlsPage().getShown().setup.save_off, 0);
}

// setSetupNoSpkFmt must ignore the loudspeaker part of its argument and send the mirror's own
// instead.
TEST_F(SendsTest, SetupKeepsTheMirrorsLoudspeakerConfiguration)
{
    const zeq_speaker_config own = delegate().getMirror().setup.speaker;
    zeq_setup s = delegate().getMirror().setup;
    // The loudspeaker part is filled with values unlike the mirror's, so that any of them reaching
    // the device or the mirror would show.
    s.speaker = {};
    s.speaker.speaker_fmt = 40;
    s.speaker.fl_map = 1;
    delegate().setSetupNoSpkFmt(s);
    const auto log = takeRequests();
    const auto format = withId(log, 7, 0);
    ASSERT_EQ(format.size(), 1u);
    EXPECT_EQ(format[0], writeOf(7, 0, { (uint8_t)own.speaker_fmt, (uint8_t)zeq_encode_speaker_flags(own.sub, own.multi_room) }));
    const auto maps = withId(log, 7, 2);
    ASSERT_EQ(maps.size(), 6u);
    // The first data byte is the index of the map; index 0 carries fl_map.
    EXPECT_EQ(maps[0], cat({ writeOf(7, 2, { 0 }), u16(own.fl_map) }));
    EXPECT_EQ(delegate().getMirror().setup.speaker.speaker_fmt, own.speaker_fmt);
}

TEST_F(SendsTest, GroupsGoInOneTask)
{
    // A live reference to the mirror. The three records below are copies, so changing them does
    // not touch the mirror before the send.
    const ZEQDeviceMirror& m = delegate().getMirror();
    zeq_presets presets = m.presets;
    zeq_inputs inputs = m.inputs;
    zeq_calibration calibration = m.calibration;
    std::strcpy(presets.preset[0].name, "FILM");
    inputs.input[1].gain_dB = 3.0f;
    calibration.channel[2].delay_ms = 1.5f;
    delegate().setPresetsInputsOutputs(&presets, &inputs, &calibration);
    ASSERT_EQ(tasks.runs().size(), 2u);
    EXPECT_EQ(tasks.runs()[1].title, "Sending data to ZEQ...");
    // Taken after the send has returned, so the values are those the task left in the device.
    const auto params = sim_.device().params;
    EXPECT_EQ(params.get(2, 11, { 0 }), bytes({ 'F', 'I', 'L', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0 }));
    EXPECT_EQ(params.get(3, 2, { 1 }), u16(gainCode(3.0f)));
    // Delays go in hundredths of a millisecond: 1.5 ms becomes 150.
    EXPECT_EQ(params.get(4, 1, { 2 }), u16(150));
    EXPECT_STREQ(main().getSoundSettingsPage().getPresetsShown().preset[0].name, "FILM");
    EXPECT_EQ(main().getOutputsPage().getViewShown().channel[2].delay_ms, 1.5f);
}

// After Retry the device is read again, since it may have restarted; the
// unsent preset makes Setwright ask, and the answer sends the window whole.
TEST_F(SendsTest, RetryReadsAgainAndSendsTheWindowWhenAsked)
{
    zeq_preset changed = delegate().getMirror().presets.preset[2];
    changed.center = 0.5f;
    std::strcpy(changed.name, "LATE");
    // Exactly enough lost replies for one transaction to fail. With one fewer the last repeat
    // would succeed and no alert would appear; with more, the read after Retry would be disturbed
    // as well.
    sim_.inject(zeqtest::ZeqSimFault::drop_reply, silencesPerFailure);
    dialogs.expectAlert(sendsCommError, 1);
    dialogs.expectAlert(sendsReconnected, 1); // "Send Setwright's Settings"
    delegate().sendPreset(changed, 2);
    EXPECT_TRUE(delegate().isOnline());
    // The message of the second alert names the page whose settings differ from the device's.
    EXPECT_TRUE(dialogs.last().message.contains(": Sound Settings.")) << dialogs.last().message;
    const auto log = takeRequests();
    // The failed centre level, then every preset's centre level and name after the read.
    auto writes = [&](int id) {
        size_t n = 0;
        for (const auto& p : withId(log, 2, id))
            n += isWrite(p);
        return n;
    };
    // Four unanswered attempts at one preset plus one write for each of the five presets, nine in
    // all. Reads are left out of the count because the device is read again in between.
    EXPECT_EQ(writes(4), (size_t)silencesPerFailure + ZEQ_NUM_PRESETS);
    // No more than one name per preset: the first attempt failed at the centre level, before the
    // name's turn came.
    EXPECT_EQ(writes(11), (size_t)ZEQ_NUM_PRESETS);
    EXPECT_EQ(sim_.device().params.get(2, 11, { 2 })[0], 'L');
    EXPECT_STREQ(delegate().getMirror().presets.preset[2].name, "LATE");
    EXPECT_STREQ(main().getSoundSettingsPage().getPresetsShown().preset[2].name, "LATE");
}

// Answering 0 gives up the link but not the user's change: the mirror keeps the new cell although
// no reply confirmed it.
TEST_F(SendsTest, GoingOfflineKeepsTheMirror)
{
    sim_.inject(zeqtest::ZeqSimFault::drop_reply, silencesPerFailure);
    dialogs.expectAlert(sendsCommError, 0);
    delegate().sendEQ({ 2, 200.0f, 4.0f, 0.7f }, 1, 2);
    EXPECT_FALSE(delegate().isOnline());
    EXPECT_EQ(window->getName(), "Setwright - offline");
    EXPECT_EQ(delegate().getMirror().calibration.channel[1].eq[2].freq_Hz, 200.0f);
}

// The muting has to survive the new read of the device after Retry, and the second answer, 1, is
// what sends it.
TEST_F(SendsTest, ControlSendIsRetried)
{
    zeq_control c = delegate().getMirror().control;
    c.mute = 1;
    sim_.inject(zeqtest::ZeqSimFault::drop_reply, silencesPerFailure);
    dialogs.expectAlert(sendsCommError, 1);
    dialogs.expectAlert(sendsReconnected, 1);
    delegate().sendControl(c, true);
    EXPECT_TRUE(dialogs.last().message.contains(": Misc.")) << dialogs.last().message;
    EXPECT_TRUE(delegate().isOnline());
    EXPECT_EQ(sim_.device().params.get(1, 5), bytes({ 1 }));
}

// A refusal is still a reply, unlike silence, so it must not start the communication-error loop or
// cost the connection.
TEST_F(SendsTest, RefusedValueKeepsTheLink)
{
    sim_.onApplication(6, 0, [](zeqtest::ZeqSimDevice&, const bytes& request, bytes& reply) {
        reply = zeqtest::zeqSimRefusal(request);
        return true;
    });
    // Remembered before the send; an equal count at the end shows that no reconnection took place.
    const int connections = sim_.connections();
    dialogs.expectAlert(refused, 1);
    ::testing::internal::CaptureStderr();
    delegate().sendEQ({ 1, 1000.0f, 0.0f, 1.0f }, 0, 0);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("(-7)"), std::string::npos);
    EXPECT_TRUE(delegate().isOnline());
    // The mirror keeps the refused cell, and the single alert counted next shows that neither
    // Retry nor a reconnection was offered.
    EXPECT_EQ(delegate().getMirror().calibration.channel[0].eq[0].type, 1);
    EXPECT_EQ(dialogs.requests().size(), 1u);

    // The next send goes out on the same link.
    delegate().sendBassLevels(0.0f, 0.0f, 0.0f, 1.0f, 2);
    EXPECT_EQ(sim_.connections(), connections);
    EXPECT_TRUE(withId(takeRequests(), 0, 6).empty());
    EXPECT_EQ(sim_.device().params.get(5, 6), u16(gainCode(1.0f)));
}

// Offline (the firmware is refused and the user stays offline), every send
// updates the mirror and the pages and the device hears nothing.
TEST_F(SetwrightSimTest, OfflineSendsNothing)
{
    // Built on the base fixture because SendsTest would already have gone online. The device and
    // the answer to the warning must both be in place before startUp().
    startDevice(8, 0);
    dialogs.expectAlert("WARNING: Setwright is too new for ZEQ's firmware version!", 0);
    startUp();
    ASSERT_FALSE(delegate().isOnline());
    // The start-up itself talks to the device before the firmware is refused; without this the
    // final check for an empty log would count that traffic.
    sim_.clearLog();
    auto& main = *dynamic_cast<ZEQMainComponent*>(window->getContentComponent());

    // A reference, so the expectations at the end read the mirror as the sends have left it.
    const ZEQDeviceMirror& m = delegate().getMirror();
    delegate().sendEQ({ 1, 800.0f, 1.0f, 1.0f }, 0, 0);
    delegate().sendBassLevels(40.0f, 0.0f, -5.0f, 0.0f, 2);
    zeq_input input = m.inputs.input[0];
    std::strcpy(input.name, "DESK");
    delegate().sendInput(input, 0);
    zeq_preset preset = m.presets.preset[0];
    preset.width = 0.25f;
    delegate().sendPreset(preset, 0);
    zeq_control control = m.control;
    control.volume_dB = -39.5f;
    delegate().sendControl(control, true);
    zeq_setup setup = m.setup;
    setup.save_off = 1;
    delegate().setSetupNoSpkFmt(setup);
    zeq_adhoc adhoc { 1.0f, 1.0f, 1.0f };
    delegate().sendAdhoc(adhoc);
    zeq_speaker_config speaker = m.setup.speaker;
    speaker.sub = 0;
    delegate().setSpeakerConfig(speaker);
    delegate().setPresetsInputsOutputs(&m.presets, &m.inputs, &m.calibration);

    EXPECT_TRUE(sim_.requests().empty());
    // Even turning save_off on and sending the groups, which run tasks when online, must not start
    // one here.
    EXPECT_EQ(tasks.runs().size(), 0u);
    EXPECT_EQ(m.calibration.channel[0].eq[0].freq_Hz, 800.0f);
    EXPECT_EQ(m.calibration.lfe_gain_dB, -5.0f);
    EXPECT_STREQ(m.inputs.input[0].name, "DESK");
    EXPECT_EQ(m.presets.preset[0].width, 0.25f);
    EXPECT_EQ(m.control.volume_dB, -39.5f);
    EXPECT_EQ(m.setup.save_off, 1);
    EXPECT_EQ(m.adhoc.balance, 1.0f);
    EXPECT_EQ(m.setup.speaker.sub, 0);
    EXPECT_STREQ(main.getInputsPage().getInputsShown().input[0].name, "DESK");
    EXPECT_EQ(main.getOutputsPage().getNamesShown().size(), 9); // no SUB without the subwoofer
    EXPECT_EQ(main.getControlsPage().getShown().setup.save_off, 1);
}

namespace {

// Searches direct children only and returns the first with that name, or null, which the caller
// has to check.
juce::Component* childNamed(juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
        if (child->getName() == name)
            return child;
    return nullptr;
}

} // namespace

TEST_F(SendsTest, LoudspeakerSetupCancelled)
{
    const zeq_speaker_config before = delegate().getMirror().setup.speaker;
    // The number is the dialog's result, not a position in its button list: 0 means Cancel
    // although Cancel is the second button, and 1 means Continue.
    dialogs.expectAlert("Choose Loudspeaker Setup", 0);
    EXPECT_FALSE(delegate().changeLoudspeakerSetup(before));
    const auto r = dialogs.last();
    EXPECT_EQ(r.message, "See Chapter 6 of the Owner's Manual");
    EXPECT_TRUE(r.withCustom);
    ASSERT_EQ(r.buttons.size(), 2u);
    EXPECT_EQ(r.buttons[0].text, "Continue");
    EXPECT_EQ(r.buttons[1].text, "Cancel");
    // A cancelled dialog returns false and has no effect, neither on the device nor on the mirror.
    EXPECT_TRUE(takeRequests().empty());
    EXPECT_TRUE(sameRecord(delegate().getMirror().setup.speaker, before));
}

TEST_F(SendsTest, LoudspeakerSetupChosen)
{
    // The user picks "5-I" in the dialog and continues.
    dialogs.expectAlert("Choose Loudspeaker Setup", 1, [](const ScriptedDialogs::Request& r) {
        // A failed assertion in here leaves only this callback; the test body goes on and its own
        // checks then fail.
        ASSERT_NE(r.custom, nullptr);
        auto* box = dynamic_cast<juce::ComboBox*>(childNamed(*r.custom, "setup combo box"));
        ASSERT_NE(box, nullptr);
        // The item id is the format plus one, as a ComboBox keeps 0 for "nothing selected": format
        // 11 has id 12. The synchronous notification lets the dialog take in the choice before
        // Continue is answered.
        box->setSelectedId(11 + 1, juce::sendNotificationSync);
    });
    EXPECT_TRUE(delegate().changeLoudspeakerSetup(delegate().getMirror().setup.speaker));
    const auto& speaker = delegate().getMirror().setup.speaker;
    EXPECT_EQ(speaker.speaker_fmt, 11);
    const auto log = takeRequests();
    const auto format = withId(log, 7, 0);
    ASSERT_EQ(format.size(), 1u);
    EXPECT_EQ(format[0], writeOf(7, 0, { 11, (uint8_t)zeq_encode_speaker_flags(speaker.sub, speaker.multi_room) }));
    // A new format is accompanied by all six maps, as in a send of the setup.
    EXPECT_EQ(withId(log, 7, 2).size(), 6u);
    // The Outputs page lists the outputs of the new configuration.
    EXPECT_EQ(main().getOutputsPage().getNamesShown().size(), speaker.sub ? 6 : 5);
}
