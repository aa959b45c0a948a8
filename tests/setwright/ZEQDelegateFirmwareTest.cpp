// Firmware, restore and HDMI flows against the simulated device with its boot
// loader and flash memories: the boxes, what lands in the flash, the request
// log, and the version the Misc page shows afterwards.
#include "SetwrightSimTest.h"

#include <algorithm>
#include <cstdlib>

#include "device/zeq_sleep.h"
#include "setwright/FirmwareImages.h"
#include "support/PageDriver.h"
#include "support/Screens.h"
#include "zeq_sim_flash.h"
#include "zeq_sim_images.h"

using namespace setwrighttest;
using zeqtest::ZeqSimMemory;

namespace {

// These strings are the titles expectAlert waits for, so they must match the application's text to
// the character. "ZEQ Firmware" and "HDMI Firmware" are also the titles of the upload tasks; the
// constants here mean the closing boxes.
const char* const about = "Setwright";
const char* const notice = "Notice";
const char* const failed = "WARNING: ZEQ firmware update failed!";
const char* const imagesTitle = "ZEQ firmware images";
const char* const firmwareCannotConnect = "Can not connect to ZEQ";
const char* const firmwareCannotReadVersion = "Can not read ZEQ version";
const char* const firmwareNewerThan = "WARNING: Setwright is newer than ZEQ's firmware version!";
const char* const firmwareTooNew = "WARNING: Setwright is too new for ZEQ's firmware version!";
const char* const hdmiError = "Error";
const char* const zeqFinished = "ZEQ Firmware";
const char* const hdmiFinished = "HDMI Firmware";

// About box answers: its buttons answer 1, 2, 3.
enum { aboutClose = 1, aboutZeq = 2, aboutHdmi = 3 };

// Built on the first call and kept for the whole run, so the files written to the folder and the
// bytes expected in the flash come from the same set, and the returned reference stays valid.
const zeqtest::ZeqSimImageSet& images()
{
    static const zeqtest::ZeqSimImageSet set = zeqtest::zeqSimImages();
    return set;
}

// Handler for onApplication that turns a command down: the answer is the request's first byte with
// bit 7 set, then its second byte, and no data. A first byte of 0x00 comes back as 0x80. The tests
// install it for the reset (0.5) and the store (0.18).
bool refusing(zeqtest::ZeqSimDevice&, const bytes& rq, bytes& out)
{
    out = { (uint8_t)(rq[0] | 0x80), rq[1] };
    return true;
}

// The device as the request log shows it, one token per step: "L" for a run
// of loader requests, "g.i" for reads and "g.i=v" for one-byte writes of the
// connection commands (0.5, 0.6, 0.18, 1.0).
std::vector<std::string> steps(const std::vector<zeqtest::ZeqSimRequest>& log)
{
    std::vector<std::string> out;
    for (const auto& r : log) {
        if (r.run == zeqtest::ZeqSimRun::loader) {
            // Only a change of token ends a run. Requests that the filter below drops add no
            // token, so two loader runs with nothing but dropped requests between them show as a
            // single "L".
            if (out.empty() || out.back() != "L")
                out.push_back("L");
            continue;
        }
        const int g = groupOf(r.payload), i = idOf(r.payload);
        if (!((g == 0 && (i == 5 || i == 6 || i == 18)) || (g == 1 && i == 0)))
            continue;
        std::string s = std::to_string(g) + "." + std::to_string(i);
        // A write without data shows as a bare "g.i", just like a read. With data, only the first
        // data byte is shown, as a decimal number: the store reads "0.18=0".
        if (isWrite(r.payload) && r.payload.size() > 2)
            s += "=" + std::to_string(r.payload[2]);
        out.push_back(s);
    }
    return out;
}

// Whether `want` occurs in `all` in this order, others between allowed.
bool inOrder(const std::vector<std::string>& all, const std::vector<std::string>& want)
{
    // k counts the tokens of `want` found so far, and each is matched at its earliest place, which
    // is enough to decide the question. With { "L", "0.6", "L" } a single "L" in the log leaves k
    // at 1 or 2 and the result is false. Extra or repeated tokens go unnoticed, so tests that need
    // an exact number also use std::count.
    size_t k = 0;
    for (const auto& s : all)
        if (k < want.size() && s == want[k])
            ++k;
    return k == want.size();
}

// Fixture for the flows: each test gets its own folder with a good set of images, which it may
// damage, and a simulated device whose flash it can read or make refuse. Tests start the device
// themselves, since many arm refusals or change files first.
class FirmwareFlow : public SetwrightSimTest
{
protected:
    void SetUp() override
    {
        SetwrightSimTest::SetUp();
        // createTempFile only picks an unused name; the directory itself is made on the next line.
        folder = juce::File::createTempFile("firmware");
        ASSERT_TRUE(folder.createDirectory());
        std::string error;
        ASSERT_TRUE(zeqtest::zeqSimWriteImages(folder.getFullPathName().toStdString(), images(), error)) << error;
        // The application finds the images through this variable, so it has to be set before a
        // test starts an update. MissingFolderIsSaidToBeMissing overwrites it with another path.
        setenv("ZEQ_FIRMWARE_DIR", folder.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        // The base goes first, while the folder and the variable still exist. Unsetting the
        // variable keeps the deleted path from reaching later tests in the same process.
        SetwrightSimTest::TearDown();
        unsetenv("ZEQ_FIRMWARE_DIR");
        folder.deleteRecursively();
    }

    // A device on firmware 10.1.0 with DSP 6.1 that reports 6.2 after an upload.
    zeqtest::ZeqSimConfig olderDsp()
    {
        zeqtest::ZeqSimConfig c;
        c.dsp_major = 6;
        c.dsp_minor = 1;
        c.upload_dsp_major = 6;
        c.upload_dsp_minor = 2;
        return c;
    }

    // Starts online on `config`; the "newer than" notice is declined.
    void startOnlineOn(const zeqtest::ZeqSimConfig& config)
    {
        startSim(config);
        // Major and minor are folded into one number, which works for minors below 1000. DSP 6.1
        // gives 6001, below 6002, so the notice is expected; firmware 10.1 gives 10001 and DSP 6.2
        // gives 6002, and then no box is scripted. Firmware 10.0 gives 10000 and brings the notice
        // even with DSP 6.2.
        if (config.fw_major * 1000 + config.fw_minor < 10001 || config.dsp_major * 1000 + config.dsp_minor < 6002)
            dialogs.expectAlert(firmwareNewerThan, 0);
        startUp();
        ASSERT_TRUE(delegate().isOnline());
        // From here the request log holds only what the test itself causes. The records of tasks
        // and dialogs are not cleared, which is why tests note tasks.runs().size() before they
        // act.
        sim_.clearLog();
    }

    // The images as the device received them: the microcontroller image as it
    // is, the DSP image behind exactly one 16-byte header that carries the
    // plain image's length and CRC, bit-reversed, and nothing after it.
    void expectFlashHoldsZeqImages()
    {
        EXPECT_EQ(flash_.read(ZeqSimMemory::mcu, 0, images().mcu.size()), images().mcu);
        const zeqtest::ZeqSimDspCheck check = flash_.dspCheck();
        EXPECT_TRUE(check.ok());
        EXPECT_EQ(check.length, images().dsp.size());
        // The CRC is worked out again over the plain image, without the header. Taking it from the
        // header itself would only compare the upload with its own arithmetic.
        EXPECT_EQ(check.crc_stored, zeqtest::zeqSimCrc32(images().dsp));
        EXPECT_EQ(check.image, images().dsp);
        // The image ends at 16 + 223396 = 223412. The bytes behind it must still read 0xFF, as
        // erased flash does; a second header or a padded last block would show up here.
        const size_t end = 16 + images().dsp.size();
        const bytes after = flash_.read(ZeqSimMemory::dsp, end, 4096);
        EXPECT_EQ(after, bytes(after.size(), 0xFF));
    }

    // `first` is the number of runs noted before the action, which is also the index of the first
    // new one. If no task has run since, the result is empty.
    std::vector<juce::String> titlesSince(size_t first) const
    {
        std::vector<juce::String> titles;
        const auto runs = tasks.runs();
        for (size_t k = first; k < runs.size(); ++k)
            titles.push_back(runs[k].title);
        return titles;
    }

    // Looks at the log since it was last cleared, so a call after startOnlineOn says nothing about
    // the loader requests of the start.
    bool anyLoaderRequest() const
    {
        for (const auto& r : sim_.requests())
            if (r.run == zeqtest::ZeqSimRun::loader)
                return true;
        return false;
    }

    // Finds the label by its component name on the controls page. A missing label gives "(none)",
    // so the comparison in the test fails with readable text instead of a null access.
    juce::String miscText(const char* name)
    {
        auto* label = pagedriver::find<juce::Label>(mainComponent().getControlsPage(), name);
        return label != nullptr ? label->getText() : juce::String("(none)");
    }

    juce::File folder;
    // Bound to the base class's sim_, which is constructed before this member and outlives it.
    // Refusals can therefore be armed before startSim, as several tests do.
    zeqtest::ZeqSimFlash flash_ { sim_ };
};

} // namespace

// Offline, either update button says that no ZEQ is connected and starts nothing.
TEST_F(FirmwareFlow, AboutBoxOfflineSaysNoZeqIsConnectedAndEscapeCloses)
{
    // No simulated device has been started, so the start itself ends in this box, and the answer 0
    // leaves the application offline.
    dialogs.expectAlert(firmwareCannotConnect, 0);
    startUp();
    for (int answer : { aboutZeq, aboutHdmi }) {
        dialogs.expectAlert(about, answer);
        dialogs.expectAlert("No ZEQ connected", 1);
        delegate().showAbout();
        // Nothing pending means that both scripted boxes really came up.
        EXPECT_EQ(dialogs.pending(), 0);
        const auto r = dialogs.last();
        EXPECT_TRUE(r.message.contains("offline")) << r.message;
        ASSERT_EQ(r.buttons.size(), 1u);
        EXPECT_EQ(r.buttons[0].text, "OK");
    }
    dialogs.expectAlert(about, aboutClose);
    delegate().showAbout();
    EXPECT_EQ(dialogs.pending(), 0);
    // One box from the start, two for each of the two update buttons and the last about box: 1 + 2
    // * 2 + 1 = 6.
    EXPECT_EQ(dialogs.requests().size(), 6u); // nothing after "Close"
    EXPECT_TRUE(tasks.runs().empty());
    EXPECT_FALSE(delegate().isOnline());

    // "Close" brought up nothing further, so the last request is the about box itself and its text
    // and buttons can be checked here.
    const auto r = dialogs.last();
    EXPECT_TRUE(r.message.endsWith("\n\nVersion 9.1.1")) << r.message;
    ASSERT_EQ(r.buttons.size(), 3u);
    EXPECT_EQ(r.buttons[0].text, "Close");
    EXPECT_EQ(r.buttons[1].text, "ZEQ Firmware Update");
    EXPECT_EQ(r.buttons[2].text, "HDMI Firmware Update");
    // Escape answers "Close", never an update.
    EXPECT_EQ(r.buttons[0].key, juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_FALSE(r.buttons[1].key.isValid());
    EXPECT_FALSE(r.buttons[2].key.isValid());
}

// Firmware and DSP are both at the level startOnlineOn compares with, so no notice comes at the
// start and the update has to ask before it flashes again.
TEST_F(FirmwareFlow, LatestFirmwareAsksFirst)
{
    zeqtest::ZeqSimConfig c;
    c.dsp_major = 6;
    c.dsp_minor = 2;
    startOnlineOn(c);
    dialogs.expectAlert(about, aboutZeq);
    dialogs.expectAlert(notice, 1); // "Don't Update"
    delegate().showAbout();
    const auto r = dialogs.last();
    EXPECT_EQ(r.message, "ZEQ already has the latest firmware.");
    ASSERT_EQ(r.buttons.size(), 2u);
    EXPECT_EQ(r.buttons[0].text, "Don't Update");
    EXPECT_EQ(r.buttons[1].text, "Update ZEQ");
    EXPECT_EQ(r.buttons[0].key, juce::KeyPress(juce::KeyPress::escapeKey));
    // The question is decided from the versions already read: neither asking nor declining sends a
    // request.
    EXPECT_TRUE(sim_.requests().empty());
    EXPECT_TRUE(delegate().isOnline());
}

TEST_F(FirmwareFlow, UpdateFromAboutFlashesResetsRestoresAndShowsTheNewVersion)
{
    startOnlineOn(olderDsp());
    // Counts taken before the update, so that what the start did is left out of the comparisons
    // below.
    const int storesBefore = sim_.device().stores;
    const size_t tasksBefore = tasks.runs().size();
    dialogs.expectAlert(about, aboutZeq);
    dialogs.expectAlert(zeqFinished, 1);
    delegate().showAbout();

    EXPECT_EQ(dialogs.pending(), 0);
    // The box that ends it names the versions the device reports now.
    const auto finished = dialogs.last();
    EXPECT_EQ(finished.message,
              "The update has finished. ZEQ now has:\nMicrocontroller firmware 10.1.0\nDSP firmware 6.2\n"
              "HDMI firmware 1.5 (HDMI 2.0b)");
    EXPECT_EQ(miscText("textVersionHDMI"), "1.5 (HDMI 2.0b)") << "the Misc page shows the same form";
    ASSERT_EQ(finished.buttons.size(), 1u);
    EXPECT_EQ(finished.buttons[0].text, "OK");
    expectFlashHoldsZeqImages();
    const auto d = sim_.device();
    EXPECT_EQ(d.resets, 1);
    // Exactly one store belongs to the update; it is the "0.18=0" in the sequence below.
    EXPECT_EQ(d.stores, storesBefore + 1);
    EXPECT_EQ(d.power, 2);
    const auto log = steps(sim_.requests());
    // Standby is written and read back, then come the upload, the reset, the store, power on with
    // its read back, and the new read of 0.6. The store has to follow the reset, and the versions
    // must be read after the upload, or the page would keep showing DSP 6.1.
    EXPECT_TRUE(inOrder(log, { "1.0=0", "1.0", "L", "0.5", "0.18=0", "1.0=1", "1.0", "0.6" }))
        << ::testing::PrintToString(log);

    EXPECT_EQ(titlesSince(tasksBefore), (std::vector<juce::String> { "ZEQ Firmware", "Restoring ZEQ Settings..." }));
    // The restore, last, shows its share of its steps: a bar with a
    // percentage that rises from 0 % to 100 %, never one without a fraction.
    EXPECT_TRUE(tasks.runs().back().percentage);
    // The restore counts seven steps and first reports after the fifth: 0, about 71 %, about 86 %,
    // 100 %. The upload's values are not in the list, because progress() holds those of the last
    // task.
    EXPECT_EQ(tasks.progress(), (std::vector<double> { 0.0, 5.0 / 7.0, 6.0 / 7.0, 1.0 }));
    EXPECT_TRUE(delegate().isOnline());
    EXPECT_EQ(miscText("textVersionDSP"), "6.2");
    // A fixed size gives the saved picture the same layout in each run.
    mainComponent().setSize(800, 700);
    screens::save(mainComponent().getControlsPage(), "setwright_firmware_updated");
}

// Drives the two passes directly, without the boxes: mode 1 uploads and stops before the reset,
// mode 2 uploads again and resets. A result of 0 means success.
TEST_F(FirmwareFlow, UploadTasksShowTheirSteps)
{
    startOnlineOn(olderDsp());
    ASSERT_EQ(delegate().updateZEQ(1), 0);
    EXPECT_EQ(tasks.runs().back().title, "ZEQ Firmware");
    EXPECT_TRUE(tasks.runs().back().progressBar);
    EXPECT_TRUE(tasks.runs().back().percentage) << "the bar shows its share as a number too";
    EXPECT_EQ(tasks.statusMessages(), (std::vector<juce::String> { "Updating Microcontroller", "Updating DSP" }));
    EXPECT_EQ(tasks.progress().front(), 0.0) << "a bar from the start, never one without a fraction";
    EXPECT_EQ(sim_.device().resets, 0); // the first pass leaves the reset to the second
    ASSERT_EQ(delegate().updateZEQ(2), 0);
    EXPECT_EQ(sim_.device().resets, 1);
}

// Each stage's bar shows its share of the upload's bytes, 0 % to 100 % in
// whole percents: the microcontroller's erase, write and verify, then the
// DSP's write and verify (the bar prints the percentage). No value leaves
// 0..1, so no stage shows a bar without a fraction.
TEST_F(FirmwareFlow, UploadsShowEachStagesShareOfItsBytes)
{
    startOnlineOn(olderDsp());
    ASSERT_EQ(delegate().updateZEQ(1), 0);
    const std::vector<double> seen = tasks.progress();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 0.0);
    for (const double v : seen) {
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 1.0);
    }
    std::vector<std::vector<double>> stages;
    // Starts at 1 because the first 0.0 is the bar's value before any stage has begun. Each later
    // 0.0 opens a new stage, so a stage that failed to report its start would be merged into the
    // one before it.
    for (size_t k = 1; k < seen.size(); ++k) {
        if (seen[k] == 0.0)
            stages.emplace_back();
        // Without this, a second value other than 0.0 would make back() run on an empty vector.
        ASSERT_FALSE(stages.empty());
        stages.back().push_back(seen[k]);
    }
    ASSERT_EQ(stages.size(), 2u);
    // The total each stage's share is taken from: 3 * 63487 = 190461 bytes for the
    // microcontroller, and 2 * 223412 = 446824 for the DSP, whose 16-byte header is written and
    // verified too. Inside this test the array hides the type name `bytes`.
    const double bytes[] = { 3.0 * 63487, 2.0 * (223396 + 16) };
    for (size_t st = 0; st < stages.size(); ++st) {
        // 0 to 100 % with both ends included makes 101 values, so each percent is reported once
        // and none is skipped.
        ASSERT_EQ(stages[st].size(), 101u) << st;
        // The first share of each whole percent: at most one 48-byte block past it.
        for (size_t p = 0; p < stages[st].size(); ++p) {
            EXPECT_GE(stages[st][p], p / 100.0 - 1e-12) << st << " " << p;
            // One block is at most 48 / 190461, about 0.025 %, of the first stage and 48 / 446824,
            // about 0.011 %, of the second, so the first value past a percent cannot lie further
            // out. The 1e-12 above only absorbs rounding.
            EXPECT_LE(stages[st][p], p / 100.0 + 48 / bytes[st]) << st << " " << p;
        }
    }
}

// With save_off the device keeps nothing by itself: the settings are read
// again in standby, before the upload, for the restore to send.
TEST_F(FirmwareFlow, SaveOffReadsTheSettingsAgainBeforeTheUpload)
{
    startOnlineOn(olderDsp());
    zeq_setup setup;
    delegate().getSetup(setup);
    setup.save_off = 1;
    delegate().setSetupNoSpkFmt(setup);
    const size_t before = tasks.runs().size();
    // Changing the setup may itself send requests; they must not mix with those of the update.
    sim_.clearLog();
    // Mode 0 is the single pass that includes the reset, as the "0.5" in the log below shows.
    ASSERT_EQ(delegate().updateZEQ(0), 0);
    EXPECT_EQ(titlesSince(before), (std::vector<juce::String> { "Reading data from ZEQ...", "ZEQ Firmware" }));
    const auto log = steps(sim_.requests());
    // The 0.6 between standby and "L" comes from the extra read. It must stand before the loader
    // run, because the restore can only send what was read by then.
    EXPECT_TRUE(inOrder(log, { "1.0=0", "1.0", "0.6", "L", "0.5" })) << ::testing::PrintToString(log);
    // updateZEQ alone does not restore, so nothing has switched the device on again.
    EXPECT_EQ(sim_.device().power, 0);
}

TEST_F(FirmwareFlow, RefusedBlockThenRetryReflashesInTwoPasses)
{
    // Armed before the device starts. It is used up by the first attempt: the retry goes through
    // without it being lifted.
    flash_.refuse(zeqtest::ZeqSimFlashOp::mcu_write, 5, 1);
    startOnlineOn(olderDsp());
    dialogs.expectAlert(about, aboutZeq);
    // Runs while the box is up, between the failed attempt and the retry. That is the only moment
    // to see that no reset has happened, and clearing the log here leaves just the retry for the
    // checks below.
    dialogs.expectAlert(failed, 1, [this](const ScriptedDialogs::Request& r) {
        EXPECT_EQ(r.message, "Retry updating ZEQ. If it fails repeatedly,\ncontinue and save data as a backup.\n");
        EXPECT_EQ(sim_.device().resets, 0); // a failed upload is not reset
        sim_.clearLog();
    });
    dialogs.expectAlert(zeqFinished, 1);
    delegate().showAbout();

    EXPECT_EQ(dialogs.pending(), 0);
    expectFlashHoldsZeqImages();
    EXPECT_EQ(sim_.device().resets, 1);
    EXPECT_TRUE(delegate().isOnline());
    // Mode 1 and mode 2 both upload; the reset follows the second pass only.
    const auto log = steps(sim_.requests());
    // The 0.6 read between the passes keeps the two loader runs apart; without it steps() would
    // show one "L" and this order would not be found.
    EXPECT_TRUE(inOrder(log, { "L", "0.6", "L", "0.5", "0.18=0", "1.0=1" })) << ::testing::PrintToString(log);
    // inOrder would also accept a reset after the first pass, so the number is checked separately.
    EXPECT_EQ(std::count(log.begin(), log.end(), "0.5"), 1);
    // One erase in the failed attempt and one in each of the retry's two passes.
    EXPECT_EQ(flash_.erases(zeqtest::ZeqSimFlashOp::dsp_erase), 3);
}

// The device refuses the reset: the first attempt fails, and so does the
// retry's second pass, which must not count as success.
TEST_F(FirmwareFlow, FailingSecondPassAsksAgainAndContinueStaysOffline)
{
    // The handler stays installed, so the reset is refused in the retry as well. The uploads
    // themselves go through the loader and are not touched by it.
    sim_.onApplication(0, 5, refusing);
    startOnlineOn(olderDsp());
    // A copy, unlike `after` below, which is a reference: it has to keep the values from before
    // the update for the comparison to mean anything.
    const ZEQDeviceMirror before = delegate().getMirror();
    const juce::String title = window->getName();
    dialogs.expectAlert(about, aboutZeq);
    dialogs.expectAlert(failed, 1);
    // The same box, now answered 0 to continue without another try.
    dialogs.expectAlert(failed, 0);
    delegate().showAbout();

    EXPECT_EQ(dialogs.pending(), 0);
    EXPECT_FALSE(delegate().isOnline());
    EXPECT_EQ(window->getName(), title);
    const ZEQDeviceMirror& after = delegate().getMirror();
    // The failed box tells the user to save the data as a backup, so the mirror must still hold
    // all five records unchanged after going offline.
    EXPECT_TRUE(sameRecord(after.setup, before.setup));
    EXPECT_TRUE(sameRecord(after.presets, before.presets));
    EXPECT_TRUE(sameRecord(after.inputs, before.inputs));
    EXPECT_TRUE(sameRecord(after.calibration, before.calibration));
    EXPECT_TRUE(sameRecord(after.control, before.control));
    EXPECT_EQ(sim_.device().stores, 0); // never restored
}

TEST_F(FirmwareFlow, StartUpUpgradeFlashesRestoresAndGoesOnline)
{
    zeqtest::ZeqSimConfig c;
    c.fw_major = 8;
    c.fw_minor = 0;
    c.dsp_major = 6;
    c.dsp_minor = 2;
    c.upload_fw_major = 10;
    c.upload_fw_minor = 1;
    // Not startOnlineOn: firmware 8.0 brings up the "too new" box instead of the "newer than"
    // notice, and the log is left uncleared so that it shows the start as well.
    startSim(c);
    dialogs.expectAlert(firmwareTooNew, 1);
    dialogs.expectAlert(zeqFinished, 1);
    startUp();

    EXPECT_EQ(dialogs.pending(), 0);
    EXPECT_TRUE(dialogs.last().message.contains("\nMicrocontroller firmware 10.1.0\n")) << dialogs.last().message;
    EXPECT_TRUE(delegate().isOnline());
    EXPECT_EQ(window->getName(), "Setwright");
    zeq_device v;
    delegate().getVersion(v);
    EXPECT_EQ(v.fw_major, 10);
    EXPECT_EQ(v.fw_minor, 1);
    expectFlashHoldsZeqImages();
    const auto log = steps(sim_.requests());
    // The first 0.6 is the read at the start that finds the old version. The upgrade then uploads
    // twice with a read between, as the retry does, and only the second pass is followed by the
    // reset and the store.
    EXPECT_TRUE(inOrder(log, { "0.6", "L", "0.6", "L", "0.5", "0.18=0", "1.0=1", "0.6" }))
        << ::testing::PrintToString(log);
    EXPECT_EQ(std::count(log.begin(), log.end(), "0.5"), 1);
    EXPECT_EQ(miscText("textVersionPIC"), "10.1.0");
}

TEST_F(FirmwareFlow, StartUpUpgradeThatFailsEndsOffline)
{
    zeqtest::ZeqSimConfig c;
    c.fw_major = 8;
    c.fw_minor = 0;
    c.upload_fw_major = 10;
    c.upload_fw_minor = 1;
    // The microcontroller part goes through and the upload fails in the DSP part, so this covers a
    // later failure than the retry test.
    flash_.refuse(zeqtest::ZeqSimFlashOp::dsp_write, 7, 1);
    startSim(c);
    dialogs.expectAlert(firmwareTooNew, 1);
    // During the start the box has a single button and offers no retry; the answer 1 is that "OK".
    dialogs.expectAlert(failed, 1);
    startUp();

    EXPECT_EQ(dialogs.pending(), 0);
    const auto r = dialogs.last();
    ASSERT_EQ(r.buttons.size(), 1u);
    EXPECT_EQ(r.buttons[0].text, "OK");
    EXPECT_FALSE(delegate().isOnline());
    EXPECT_EQ(window->getName(), "Setwright - offline");
    // No store means that the restore was not begun after the failed upload.
    EXPECT_EQ(sim_.device().stores, 0);
}

TEST_F(FirmwareFlow, LoaderOnlyDeviceIsReflashedByResetZeq)
{
    zeqtest::ZeqSimConfig c;
    c.dsp_major = 6;
    c.dsp_minor = 2;
    // The application does not answer, only the boot loader does, so the version cannot be read
    // and the start has to offer the reset.
    c.silent_application = true;
    startSim(c);
    dialogs.expectAlert(firmwareCannotReadVersion, 2); // "Reset ZEQ"
    startUp();

    EXPECT_EQ(dialogs.pending(), 0);
    EXPECT_TRUE(delegate().isOnline());
    expectFlashHoldsZeqImages();
    EXPECT_EQ(sim_.device().resets, 1);
    // Two erases with one reset: this route also uploads in two passes and resets after the
    // second.
    EXPECT_EQ(flash_.erases(zeqtest::ZeqSimFlashOp::dsp_erase), 2);
}

TEST_F(FirmwareFlow, DeviceThatNeverPowersUpEndsTheRestoreWait)
{
    startOnlineOn(olderDsp());
    // Puts the device in standby and makes it disregard power commands, so the wait inside
    // restoreZEQ can only end at its limit.
    sim_.withDevice([](zeqtest::ZeqSimDevice& d) {
        d.power = 0;
        d.config.ignore_power = true;
    });
    // Sets the running total of requested sleep to zero, so that the sleeps of the start do not
    // count towards the wait measured below.
    zeq_usleep_reset_requested();
    EXPECT_NE(delegate().restoreZEQ(false), 0);
    // 240 reads, 250 ms apart: the 60 s limit.
    int reads = 0;
    // Counts reads of 1.0 only; the comparison gives 0 or 1, which is added. The write that asks
    // for power is left out by isWrite.
    for (const auto& r : sim_.requests())
        reads += groupOf(r.payload) == 1 && idOf(r.payload) == 0 && !isWrite(r.payload);
    EXPECT_EQ(reads, 240);
    // 240 * 250000 us is 60 s. It is a lower bound, since other sleeps on the way add to the same
    // total.
    EXPECT_GE(zeq_usleep_requested_us(), 240LL * 250000);
}

// The images are plain data, as the firmware folder holds them: the DSP image
// starts with no header of its own (the upload adds it).
TEST_F(FirmwareFlow, PlainDspImageIsUploadedBehindOneHeader)
{
    ASSERT_EQ(images().dsp.size(), 223396u);
    // Rules out that the plain image already begins with the header's mark, in which case the
    // check on the flash could not tell an added header from the image's own.
    ASSERT_NE(bytes(images().dsp.begin(), images().dsp.begin() + 4), bytes({ 'C', 'O', 'R', 'V' }));
    startOnlineOn(olderDsp());
    dialogs.expectAlert(about, aboutZeq);
    dialogs.expectAlert(zeqFinished, 1);
    delegate().showAbout();
    EXPECT_EQ(dialogs.pending(), 0);
    EXPECT_NE(dialogs.last().title, imagesTitle) << dialogs.last().message;
    const bytes header = flash_.read(ZeqSimMemory::dsp, 0, 16);
    const uint32_t crc = zeqtest::zeqSimCrc32(images().dsp);
    // Four fields of four bytes, low byte first: the mark "CORV", the length, 16 and the CRC. The
    // length A4 68 03 00 is 0x000368A4 = 223396, the plain image without the header.
    EXPECT_EQ(header, bytes({ 'C', 'O', 'R', 'V', 0xA4, 0x68, 0x03, 0x00, 16, 0, 0, 0, (uint8_t)crc,
                              (uint8_t)(crc >> 8), (uint8_t)(crc >> 16), (uint8_t)(crc >> 24) }));
    expectFlashHoldsZeqImages();
    EXPECT_EQ(miscText("textVersionDSP"), "6.2");
}

// One damaged image file and what the user is told about it. `name` becomes the end of the test's
// name, so it must be unique and hold only letters, digits and underscores. `says` is compared
// with the beginning of the message.
struct ImageCase
{
    const char* name;
    const char* file;
    int change; // 0 remove, 1 cut the last byte, 2 add a byte
    int aboutAnswer;
    const char* says;
};

// WithParamInterface adds only the parameter, so the fixture keeps FirmwareFlow as its one test
// base and its folder and flash are set up as usual.
class FirmwareImageTable : public FirmwareFlow, public ::testing::WithParamInterface<ImageCase>
{
};

// The sizes differ from the right one by a single byte either way, which shows that the check is
// for the exact length: 223395 and 223397 against 223396.
const ImageCase imageCases[] = {
    { "missing_mcu", "mcu.bin", 0, aboutZeq, "mcu.bin is missing." },
    { "short_dsp", "dsp.bin", 1, aboutZeq, "dsp.bin has 223395 bytes, not 223396." },
    { "long_dsp", "dsp.bin", 2, aboutZeq, "dsp.bin has 223397 bytes, not 223396." },
    { "missing_hdmi_mcu", "hdmi_mcu.bin", 0, aboutHdmi, "hdmi_mcu.bin is missing." },
    { "short_hdmi_part", "hdmi_part.bin", 1, aboutHdmi, "hdmi_part.bin has 286719 bytes, not 286720." },
};

TEST_P(FirmwareImageTable, BadImageStopsBeforeAnythingIsSent)
{
    const ImageCase& c = GetParam();
    const juce::File file = folder.getChildFile(c.file);
    if (c.change == 0) {
        ASSERT_TRUE(file.deleteFile());
    } else {
        juce::MemoryBlock data;
        ASSERT_TRUE(file.loadFileAsData(data));
        // The content stays as it was apart from the one byte at the end, so it is the length that
        // gives the image away. The added byte is a zero, hence the explicit count of 1.
        if (c.change == 1)
            data.setSize(data.getSize() - 1);
        else
            data.append("\0", 1);
        ASSERT_TRUE(file.replaceWithData(data.getData(), data.getSize()));
    }
    startOnlineOn(olderDsp());
    dialogs.expectAlert(about, c.aboutAnswer);
    dialogs.expectAlert(imagesTitle, 1);
    delegate().showAbout();

    EXPECT_EQ(dialogs.pending(), 0);
    const auto r = dialogs.last();
    EXPECT_TRUE(r.message.startsWith(c.says)) << r.message;
    EXPECT_TRUE(r.message.contains(folder.getFullPathName())) << r.message;
    EXPECT_FALSE(anyLoaderRequest());
    // The images are checked before the device is put in standby, so a bad folder leaves it
    // running and online.
    EXPECT_TRUE(sim_.requests().empty()); // not even the standby
    EXPECT_TRUE(delegate().isOnline());
}

INSTANTIATE_TEST_SUITE_P(Setwright, FirmwareImageTable, ::testing::ValuesIn(imageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every bad image is named in the one box, before anything is sent.
TEST_F(FirmwareFlow, SeveralBadImagesAreNamedInOneBox)
{
    ASSERT_TRUE(folder.getChildFile("mcu.bin").deleteFile());
    ASSERT_TRUE(folder.getChildFile("dsp.bin").replaceWithData("xy", 2));
    startOnlineOn(olderDsp());
    dialogs.expectAlert(about, aboutZeq);
    dialogs.expectAlert(imagesTitle, 1);
    delegate().showAbout();
    EXPECT_EQ(dialogs.pending(), 0);
    // Compared as a whole, so a line about one of the good images, or the two lines in the other
    // order, would fail the test.
    EXPECT_EQ(dialogs.last().message, "mcu.bin is missing.\ndsp.bin has 2 bytes, not 223396.\nFirmware folder: "
                                          + folder.getFullPathName() + "\n\nNothing was sent to ZEQ.");
    EXPECT_EQ(dialogs.last().icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_TRUE(sim_.requests().empty());
}

// A firmware folder that is not there is named as such, not as a missing image.
TEST_F(FirmwareFlow, MissingFolderIsSaidToBeMissing)
{
    // Only named, not created. The path replaces the one from SetUp, and TearDown unsets the
    // variable either way.
    const juce::File nowhere = folder.getChildFile("not-there");
    setenv("ZEQ_FIRMWARE_DIR", nowhere.getFullPathName().toRawUTF8(), 1);
    startOnlineOn(olderDsp());
    // Both updates have to find the folder missing before they name single files, though they need
    // different images.
    for (int answer : { aboutZeq, aboutHdmi }) {
        dialogs.expectAlert(about, answer);
        dialogs.expectAlert(imagesTitle, 1);
        delegate().showAbout();
        EXPECT_EQ(dialogs.pending(), 0);
        const juce::String message = dialogs.last().message;
        EXPECT_TRUE(message.startsWith("The firmware folder does not exist.\nFirmware folder: "
                                       + nowhere.getFullPathName()))
            << message;
        EXPECT_FALSE(message.contains(".bin")) << message;
    }
    EXPECT_TRUE(sim_.requests().empty());
}

// ---- HDMI ----

struct HdmiCase
{
    const char* name;
    int kind, fwMinor, hdmiMajor, hdmiMinor;
    std::vector<std::pair<const char*, int>> boxes; // after the about box
    bool flashes;
    bool storesFirst;
};

class HdmiTable : public FirmwareFlow, public ::testing::WithParamInterface<HdmiCase>
{
};

// The version to compare with is 46.52: 46.51 is flashed without a question, 46.52 and 46.53 ask
// first, and 0.0 is flashed after a warning. The store comes only in the two flashing rows where
// the kind is 0x38 and a version is present.
const HdmiCase hdmiCases[] = {
    { "hdmi_2_0", 0x2C, 1, 1, 5, { { "HDMI", 1 } }, false, false },
    { "hdmi_1_4", 0x0B, 1, 46, 52, { { "HDMI", 1 } }, false, false },
    { "firmware_10_0", 0x38, 0, 1, 5, { { "HDMI can not be updated", 1 } }, false, false },
    { "same_version_no", 0x38, 1, 46, 52, { { "HDMI firmware is already up to date\n", 1 } }, false, false },
    { "same_version_again", 0x38, 1, 46, 52, { { "HDMI firmware is already up to date\n", 2 } }, true, true },
    { "no_firmware", 0x38, 1, 0, 0, { { "HDMI has no valid firmware", 1 } }, true, false },
    { "newer_no", 0x38, 1, 46, 53, { { "HDMI firmware is newer than this Setwright software\n", 1 } }, false, false },
    { "older", 0x38, 1, 46, 51, {}, true, true },
    { "unknown_kind", 0x00, 1, 1, 5, { { "HDMI hardware version unrecognisable.\n", 2 } }, true, false },
};

TEST_P(HdmiTable, BranchesAndUpload)
{
    const HdmiCase& c = GetParam();
    zeqtest::ZeqSimConfig config;
    // The major version stays at its default of 10, so the row with minor 0 is firmware 10.0,
    // which also brings the "newer than" notice at the start.
    config.fw_minor = c.fwMinor;
    config.dsp_major = 6;
    config.dsp_minor = 2;
    config.hdmi_hw = c.kind;
    config.hdmi_major = c.hdmiMajor;
    config.hdmi_minor = c.hdmiMinor;
    // What the device reports once the upload is done; the Misc page and the closing box are
    // checked against it below.
    config.upload_hdmi_major = 46;
    config.upload_hdmi_minor = 52;
    startOnlineOn(config);
    dialogs.expectAlert(about, aboutHdmi);
    for (const auto& box : c.boxes)
        dialogs.expectAlert(box.first, box.second);
    if (c.flashes)
        dialogs.expectAlert(hdmiFinished, 1);
    delegate().showAbout();
    EXPECT_EQ(dialogs.pending(), 0);

    // Goes through all boxes shown so far, those of the start included, and picks the ones it
    // checks by title and number of buttons.
    for (const auto& r : dialogs.requests()) {
        if (r.title == "HDMI has no valid firmware")
            EXPECT_EQ(r.icon, juce::MessageBoxIconType::WarningIcon);
        if (r.buttons.size() == 2 && r.title.startsWith("HDMI"))
            EXPECT_EQ(r.buttons[0].key, juce::KeyPress(juce::KeyPress::escapeKey)) << r.title; // Escape: "No"
        if (r.title == "HDMI firmware is already up to date\n")
            EXPECT_EQ(r.message, "Do you want to flash the same update again?\n");
    }

    const zeqtest::ZeqSimHdmiLog log = flash_.hdmiLog();
    EXPECT_EQ(sim_.device().stores, c.storesFirst ? 1 : 0);
    // A row that does not flash must leave the device alone entirely: no standby, no store and no
    // block.
    if (!c.flashes) {
        EXPECT_TRUE(sim_.requests().empty());
        EXPECT_EQ(log.blocks, 0);
        return;
    }
    EXPECT_EQ(flash_.read(ZeqSimMemory::hdmi_part0, 0, images().hdmi_part.size()), images().hdmi_part);
    EXPECT_EQ(flash_.read(ZeqSimMemory::hdmi_mcu, 0, images().hdmi_mcu.size()), images().hdmi_mcu);
    // Part 0 is selected and finished once and part 1 is not selected. The writer is entered once
    // and left once; a writer left open or a repeated part would change these counts.
    EXPECT_EQ(log.selects[0], 1);
    EXPECT_EQ(log.finishes[0], 1);
    EXPECT_EQ(log.selects[1], 0);
    EXPECT_EQ(log.parts_done, 1);
    EXPECT_EQ(log.writer_enters, 1);
    EXPECT_EQ(log.leaves, (std::vector<int> { 1 }));
    const auto order = steps(sim_.requests());
    EXPECT_TRUE(inOrder(order, { "1.0=0", "1.0", "1.0=1", "1.0", "0.6" })) << ::testing::PrintToString(order);
    EXPECT_EQ(tasks.runs().back().title, "HDMI Firmware");
    EXPECT_TRUE(tasks.runs().back().percentage);
    EXPECT_EQ(tasks.statusMessages(), (std::vector<juce::String> { "Updating HDMI 2.0b HDCP",
                                                                   "Updating HDMI 2.0b Microcontroller",
                                                                   "Restarting ZEQ" }));
    // One form of the HDMI version on the Misc page and in the box after the update.
    const juce::String shown = c.kind == 0 ? "46.52" : "46.52 (HDMI 2.0b)";
    // With kind 0 the hardware name is left out and only "46.52" is shown, while the status
    // messages above name HDMI 2.0b for that row too.
    EXPECT_EQ(miscText("textVersionHDMI"), shown);
    EXPECT_TRUE(dialogs.last().message.endsWith("\nHDMI firmware " + shown)) << dialogs.last().message;
    // Each of the two stages runs its bar from 0 % to 100 %, after a start at
    // 0 %: no value leaves 0..1, so no stage shows a bar without a fraction.
    const std::vector<double> seen = tasks.progress();
    // Three zeros are the start of the bar and the start of each stage; the two ones are the ends
    // of the stages. The total is 1 + 2 * 101 = 203, so restarting the device adds no value.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 0.0), 3);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1.0), 2);
    EXPECT_EQ(seen.size(), 1u + 2 * 101);
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](double v) { return v < 0.0 || v > 1.0; }), 0);
}

INSTANTIATE_TEST_SUITE_P(Setwright, HdmiTable, ::testing::ValuesIn(hdmiCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The failed store is told on the message thread once its task has ended,
// and the upload runs as a task of its own. Before, the task asked from its
// thread while the progress window waited for it.
TEST_F(FirmwareFlow, HdmiFailedStoreIsReportedAndTheUpdateGoesOn)
{
    // Refuses the store throughout. The version 46.51 leads to the branch that stores first and
    // asks nothing, as in the "older" row of the table.
    sim_.onApplication(0, 18, refusing);
    zeqtest::ZeqSimConfig config;
    config.dsp_major = 6;
    config.dsp_minor = 2;
    config.hdmi_major = 46;
    config.hdmi_minor = 51;
    startOnlineOn(config);
    dialogs.expectAlert(about, aboutHdmi);
    dialogs.expectAlert("HDMI", 1, [this](const ScriptedDialogs::Request& r) {
        EXPECT_EQ(r.message, "Could not save HDMI version to eeprom.\n");
        ASSERT_EQ(r.buttons.size(), 1u);
        EXPECT_EQ(r.buttons[0].text, "Continue");
        EXPECT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());
        EXPECT_FALSE(tasks.running());
    });
    dialogs.expectAlert(hdmiFinished, 1);
    delegate().showAbout();
    EXPECT_EQ(dialogs.pending(), 0);
    // The upload ran to its end in spite of the refused store, and the image is checked in the
    // flash below.
    EXPECT_EQ(flash_.hdmiLog().leaves, (std::vector<int> { 1 }));
    EXPECT_EQ(flash_.read(ZeqSimMemory::hdmi_mcu, 0, images().hdmi_mcu.size()), images().hdmi_mcu);
}

TEST_F(FirmwareFlow, HdmiRefusedBlockShowsTheError)
{
    zeqtest::ZeqSimConfig config;
    config.dsp_major = 6;
    config.dsp_minor = 2;
    config.hdmi_major = 46;
    config.hdmi_minor = 51;
    flash_.refuse(zeqtest::ZeqSimFlashOp::hdmi_block, 40, 5);
    startOnlineOn(config);
    dialogs.expectAlert(about, aboutHdmi);
    // The error box ends the flow, with no closing box after it. Unlike a failed ZEQ update this
    // one leaves the application online.
    dialogs.expectAlert(hdmiError, 1, [](const ScriptedDialogs::Request& r) {
        EXPECT_EQ(r.message, "HDMI firmware update failed!\nRestart ZEQ and Setwright and try again.\n");
    });
    delegate().showAbout();
    EXPECT_EQ(dialogs.pending(), 0);
    EXPECT_TRUE(delegate().isOnline());
}

// Needs neither device nor window, so it is a plain TEST without the fixture and sets and unsets
// the variable itself.
TEST(FirmwareImages, FolderFromTheEnvironmentElseTheDefault)
{
    setenv("ZEQ_FIRMWARE_DIR", "/somewhere/firmware", 1);
    // The folder does not have to exist: the path is taken from the variable as it stands.
    EXPECT_EQ(FirmwareImages::folder(nullptr).getFullPathName(), "/somewhere/firmware");
    unsetenv("ZEQ_FIRMWARE_DIR");
    EXPECT_EQ(FirmwareImages::folder(nullptr), FirmwareImages::defaultFolder());
    // Only the end of the path is compared, since what comes before it depends on the machine.
    EXPECT_TRUE(FirmwareImages::defaultFolder().getFullPathName().endsWith("Setwright/firmware"));
}
