// The start-up connection against the simulated device: the boxes of each
// firmware and power case, the order of the requests, the mirror after the
// read, and the offline defaults.
#include "SetwrightSimTest.h"

#include "device/zeq_exchange.h"
#include "device/zeq_formats.h"
#include "device/zeq_validate.h"

#include <cstring>

using namespace setwrighttest;

namespace {

const char* const cannotConnect = "Can not connect to ZEQ";
const char* const cannotReadVersion = "Can not read ZEQ version";
const char* const tooNew = "WARNING: Setwright is too new for ZEQ's firmware version!";
const char* const tooOld = "WARNING: Setwright is too old for ZEQ's firmware version!";
const char* const standby = "ZEQ is in standby";
const char* const newerThan = "WARNING: Setwright is newer than ZEQ's firmware version!";
// The newline at the end is part of the title the tests expect.
const char* const commError = "An error occurred while communicating with ZEQ.\n";

struct Box
{
    const char* title;
    int answer;
    bool powerUp = false; // the simulated device is switched on before the answer
};

// One start-up and its expected outcome. The version and power fields are ignored when device is
// false. A power value is read by firmware: with power 1 the 8.6 row expects no standby box, while
// the 8.7 row expects one and switches the device on from inside it. An empty box list means
// start-up must ask nothing.
struct StartCase
{
    const char* name;
    bool device;
    int major, minor, patch, dspMajor, dspMinor;
    int power; // -1: the device's running state
    bool silentApplication;
    std::vector<Box> boxes;
    bool online;
};

// Answers: 1 the first button, 0 the Escape button.
const StartCase startCases[] = {
    { "no device", false, 0, 0, 0, 0, 0, -1, false, { { cannotConnect, 0 } }, false },
    { "firmware 8.0", true, 8, 0, 0, 6, 2, -1, false, { { tooNew, 0 } }, false },
    { "firmware 10.2", true, 10, 2, 0, 6, 2, -1, false, { { tooOld, 0 } }, false },
    { "firmware 8.6 running as 1", true, 8, 6, 0, 6, 2, 1, false, { { newerThan, 0 } }, true },
    { "firmware 8.7 reporting 1", true, 8, 7, 0, 6, 2, 1, false, { { standby, 1, true }, { newerThan, 0 } }, true },
    { "firmware 8.1", true, 8, 1, 0, 6, 2, -1, false, { { newerThan, 0 } }, true },
    { "firmware 10.1.0, DSP 6.1", true, 10, 1, 0, 6, 1, -1, false, { { newerThan, 0 } }, true },
    { "firmware 10.1.0, DSP 6.2", true, 10, 1, 0, 6, 2, -1, false, {}, true },
    { "loader only", true, 10, 1, 0, 6, 2, -1, true, { { cannotReadVersion, 0 } }, false },
};

// SetwrightSimTest is already a fixture, so the parameter comes from WithParamInterface;
// TestWithParam would add a second testing::Test base.
class StartUpTable : public SetwrightSimTest, public ::testing::WithParamInterface<StartCase>
{
};

} // namespace

TEST_P(StartUpTable, BoxesAndResult)
{
    const StartCase& c = GetParam();
    // Without a simulator the connection attempt has nothing to find, which is the "no device"
    // row.
    if (c.device) {
        zeqtest::ZeqSimConfig config;
        config.fw_major = c.major;
        config.fw_minor = c.minor;
        config.fw_patch = c.patch;
        config.dsp_major = c.dspMajor;
        config.dsp_minor = c.dspMinor;
        config.silent_application = c.silentApplication;
        startSim(config);
        // Power is set after the simulator has started and before the delegate connects; -1 leaves
        // the device in its own running state.
        if (c.power >= 0)
            sim_.withDevice([&](zeqtest::ZeqSimDevice& d) { d.power = c.power; });
    }
    // The boxes are scripted before startUp because they appear while it runs. The callback keeps
    // its own copy of the box, as it is called after this loop has ended.
    for (const Box& box : c.boxes)
        dialogs.expectAlert(box.title, box.answer, [this, box](const ScriptedDialogs::Request&) {
            if (box.powerUp)
                sim_.withDevice([](zeqtest::ZeqSimDevice& d) { d.power = d.running_power(); });
        });

    startUp();

    EXPECT_EQ(delegate().isOnline(), c.online);
    EXPECT_EQ(window->getName(), c.online ? "Setwright" : "Setwright - offline");
    const auto seen = dialogs.requests();
    // The count catches a box that was expected but not shown as well as one too many, and it must
    // hold before the buttons are examined.
    ASSERT_EQ(seen.size(), c.boxes.size());
    for (const auto& r : seen) {
        // With fewer than two buttons, front and back would be the same one and the result checks
        // below would contradict each other.
        ASSERT_GE(r.buttons.size(), 2u);
        // Escape always answers the last button.
        EXPECT_EQ(r.buttons.back().key, juce::KeyPress(juce::KeyPress::escapeKey)) << r.title;
        EXPECT_EQ(r.buttons.back().result, 0);
        EXPECT_EQ(r.buttons.front().result, 1);
        // A failure warns; a question about the device's state informs.
        AlertRequest asked;
        asked.title = r.title;
        asked.message = r.message;
        // The expected icon is worked out from the box's own title and message, so a new box text
        // has to be classified correctly by reportsFailure too.
        EXPECT_EQ(r.icon, ScriptedDialogs::reportsFailure(asked) ? juce::MessageBoxIconType::WarningIcon
                                                                 : juce::MessageBoxIconType::InfoIcon)
            << r.title;
    }
    zeq_device version;
    delegate().getVersion(version);
    // Offline the version reads 0.0 even where a device did answer: the "firmware 8.0" row expects
    // 0, not 8, once the user continues offline.
    if (!c.online) {
        EXPECT_EQ(version.fw_major, 0);
        EXPECT_EQ(version.fw_minor, 0);
    } else {
        EXPECT_EQ(version.fw_major, c.major);
        EXPECT_EQ(version.fw_minor, c.minor);
    }
    // The model code is the same in every row, so the pages have a 16-output model to work with
    // offline too.
    EXPECT_EQ(delegate().getModelCode(), ZEQ_MODEL_4096);
}

INSTANTIATE_TEST_SUITE_P(Setwright, StartUpTable, ::testing::ValuesIn(startCases),
                         [](const auto& info) {
                             // GoogleTest accepts letters, digits and underscores in these names,
                             // so "firmware 8.0" becomes "firmware_8_0". Two rows whose names
                             // differ only in punctuation would collide. The cast to unsigned char
                             // matters because isalnum is undefined for negative values.
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum((unsigned char)ch))
                                     ch = '_';
                             return n;
                         });

TEST_F(SetwrightSimTest, BoxTextsNameTheButtonsAndOurVersion)
{
    startDevice(8, 0);
    dialogs.expectAlert(tooNew, 0);
    startUp();
    const auto r = dialogs.last();
    EXPECT_TRUE(r.message.contains("upgrade to ZEQ 9.1.1.")) << r.message;
    EXPECT_EQ(r.buttons.front().text, "Upgrade and reset ZEQ");
    EXPECT_EQ(r.buttons.back().text, "Continue Offline");
}

TEST_F(SetwrightSimTest, SilentApplicationOffersReset)
{
    zeqtest::ZeqSimConfig config;
    config.silent_application = true;
    startSim(config);
    dialogs.expectAlert(cannotReadVersion, 0);
    startUp();
    const auto r = dialogs.last();
    // Three buttons here against two in the firmware box above: a device whose application is
    // silent can also be reset, so "Continue Offline" moves to index 2 and must keep the Escape
    // key.
    ASSERT_EQ(r.buttons.size(), 3u);
    EXPECT_EQ(r.buttons[0].text, "Retry");
    EXPECT_EQ(r.buttons[1].text, "Reset ZEQ");
    EXPECT_EQ(r.buttons[2].text, "Continue Offline");
    EXPECT_EQ(r.buttons[2].key, juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_FALSE(delegate().isOnline());
}

TEST_F(SetwrightSimTest, RetryFindsADeviceStartedMeanwhile)
{
    // The device starts inside the box, before the answer 1 is given, so the retry that follows
    // finds it. One scripted alert means the second attempt must succeed without asking again.
    dialogs.expectAlert(cannotConnect, 1, [this](const ScriptedDialogs::Request&) { startDevice(10, 1); });
    startUp();
    EXPECT_TRUE(delegate().isOnline());
    EXPECT_EQ(window->getName(), "Setwright");
}

// The box says what the link needs here: the driver library it loads by name.
TEST_F(SetwrightSimTest, CannotConnectNamesTheDriverLibrary)
{
    const char* previous = std::getenv("ZEQ_D2XX_LIBRARY");
    // The value is copied because a later setenv may invalidate the pointer getenv returned.
    const std::string kept = previous != nullptr ? previous : "";
    for (const char* library : { "/nowhere/libftd2xx.so", "" }) {
        // The variable has to be set before startUp, where the connection is tried and the box
        // text is made.
        setenv("ZEQ_D2XX_LIBRARY", library, 1);
        // Ends the previous round's window first, so each library value gets a start-up of its
        // own.
        window.reset();
        dialogs.expectAlert(cannotConnect, 0);
        startUp();
        const auto r = dialogs.last();
        // An empty variable counts as not set: the box then names libftd2xx.so, while a path is
        // shown as given.
        const juce::String expected = *library != 0 ? library : "libftd2xx.so";
        EXPECT_TRUE(r.message.contains("USB-serial driver library is not installed (" + expected)) << r.message;
        EXPECT_TRUE(r.message.contains("ZEQ_D2XX_LIBRARY")) << r.message;
        EXPECT_FALSE(r.message.contains(".exe")) << r.message;
        EXPECT_TRUE(r.message.contains("- ZEQ is not connected\n- Roomwright is open")) << r.message;
        EXPECT_FALSE(delegate().isOnline());
    }
    setenv("ZEQ_D2XX_LIBRARY", kept.c_str(), 1);
}

TEST_F(SetwrightSimTest, OfflineDefaults)
{
    dialogs.expectAlert(cannotConnect, 0);
    startUp();
    const ZEQDeviceMirror& m = delegate().getMirror();
    EXPECT_STREQ(zeq_speaker_fmt_name(m.setup.speaker.speaker_fmt), "5-I + 4H");
    EXPECT_EQ(m.setup.speaker.sub, 1);
    EXPECT_EQ(m.calibration.num_channels, 16u);
    // Input 12 is the one named "HDMI 1" in the input defaults checked below; the two defaults
    // belong together.
    EXPECT_EQ(m.control.input, 12);
    EXPECT_EQ(m.control.volume_dB, -40.0f);
    EXPECT_STREQ(m.presets.preset[0].name, "STRAIGHT");
    EXPECT_STREQ(m.inputs.input[12].name, "HDMI 1");
    EXPECT_EQ(m.adhoc.balance, 0.0f);
    const auto& initial = delegate().getInitialSnapshot();
    // The initial snapshot must start equal to the mirror offline as well, not just after a device
    // has been read.
    EXPECT_TRUE(sameRecord(initial.setup, m.setup));
    EXPECT_TRUE(sameRecord(initial.calibration, m.calibration));
}

// Settings written to the device through the library beforehand, read back
// by a separate session: what the delegate's mirror must then hold.
TEST_F(SetwrightSimTest, OnlineReadOrderAndMirror)
{
    startDevice(10, 1);
    // These are filled by the separate session and outlive it, to be compared with the mirror at
    // the end.
    zeq_control control {};
    zeq_inputs inputs {};
    zeq_presets presets {};
    zeq_calibration calibration {};
    zeq_setup setup {};
    zeq_adhoc adhoc {};
    {
        zeq_device d {};
        ASSERT_EQ(zeq_open(&d, ZEQ_OPEN_BAUD), 0);
        zeq_control c {};
        zeq_control_init(&c);
        c.input = 3;
        c.volume_dB = -23.5f;
        ASSERT_EQ(zeq_send_control(&d, &c), 0);
        zeq_presets p;
        zeq_presets_init(&p);
        std::strcpy(p.preset[1].name, "MOVIE");
        p.preset[1].center = 0.5f;
        ASSERT_EQ(zeq_send_presets(&d, &p), 0);
        zeq_calibration cal;
        zeq_calibration_init(&cal, ZEQ_MODEL_4096);
        cal.channel[3].gain_dB = 2.5f;
        cal.channel[3].eq[1] = { 1, 1000.0f, -3.0f, 2.0f };
        ASSERT_EQ(zeq_send_calibration(&d, &cal), 0);
        zeq_adhoc a { 2.0f, -1.5f, 0.5f };
        ASSERT_EQ(zeq_send_adhoc(&d, &a), 0);

        // The expected records are read back instead of taken from the structures sent, so any
        // rounding in the transfer affects both sides of the later comparison alike.
        ASSERT_EQ(zeq_read_control(&d, &control), 0);
        ASSERT_EQ(zeq_read_setup(&d, &setup), 0);
        ASSERT_EQ(zeq_read_inputs(&d, &inputs), 0);
        ASSERT_EQ(zeq_read_presets(&d, &presets), 0);
        ASSERT_EQ(zeq_read_calibration(&d, &calibration), 0);
        ASSERT_EQ(zeq_read_adhoc(&d, &adhoc), 0);
        // This session ends before startUp opens the delegate's own connection to the same device.
        zeq_close(&d);
        // What the delegate keeps is the read brought into range for the model.
        zeq_control_validate(&control, &control);
        zeq_setup_validate(&setup, &setup, ZEQ_MODEL_4096);
        zeq_inputs_validate(&inputs, &inputs, ZEQ_NUM_PRESETS, ZEQ_MODEL_4096);
        zeq_presets_validate(&presets, &presets);
        zeq_calibration_validate(&calibration, &calibration);
    }
    // Drops the requests of the preparing session, so that entry 0 of the log is the delegate's
    // first request.
    sim_.clearLog();

    startUp();
    ASSERT_TRUE(delegate().isOnline());

    // Open (its own version read), version, power, version, then the groups.
    const auto log = takeRequests();
    // Guards the fixed indexes 0 to 4 used next.
    ASSERT_GT(log.size(), 10u);
    // True when entry i is a read of the given group and id; a write to the same parameter does
    // not count.
    auto is = [&](size_t i, int g, int id) { return groupOf(log[i]) == g && idOf(log[i]) == id && !isWrite(log[i]); };
    EXPECT_TRUE(is(0, 0, 6));
    EXPECT_TRUE(is(1, 0, 6));
    EXPECT_TRUE(is(2, 1, 0));
    EXPECT_TRUE(is(3, 0, 6));
    EXPECT_TRUE(is(4, 1, 1)); // control: the current input first
    // The search starts at 4 to pass over the three version reads of the opening, so first(0, 6)
    // finds the later one. A request that never came gives log.size(), which breaks the chain of
    // comparisons below: without an input count, inputsAt would not be less than presetsAt.
    auto first = [&](int g, int id) {
        for (size_t i = 4; i < log.size(); ++i)
            if (is(i, g, id))
                return i;
        return log.size();
    };
    const size_t setupAt = first(0, 0);       // brightness
    const size_t inputsAt = first(3, 7);      // input count
    const size_t presetsAt = first(2, 13);    // preset count
    const size_t calibrationAt = first(6, 2); // cell count
    const size_t versionAt = first(0, 6);
    EXPECT_LT(4u, setupAt);
    EXPECT_LT(setupAt, inputsAt);
    EXPECT_LT(inputsAt, presetsAt);
    EXPECT_LT(presetsAt, calibrationAt);
    EXPECT_LT(calibrationAt, versionAt);
    // The version read and the three adhoc values are the last four requests, so with 100 entries
    // versionAt would be 96. A missing version read would give 0 here and fail.
    ASSERT_EQ(log.size() - versionAt, 4u); // then balance, sub gain and centre gain
    EXPECT_EQ(groupOf(log[versionAt + 1]), 1);
    EXPECT_EQ(groupOf(log[versionAt + 3]), 1);

    const ZEQDeviceMirror& m = delegate().getMirror();
    EXPECT_TRUE(sameRecord(m.control, control));
    EXPECT_TRUE(sameRecord(m.setup, setup));
    EXPECT_TRUE(sameRecord(m.inputs, inputs));
    EXPECT_TRUE(sameRecord(m.presets, presets));
    EXPECT_TRUE(sameRecord(m.calibration, calibration));
    EXPECT_TRUE(sameRecord(m.adhoc, adhoc));
    // Literal values besides the whole-record comparisons: those would also pass if the mirror and
    // the separate session both held plain defaults.
    EXPECT_EQ(m.control.input, 3);
    EXPECT_STREQ(m.presets.preset[1].name, "MOVIE");
    EXPECT_EQ(m.calibration.channel[3].eq[1].type, 1);
    EXPECT_EQ(m.device.fw_major, 10);
    EXPECT_EQ(m.device.dsp_minor, 2);

    const auto& initial = delegate().getInitialSnapshot();
    EXPECT_TRUE(sameRecord(initial.presets, m.presets));
    EXPECT_TRUE(sameRecord(initial.adhoc, m.adhoc));
    // The whole read is one background task, not one for each group.
    ASSERT_EQ(tasks.runs().size(), 1u);
    EXPECT_EQ(tasks.runs()[0].title, "Reading data from ZEQ...");
    EXPECT_FALSE(tasks.runs()[0].progressBar);
}

TEST_F(SetwrightSimTest, ReadFailingPartWayThenOffline)
{
    startDevice(10, 1);
    // The input count never answers: the read stops there.
    sim_.onApplication(3, 7, [](zeqtest::ZeqSimDevice&, const bytes&, bytes&) { return false; });
    dialogs.expectAlert(commError, 0);
    startUp();

    EXPECT_FALSE(delegate().isOnline());
    EXPECT_EQ(window->getName(), "Setwright - offline");
    const auto r = dialogs.last();
    ASSERT_EQ(r.buttons.size(), 2u);
    EXPECT_EQ(r.buttons[0].text, "Retry");
    EXPECT_EQ(r.buttons[1].text, "Go to Offline Mode");

    // Every group holds its defaults, and so does the initial snapshot.
    zeq_control control;
    // The expected defaults come from the library's own init functions. Control and setup are read
    // before the inputs, so when the input count fails the mirror may already hold device values;
    // comparing control here shows that a partial read is discarded as a whole.
    zeq_control_init(&control);
    zeq_presets presets;
    zeq_presets_init(&presets);
    zeq_inputs inputs;
    zeq_inputs_init(&inputs, ZEQ_MODEL_4096);
    zeq_calibration calibration;
    zeq_calibration_init(&calibration, ZEQ_MODEL_4096);
    const ZEQDeviceMirror& m = delegate().getMirror();
    EXPECT_TRUE(sameRecord(m.control, control));
    EXPECT_TRUE(sameRecord(m.presets, presets));
    EXPECT_TRUE(sameRecord(m.inputs, inputs));
    EXPECT_TRUE(sameRecord(m.calibration, calibration));
    EXPECT_EQ(m.setup.speaker.speaker_fmt, 13);
    // The version is cleared too, although the device had reported 10.1 before the read failed.
    EXPECT_EQ(m.version.fw_major, 0);
    // The snapshot must not keep anything from the partial read either, or it would disagree with
    // the mirror it is meant to match.
    const auto& initial = delegate().getInitialSnapshot();
    EXPECT_TRUE(sameRecord(initial.control, control));
    EXPECT_TRUE(sameRecord(initial.presets, presets));
    EXPECT_TRUE(sameRecord(initial.inputs, inputs));
    EXPECT_TRUE(sameRecord(initial.calibration, calibration));
    EXPECT_TRUE(sameRecord(initial.setup, m.setup));
}

TEST_F(SetwrightSimTest, ReadRetriedAfterAFailure)
{
    startDevice(10, 1);
    sim_.onApplication(3, 7, [](zeqtest::ZeqSimDevice&, const bytes&, bytes&) { return false; });
    // Retry after the device answers again: the whole read runs once more.
    dialogs.expectAlert(commError, 1, [this](const ScriptedDialogs::Request&) {
        // This handler takes the place of the silent one for the same group and id. The reply
        // repeats the request's first two bytes and adds the count 16, which is the num_inputs
        // checked at the end.
        sim_.onApplication(3, 7, [](zeqtest::ZeqSimDevice&, const bytes& request, bytes& reply) {
            reply = { request[0], request[1], 16 };
            return true;
        });
    });
    startUp();
    EXPECT_TRUE(delegate().isOnline());
    // One run for the read that failed and one for the full read after Retry.
    EXPECT_EQ(tasks.runs().size(), 2u);
    EXPECT_EQ(delegate().getMirror().inputs.num_inputs, 16u);
}

// ---- Reconnecting ----

namespace {

const char* const reconnected = "ZEQ is connected again.";

struct ReconnectCase
{
    const char* name;
    bool unsentChange; // the failing send renames an input, else it repeats the live values
    int answer;        // to the question: 1 send the window's, 0 take the device's; -1 no question
    bool windowWins;
};

// These names are used as test names unchanged, so they must be made of letters, digits and
// underscores and be unique.
const ReconnectCase reconnectCases[] = {
    { "nothing_unsent", false, -1, false },
    { "unsent_take_device", true, 0, false },
    { "unsent_send_window", true, 1, true },
};

class ReconnectTable : public SetwrightSimTest, public ::testing::WithParamInterface<ReconnectCase>
{
};

// True if at least one logged request is a write; an empty log gives false.
bool anyWrite(const std::vector<zeqtest::ZeqSimRequest>& log)
{
    for (const auto& r : log)
        if (isWrite(r.payload))
            return true;
    return false;
}

} // namespace

// The device goes away while Setwright runs and comes back switched on with
// its factory settings and another loudspeaker format ("5-I"); Retry reads it
// again and every page shows the settings that stay.
TEST_P(ReconnectTable, RetryAfterARestartBringsTheWindowInStep)
{
    const ReconnectCase& c = GetParam();
    startOnlineFiveIPlusFourH();
    // KITCHEN is sent while the connection works, so it reaches the device and is not an unsent
    // change. The check on the simulator's parameter confirms this before the device goes away.
    zeq_input kitchen = delegate().getMirror().inputs.input[5];
    std::strcpy(kitchen.name, "KITCHEN");
    delegate().sendInput(kitchen, 5);
    ASSERT_EQ(sim_.device().params.get(3, 0, { 5 })[0], 'K');

    zeqtest::ZeqSimConfig other;
    other.dsp_major = 6;
    other.dsp_minor = 2;
    other.speaker_fmt = 11;
    other.speaker_flags = 1;
    // The simulator stops before the next send, which therefore fails and brings up the error box.
    // The restart happens inside that box, before Retry is answered, and the log is cleared there
    // so that later checks see only requests made since the restart.
    sim_.stop();
    dialogs.expectAlert(commError, 1, [&](const ScriptedDialogs::Request&) {
        ASSERT_TRUE(sim_.restart(other)) << sim_.error();
        sim_.clearLog();
    });
    // The second question is scripted only for rows with an unsent change; in the first row its
    // appearance would be an error.
    if (c.answer >= 0)
        dialogs.expectAlert(reconnected, c.answer);
    // Start-up has already run a read task, so the reconnect's task is found by its position after
    // the earlier ones.
    const size_t tasksBefore = tasks.runs().size();
    if (c.unsentChange) {
        zeq_input porch = kitchen;
        std::strcpy(porch.name, "PORCH");
        delegate().sendInput(porch, 5);
    } else {
        // Sending the live values again still fails on the stopped device but leaves nothing that
        // differs from what the device held, so there is nothing to ask about.
        zeq_adhoc same;
        delegate().getAdhoc(same);
        delegate().sendAdhoc(same);
    }

    // No scripted box may be left over: both the error and, where expected, the question were
    // shown.
    EXPECT_EQ(dialogs.pending(), 0);
    ASSERT_TRUE(delegate().isOnline());
    EXPECT_EQ(window->getName(), "Setwright");
    EXPECT_EQ(tasks.runs()[tasksBefore].title, "Reading data from ZEQ...");
    if (c.answer >= 0) {
        const auto r = dialogs.last();
        EXPECT_TRUE(r.message.contains(": Inputs.")) << r.message; // the one page with unsent changes
        ASSERT_EQ(r.buttons.size(), 2u);
        EXPECT_EQ(r.buttons[0].text, "Send Setwright's Settings");
        EXPECT_EQ(r.buttons[1].text, "Take ZEQ's Settings");
        EXPECT_EQ(r.buttons[1].key, juce::KeyPress(juce::KeyPress::escapeKey));
    }

    const ZEQDeviceMirror& m = delegate().getMirror();
    // A copy of the simulated device, so the checks below look at one fixed state.
    const zeqtest::ZeqSimDevice device = sim_.device();
    if (c.windowWins) {
        // The device got the window's settings whole, not just the one change.
        EXPECT_STREQ(m.inputs.input[5].name, "PORCH");
        // The restarted device came up with format 11; 13 in the mirror and in its parameter shows
        // that the setup was sent along with the inputs.
        EXPECT_EQ(m.setup.speaker.speaker_fmt, 13);
        EXPECT_EQ(device.params.get(3, 0, { 5 })[0], 'P');
        EXPECT_EQ(device.params.get(7, 0)[0], 13);
        EXPECT_FALSE(device.params.get(3, 0, { 4 }).empty()); // every input's name
    } else {
        // The window shows the device's; nothing was written to it.
        EXPECT_FALSE(anyWrite(sim_.requests()));
        // An empty result means that no name is stored for input 5. KITCHEN is gone as well as
        // PORCH: it was delivered before the restart, so the window does not hold on to it.
        EXPECT_TRUE(device.params.get(3, 0, { 5 }).empty());
        EXPECT_STRNE(m.inputs.input[5].name, "KITCHEN");
        EXPECT_STRNE(m.inputs.input[5].name, "PORCH");
        EXPECT_EQ(m.setup.speaker.speaker_fmt, 11);
    }

    // Every page shows what the mirror now holds.
    ZEQMainComponent& main = mainComponent();
    // The pages keep their own copies, so each is compared with the mirror; a hook left out after
    // the reconnect would leave the old name or format on its page.
    EXPECT_STREQ(main.getInputsPage().getInputsShown().input[5].name, m.inputs.input[5].name);
    EXPECT_STREQ(main.getControlsPage().getShown().inputs.input[5].name, m.inputs.input[5].name);
    EXPECT_EQ(main.getControlsPage().getShown().setup.speaker.speaker_fmt, m.setup.speaker.speaker_fmt);
    EXPECT_TRUE(sameRecord(main.getSoundSettingsPage().getPresetsShown(), m.presets));
    juce::StringArray names;
    juce::Array<int> flags;
    int channels[ZEQ_NUM_CHANNELS];
    // The expected labels are worked out afresh from the mirror's speaker settings. When the
    // device wins, the format has gone from 13 to 11, so a list left from before would not match.
    ZEQDelegate::listOutputChannels(m.setup.speaker, ZEQ_MODEL_4096, names, flags, channels);
    EXPECT_EQ(main.getOutputsPage().getNamesShown(), names);
    // What the delegate believes the device holds must equal the mirror again, whichever side won;
    // a difference would count as an unsent change at the next reconnect.
    EXPECT_TRUE(sameRecord(delegate().getDeviceHeld().inputs, m.inputs));
}

INSTANTIATE_TEST_SUITE_P(Setwright, ReconnectTable, ::testing::ValuesIn(reconnectCases),
                         [](const auto& info) { return std::string(info.param.name); });
