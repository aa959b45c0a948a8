// Revert to the device records and to the saved project, reset, and the .zeq
// settings file: export read back by Python's configparser, import, refusals.
#include "transfer_support.h"

#include "device/zeq_exchange.h"
#include "device/zeq_settings_read.h"
#include "roomwright/controller/FirstPreset.h"
#include "roomwright/tuning/ResetMixerDialog.h"
#include "support/SaveLeftovers.h"
#include "support/Screens.h"
#include "support/SettingsFileVerdicts.h"
#include "support/WithoutPermissionOverride.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

using namespace transfertest;

namespace
{
constexpr int kSettingsContinue = 1;
constexpr int kSettingsCancel = 0;

class SettingsFileTest : public ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        folder = juce::File::createTempFile("zeqfiles");
        ASSERT_TRUE(folder.createDirectory());
    }

    void TearDown() override
    {
        folder.setReadOnly(false, true);
        folder.deleteRecursively();
        ControllerTest::TearDown();
    }

    void exportTo(const juce::File& file)
    {
        dialogs.expectFile("Export config data as...", file);
        EXPECT_TRUE(delegate->exportZEQFile());
    }

    void importFrom(const juce::File& file)
    {
        dialogs.expectFile("Please select a .zeq settings file...", file);
        delegate->importZEQFile();
    }

    // Sections and their keys as Python's configparser reads the file.
    std::map<std::string, std::set<std::string>> sectionsOf(const juce::File& file)
    {
        const std::string script =
            std::string(std::getenv("ZEQ_SOURCE_DIR")) + "/tests/roomwright/controller/zeq_sections.py";
        const std::string command = std::string(std::getenv("ZEQ_PYTHON")) + " " + script + " '"
            + file.getFullPathName().toStdString() + "'";
        std::map<std::string, std::set<std::string>> sections;
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr)
            return sections;
        char line[65536];
        while (std::fgets(line, sizeof line, pipe) != nullptr) {
            std::istringstream in(line);
            std::string name, key;
            in >> name;
            name.pop_back(); // the colon
            auto& keys = sections[name];
            while (in >> key)
                keys.insert(key);
        }
        EXPECT_EQ(pclose(pipe), 0) << "configparser could not read " << file.getFullPathName();
        return sections;
    }

    static std::set<std::string> names(const std::map<std::string, std::set<std::string>>& sections)
    {
        std::set<std::string> out;
        for (const auto& s : sections)
            out.insert(s.first);
        return out;
    }

    juce::File folder;
};

juce::ToggleButton* toggleNamed(juce::Component* parent, const juce::String& name)
{
    for (auto* child : parent->getChildren())
        if (child->getName() == name)
            return dynamic_cast<juce::ToggleButton*>(child);
    return nullptr;
}

// What an installer sets on the first preset through the mixer: every
// switch on, tone and upmix away from the device's defaults.
void tuneFirstPreset(MixerState& m)
{
    m.apply_trim = m.apply_eq = m.apply_bm = m.apply_tc = m.apply_corvastic = 1;
    m.bass_gain = 3.5f;
    m.bass_freq = 120.0f;
    m.treble_gain = -2.5f;
    m.treble_freq = 9000.0f;
    m.center = 20.0f / 26.0f;
    m.depth = 13.0f / 26.0f;
    m.immersion = 7.0f / 26.0f;
    m.clarity = 5.0f / 26.0f;
    m.broadcast_upmix = 1;
}

void expectSameFirstPresetFields(const MixerState& got, const MixerState& want)
{
    EXPECT_EQ(got.apply_trim, want.apply_trim);
    EXPECT_EQ(got.apply_eq, want.apply_eq);
    EXPECT_EQ(got.apply_bm, want.apply_bm);
    EXPECT_EQ(got.apply_tc, want.apply_tc);
    EXPECT_EQ(got.apply_corvastic, want.apply_corvastic);
    EXPECT_EQ(got.bass_gain, want.bass_gain);
    EXPECT_EQ(got.bass_freq, want.bass_freq);
    EXPECT_EQ(got.treble_gain, want.treble_gain);
    EXPECT_EQ(got.treble_freq, want.treble_freq);
    EXPECT_EQ(got.center, want.center);
    EXPECT_EQ(got.depth, want.depth);
    EXPECT_EQ(got.immersion, want.immersion);
    EXPECT_EQ(got.clarity, want.clarity);
    EXPECT_EQ(got.broadcast_upmix, want.broadcast_upmix);
}

// The file through the settings reader Setwright's Open uses.
std::unique_ptr<zeq_settings_read> readSettings(const juce::File& file)
{
    auto read = std::make_unique<zeq_settings_read>();
    zeq_control_init(&read->control);
    zeq_setup_init(&read->setup, ZEQ_MODEL_4096);
    zeq_inputs_init(&read->inputs, ZEQ_MODEL_4096);
    zeq_presets_init(&read->presets);
    zeq_calibration_init(&read->calibration, ZEQ_MODEL_4096);
    zeq_settings_file_read(read.get(), file.getFullPathName().toRawUTF8(), ZEQ_MODEL_4096);
    return read;
}

// The file's first preset holds what the mixer set, as the device takes it
// (levels to the file's two decimals).
void expectFirstPresetTuned(const zeq_preset& p)
{
    EXPECT_EQ(p.bmgt, 1);
    EXPECT_EQ(p.eq, 1);
    EXPECT_EQ(p.trim, 1);
    EXPECT_EQ(p.immersive_audio, 1);
    EXPECT_EQ(p.tone_control, 1);
    EXPECT_EQ(p.bass_gain_dB, 3.5f);
    EXPECT_EQ(p.bass_freq_Hz, 120.0f);
    EXPECT_EQ(p.treble_gain_dB, -2.5f);
    EXPECT_EQ(p.treble_freq_Hz, 9000.0f);
    EXPECT_NEAR(p.center, 20.0 / 26.0, 0.005);
    EXPECT_NEAR(p.depth_3d, 13.0 / 26.0, 0.005);
    EXPECT_NEAR(p.immersion_gain, 7.0 / 26.0, 0.005);
    EXPECT_NEAR(p.clarity, 5.0 / 26.0, 0.005);
    EXPECT_EQ(p.broadcast, 1);
}

// The first preset's fields away from what the tuning sets: every switch off,
// tone flat, upmix levels elsewhere.
void plainFirstPreset(MixerState& m)
{
    m.apply_trim = m.apply_eq = m.apply_bm = m.apply_tc = m.apply_corvastic = 0;
    m.bass_gain = m.treble_gain = 0.0f;
    m.bass_freq = 100.0f;
    m.treble_freq = 8000.0f;
    m.center = m.depth = m.immersion = 1.0f;
    m.clarity = 10.0f / 26.0f;
    m.broadcast_upmix = 0;
}

// A copy of `from` at `to` without the named sections, as another writer
// would leave the file.
juce::File copyWithout(const juce::File& from, const juce::File& to, const std::set<juce::String>& dropped)
{
    juce::StringArray lines, kept;
    lines.addLines(from.loadFileAsString());
    bool dropping = false;
    for (const juce::String& line : lines) {
        if (line.startsWith("["))
            dropping = dropped.count(line.substring(1).upToFirstOccurrenceOf("]", false, false)) != 0;
        if (!dropping)
            kept.add(line);
    }
    EXPECT_TRUE(to.replaceWithText(kept.joinIntoString("\n") + "\n", false, false, "\n"));
    return to;
}

// Writes of the presets' values (group 2) but the clarity tuning (2.19), the
// apply command (2.14) and the calibration mode (2.20): of these the transfer
// writes only the first preset's switches, tone and upmix levels.
bool isFirstPresetWrite(const std::vector<uint8_t>& request)
{
    return request.size() >= 3 && request[0] == 0x42 && request[1] != 14 && request[1] != 19 && request[1] != 20;
}

bool isClarityTuningWrite(const std::vector<uint8_t>& request)
{
    return request.size() >= 3 && request[0] == 0x42 && request[1] == 19;
}
} // namespace

TEST_F(SettingsFileTest, RevertTakesTheDeviceRecordsIntoTheMixer)
{
    deviceCalibration.channel[0].gain_dB = -12.1f;
    deviceCalibration.channel[1].gain_dB = -12.0f;
    deviceCalibration.channel[2].delay_ms = 3.5f;
    deviceCalibration.channel[2].polarity = 1;
    deviceCalibration.channel[4].spk_size = 1;
    deviceCalibration.channel[15].spk_size = 2;
    deviceCalibration.channel[5].eq[1] = {24, 80.0f, 0.0f, 0.7f};
    deviceCalibration.xover[1] = {3, 120.0f, 1, 0, 0, 1};
    deviceCalibration.subsonic_freq_Hz = 30.0f;
    deviceCalibration.sub_overhead_dB = -4.0f;
    deviceCalibration.bass_trim_dB = 2.5f;
    deviceCalibration.limiter = 1;
    deviceCalibration.eq_on_gain_dB = -1.5f;
    deviceSetup.clarity_tuning = 1;
    deviceSetup.clarity_er_ms[2] = 55.0f;
    currentProject.measurement.chmap_spk[3] = 15; // a loudspeaker on the SUB output
    currentMixer.ch2_uses_ch1_del = 1;
    currentProject.clarity.band = 3;

    delegate->revertToZEQ(true); // offline: rebuilt, nothing sent

    EXPECT_EQ(currentMixer.gain_trim[0], -120.0f);
    EXPECT_EQ(currentMixer.gain_trim[1], -12.0f);
    EXPECT_EQ(currentMixer.delay_trim[2], 3.5f);
    EXPECT_EQ(currentMixer.polarity[2], 1);
    EXPECT_EQ(currentMixer.spk_size[3], 0);
    EXPECT_EQ(currentMixer.spk_size[4], 1);
    EXPECT_EQ(currentMixer.eq[5][1].type, 26);
    EXPECT_EQ(currentMixer.eq[5][1].qfct, 0.7f);
    EXPECT_EQ(currentMixer.cross_over_2.order, 3);
    EXPECT_EQ(currentMixer.cross_over_2.f_Hz, 120.0f);
    EXPECT_EQ(currentMixer.cross_over_2.hp_off, 1);
    EXPECT_EQ(currentMixer.bass_hp_Hz, 30.0f);
    EXPECT_EQ(currentMixer.sub_overhead_dB, -4.0f);
    EXPECT_EQ(currentMixer.bass_gain_dB, 2.5f);
    EXPECT_EQ(currentMixer.limiter, 1);
    EXPECT_EQ(currentMixer.apply_eq_gain, -1.5f);
    EXPECT_EQ(currentMixer.ch2_uses_ch1_del, 0);
    EXPECT_EQ(currentMixer.clarity_tuning, 1);
    EXPECT_EQ(currentMixer.er_ms[2], 55.0f);
    EXPECT_EQ(delegate->project.mixer.gain_trim[0], -120.0f);
    EXPECT_EQ(delegate->project.clarity.band, 3);
    EXPECT_TRUE(delegate->recomputeOverview && delegate->recomputeClarity);
    EXPECT_FALSE(delegate->recomputeDistortion);
    EXPECT_TRUE(requests().empty());
    EXPECT_TRUE(tasks.runs().empty());
}

TEST_F(SettingsFileTest, ResetClearsWhatIsTickedAndSendsIt)
{
    goOnline();
    currentMixer.gain_trim[2] = -3.0f;
    currentMixer.delay_trim[2] = 1.0f;
    currentMixer.polarity[2] = 1;
    currentMixer.eq[2][0] = {5, 1000.0f, -3.0f, 1.41f};
    currentMixer.grps[2][0] = 4;
    delegate->sendToZEQ(false);
    const MixerState prepared = currentMixer;
    const MixerState preparedSent = sentMixer;

    std::vector<bytes> allCellsOff;
    for (int c = 0; c < 16; ++c)
        for (int j = 0; j < 6; ++j)
            allCellsOff.push_back(cellWrite(c, j, 2000, 100, 0.0f, 0));

    const struct
    {
        const char* what;
        int result;
        bool gainDelay, equalizer;
        std::vector<bytes> expected;
    } cases[] = {
        {"cancelled", kSettingsCancel, true, true, {}},
        {"neither ticked", kSettingsContinue, false, false, {}},
        {"gain and delay only", kSettingsContinue, true, false, outputWrites(2, 0, 0, 0, 0)},
        {"equalisers only", kSettingsContinue, false, true, allCellsOff},
    };
    bool first = true;
    for (const auto& c : cases) {
        currentMixer = prepared;
        sentMixer = preparedSent;
        delegate->project.mixer = prepared;
        sim.clearLog();
        dialogs.expectAlert("Reset Mixer", c.result, [&](const ScriptedDialogs::Request& request) {
            ASSERT_NE(dynamic_cast<ResetMixerDialog*>(request.custom), nullptr);
            auto* gainDelay = toggleNamed(request.custom, "Gain/Delay");
            auto* equalizer = toggleNamed(request.custom, "Equalizer");
            ASSERT_TRUE(gainDelay != nullptr && equalizer != nullptr);
            EXPECT_TRUE(gainDelay->getToggleState() && equalizer->getToggleState()) << "both on when it opens";
            if (first) {
                // On the alert window's background, as the box shows it.
                juce::Image shot(juce::Image::ARGB, request.custom->getWidth(), request.custom->getHeight(), true);
                juce::Graphics g(shot);
                g.fillAll(request.custom->getLookAndFeel().findColour(juce::AlertWindow::backgroundColourId));
                request.custom->paintEntireComponent(g, false);
                EXPECT_TRUE(screens::save(shot, "reset_mixer_dialog"));
            }
            first = false;
            gainDelay->setToggleState(c.gainDelay, juce::sendNotificationSync);
            equalizer->setToggleState(c.equalizer, juce::sendNotificationSync);
        });
        delegate->resetMixer();
        EXPECT_EQ(dialogs.last().message, "\n\n");
        EXPECT_EQ(requests(), c.expected) << c.what;

        const bool gainsReset = c.result == kSettingsContinue && c.gainDelay;
        const bool eqsReset = c.result == kSettingsContinue && c.equalizer;
        EXPECT_EQ(currentMixer.gain_trim[2], gainsReset ? 0.0f : -3.0f) << c.what;
        EXPECT_EQ(currentMixer.delay_trim[2], gainsReset ? 0.0f : 1.0f) << c.what;
        EXPECT_EQ(currentMixer.polarity[2], gainsReset ? 0 : 1) << c.what;
        EXPECT_EQ(currentMixer.eq[2][0].type, eqsReset ? 0 : 5) << c.what;
        EXPECT_EQ(currentMixer.grps[2][0], eqsReset ? 0 : 4) << c.what;
        if (eqsReset)
            for (int i = 0; i < kMixerChannels; ++i)
                for (int j = 0; j < kMixerEqSlots; ++j) {
                    const EqSlot& s = currentMixer.eq[i][j];
                    ASSERT_TRUE(s.type == 0 && s.freq == 2000.0f && s.gain == 0.0f && s.qfct == 1.0f) << i << " " << j;
                }
        if (!gainsReset && !eqsReset)
            EXPECT_TRUE(same(currentMixer, prepared)) << c.what;
        EXPECT_TRUE(same(delegate->project.mixer, currentMixer)) << c.what;
    }
    const auto alert = dialogs.last();
    ASSERT_EQ(alert.buttons.size(), 2u);
    EXPECT_EQ(alert.buttons[0].text, "Continue");
    EXPECT_EQ(alert.buttons[1].text, "Cancel");
    EXPECT_EQ(alert.buttons[1].key, juce::KeyPress(juce::KeyPress::escapeKey));
}

TEST_F(SettingsFileTest, RevertOfAPresetKeepsTheMainConfigurationsEdits)
{
    savedProject.mixer.gain_trim[0] = -1.0f;
    savedProject.dsp_presets[3].gain_trim[0] = -3.0f;
    currentProject.display.preset = 3;
    currentMixer.gain_trim[0] = -4.0f;     // preset 3, edited
    mainConfigBackup.gain_trim[0] = -2.0f; // the main configuration, edited
    delegate->project = currentProject;

    delegate->revertMixerToSaved();
    EXPECT_EQ(currentMixer.gain_trim[0], -3.0f);
    EXPECT_EQ(dspPresets[3].gain_trim[0], -3.0f);
    EXPECT_EQ(delegate->project.dsp_presets[3].gain_trim[0], -3.0f);
    EXPECT_EQ(delegate->project.mixer.gain_trim[0], -3.0f);
    EXPECT_EQ(mainConfigBackup.gain_trim[0], -2.0f);

    // With the main configuration selected only the mixer goes back.
    currentProject.display.preset = -1;
    currentMixer.gain_trim[0] = -9.0f;
    dspPresets[1].gain_trim[0] = -8.0f;
    delegate->revertMixerToSaved();
    EXPECT_EQ(currentMixer.gain_trim[0], -1.0f);
    EXPECT_EQ(dspPresets[1].gain_trim[0], -8.0f);
}

TEST_F(SettingsFileTest, RevertToSavedSelectsTheSavedPreset)
{
    savedProject.display.preset = 2;
    savedProject.mixer.gain_trim[0] = -1.0f;
    savedProject.dsp_presets[2].gain_trim[0] = -7.0f;
    currentProject.display.preset = -1;
    currentMixer.gain_trim[0] = -5.0f;
    delegate->revertToSaved();
    EXPECT_EQ(currentProject.display.preset, 2);
    EXPECT_EQ(currentMixer.gain_trim[0], -7.0f);
    EXPECT_EQ(mainConfigBackup.gain_trim[0], -1.0f);
    EXPECT_EQ(std::memcmp(&delegate->project, &currentProject, sizeof currentProject), 0);
    EXPECT_TRUE(delegate->recomputeDistortion && delegate->recomputeTimeDomain);
}

TEST_F(SettingsFileTest, ALockedProjectKeepsItsMixerButImportReplacesTheRecords)
{
    const juce::File file = folder.getChildFile("records.zeq");
    deviceSettingsSource = 1;
    deviceControl.volume_dB = -20.0f;
    exportTo(file);
    zeq_control_init(&deviceControl);
    deviceSettingsSource = 0;
    deviceCalibration.channel[0].gain_dB = -6.0f;

    delegate->mixerLocked = true;
    currentMixer.gain_trim[0] = -2.0f;
    currentProject.display.preset = -1;
    delegate->project = currentProject;
    const ProjectState before = currentProject;
    const ProjectState workingBefore = delegate->project;
    delegate->revertToZEQ(true);
    delegate->revertToSaved();
    delegate->revertMixerToSaved();
    delegate->resetMixer(); // no box
    importFrom(file);
    EXPECT_EQ(std::memcmp(&before, &currentProject, sizeof before), 0);
    EXPECT_EQ(std::memcmp(&workingBefore, &delegate->project, sizeof before), 0);
    EXPECT_EQ(deviceSettingsSource, 2);
    EXPECT_EQ(deviceControl.volume_dB, -20.0f);
    EXPECT_EQ(deviceCalibration.channel[0].gain_dB, 0.0f);
    EXPECT_EQ(dialogs.pending(), 0);
}

TEST_F(SettingsFileTest, ExportAfterAnOfflineStartHoldsNoDeviceSections)
{
    const juce::File file = folder.getChildFile("offline.zeq");
    exportTo(file);
    const auto sections = sectionsOf(file);
    EXPECT_EQ(names(sections), (std::set<std::string> {"version", "setup", "calibration"}));
    for (const char* key : {"model", "file_format"})
        EXPECT_EQ(sections.at("version").count(key), 1u) << key;
    for (const char* key : {"num_channels", "num_eq", "limiter", "eq_on_gain_db", "gain_db", "delay_ms", "polarity",
                            "spk_size", "subsonic_freq_hz", "sub_overhead_db", "bass_trim_db", "lfe_gain_db"})
        EXPECT_EQ(sections.at("calibration").count(key), 1u) << key;
    EXPECT_EQ(sections.at("setup").count("display_brightness"), 1u);
    EXPECT_EQ(RoomwrightApplication::getPreferences().getLastDataFileDirectory(), folder);

    // Records read from a device or a file add control, inputs and presets.
    deviceSettingsSource = 2;
    exportTo(file);
    EXPECT_EQ(names(sectionsOf(file)),
              (std::set<std::string> {"version", "control", "setup", "inputs", "presets", "calibration"}));
}

TEST_F(SettingsFileTest, AFileOfAnotherModelIsRefused)
{
    const juce::File file = folder.getChildFile("four.zeq");
    softwareType = 4000; // offline as the 4-output model
    exportTo(file);
    EXPECT_EQ(file.loadFileAsString().contains("ZEQ04A"), true);
    softwareType = 16000;
    deviceCalibration.channel[1].gain_dB = -6.0f;
    const zeq_calibration calibration = deviceCalibration;
    const zeq_setup setup = deviceSetup;
    const MixerState mixer = currentMixer;
    dialogs.expectFile("Please select a .zeq settings file...", file);
    dialogs.expectAlert("ERROR!", 1);
    delegate->importZEQFile();
    // The file is refused for its model, as Setwright refuses it.
    EXPECT_TRUE(dialogs.last().message.startsWith("Could not read .zeq file.\nLine ")) << dialogs.last().message;
    EXPECT_TRUE(dialogs.last().message.endsWith(
        "version:model: The file is for the ZEQ04A, a model this software does not support."))
        << dialogs.last().message;
    EXPECT_EQ(std::memcmp(&calibration, &deviceCalibration, sizeof calibration), 0);
    EXPECT_EQ(std::memcmp(&setup, &deviceSetup, sizeof setup), 0);
    EXPECT_EQ(deviceSettingsSource, 0);
    EXPECT_TRUE(same(mixer, currentMixer));
}

// A damaged file: the box gives the reader's reason, with the line and key.
TEST_F(SettingsFileTest, ADamagedFileNamesItsLineAndKey)
{
    const juce::File file = folder.getChildFile("damaged.zeq");
    deviceSettingsSource = 2;
    exportTo(file);
    juce::StringArray lines;
    lines.addLines(file.loadFileAsString());
    int line = 0;
    for (int i = 0; i < lines.size() && line == 0; ++i)
        if (lines[i].startsWith("input_3_physical ")) {
            lines.set(i, "input_3_physical = ANALOG 9");
            line = i + 1;
        }
    ASSERT_GT(line, 0);
    ASSERT_TRUE(file.replaceWithText(lines.joinIntoString("\n") + "\n"));
    deviceSettingsSource = 0;
    const MixerState mixer = currentMixer;
    dialogs.expectFile("Please select a .zeq settings file...", file);
    dialogs.expectAlert("ERROR!", 1);
    delegate->importZEQFile();
    EXPECT_EQ(dialogs.last().message, "Could not read .zeq file.\nLine " + juce::String(line)
                                          + ", inputs:input_3_physical: \"ANALOG 9\" is not a valid value.");
    EXPECT_EQ(deviceSettingsSource, 0);
    EXPECT_TRUE(same(mixer, currentMixer));
}

// One file, one verdict: every case of the table that Setwright's Open test
// opens too gives the same reason or the same list of replaced values, and a
// refused or cancelled import changes nothing and leaves nothing on standard
// error: the box told it. Before, a list item that was no number was read up
// to its first stray byte, a volume or subsonic frequency that was no number
// was replaced without a box, an EQ-on gain of 1e30 was taken, the box gave
// no lines and the library told of the replaced values even after Cancel.
TEST_F(SettingsFileTest, EveryFileGetsTheVerdictSetwrightsOpenGives)
{
    deviceCalibration.channel[1].gain_dB = -6.0f;
    const zeq_calibration calibration = deviceCalibration;
    const zeq_control control = deviceControl;
    const MixerState mixer = currentMixer;
    for (const verdicts::Case& c : verdicts::all()) {
        SCOPED_TRACE(c.what);
        const juce::File file = folder.getChildFile("verdict.zeq");
        ASSERT_TRUE(file.replaceWithData(c.text.data(), c.text.size()));
        dialogs.expectFile("Please select a .zeq settings file...", file);
        if (!c.reason.empty())
            dialogs.expectAlert("ERROR!", 1);
        else if (!c.listed.empty())
            dialogs.expectAlert("Invalid settings found", 0);
        testing::internal::CaptureStderr();
        delegate->importZEQFile();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(dialogs.pending(), 0);
        if (!c.reason.empty())
            EXPECT_EQ(dialogs.last().message, "Could not read .zeq file.\n" + juce::String::fromUTF8(c.reason.c_str()));
        for (const std::string& listed : c.listed)
            EXPECT_TRUE(dialogs.last().message.contains("\n" + juce::String::fromUTF8(listed.c_str())))
                << dialogs.last().message;
        if (!c.reason.empty() || !c.listed.empty()) {
            EXPECT_EQ(std::memcmp(&calibration, &deviceCalibration, sizeof calibration), 0);
            EXPECT_EQ(std::memcmp(&control, &deviceControl, sizeof control), 0);
            EXPECT_TRUE(same(mixer, currentMixer));
        }
    }
    // Continue takes the values the box listed.
    const std::string volume = verdicts::withValue(verdicts::withValue(verdicts::defaultFile(), "volume_dB", "abc"),
                                                   "eq_on_gain_dB", "1e30");
    const juce::File file = folder.getChildFile("volume.zeq");
    ASSERT_TRUE(file.replaceWithData(volume.data(), volume.size()));
    dialogs.expectFile("Please select a .zeq settings file...", file);
    dialogs.expectAlert("Invalid settings found", 1);
    delegate->importZEQFile();
    EXPECT_EQ(dialogs.pending(), 0);
    EXPECT_EQ(deviceControl.volume_dB, -40.0f);
    EXPECT_EQ(deviceCalibration.eq_on_gain_dB, 6.0f);
    EXPECT_EQ(currentMixer.apply_eq_gain, 6.0f);
    EXPECT_EQ(deviceSettingsSource, 2);
}

TEST_F(SettingsFileTest, ExportThenImportGivesTheSameMixerButFourTypes)
{
    MixerState& m = currentMixer;
    m.gain_trim[0] = -3.5f;
    m.gain_trim[1] = -120.0f;
    m.delay_trim[1] = 2.25f;
    m.polarity[2] = 1;
    m.eq[0][0] = {24, 80.0f, 0.0f, 0.7f};
    m.eq[0][1] = {25, 80.0f, 0.0f, 0.7f};
    m.eq[1][0] = {32, 60.0f, 0.0f, 0.7f};
    m.eq[1][1] = {33, 60.0f, 0.0f, 0.7f};
    m.eq[3][2] = {5, 1250.0f, -4.5f, 2.5f};
    m.cross_over_1 = {4, 90.0f, 1, 0, 1, 0};
    m.bass_hp_Hz = 25.0f;
    m.bass_gain_dB = 1.5f;
    m.limiter = 1;
    m.apply_eq_gain = -2.0f;
    MixerState expected = m;
    expected.eq[0][0].type = expected.eq[0][1].type = 1;
    expected.eq[1][0].type = expected.eq[1][1].type = 2;

    const juce::File file = folder.getChildFile("round.zeq");
    deviceSettingsSource = 2; // an import needs the control, inputs and presets sections
    exportTo(file);
    initMixerState(currentMixer);
    importFrom(file);
    EXPECT_EQ(deviceSettingsSource, 2);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(currentMixer.gain_trim[i], expected.gain_trim[i]) << i;
        EXPECT_EQ(currentMixer.delay_trim[i], expected.delay_trim[i]) << i;
        EXPECT_EQ(currentMixer.polarity[i], expected.polarity[i]) << i;
        for (int j = 0; j < 6; ++j)
            EXPECT_EQ(std::memcmp(&currentMixer.eq[i][j], &expected.eq[i][j], sizeof(EqSlot)), 0) << i << " " << j;
    }
    EXPECT_EQ(std::memcmp(&currentMixer.cross_over_1, &expected.cross_over_1, sizeof(CrossoverSettings)), 0);
    EXPECT_EQ(currentMixer.bass_hp_Hz, expected.bass_hp_Hz);
    EXPECT_EQ(currentMixer.bass_gain_dB, expected.bass_gain_dB);
    EXPECT_EQ(currentMixer.limiter, expected.limiter);
    EXPECT_EQ(currentMixer.apply_eq_gain, expected.apply_eq_gain);
}

// The export's first preset is what Roomwright sets on the device's first
// preset, not the copy read at connection; the records keep what was read.
TEST_F(SettingsFileTest, AnExportHoldsTheFirstPresetAsTheMixerSetsIt)
{
    deviceSettingsSource = 1; // as read from a device: everything off, hidden, renamed
    zeq_preset& asRead = devicePresets.preset[kFirstPreset];
    asRead.bmgt = asRead.eq = asRead.trim = asRead.immersive_audio = asRead.tone_control = asRead.broadcast = 0;
    asRead.hide = 1;
    asRead.gain_dB = -3.0f;
    std::strcpy(asRead.name, "ROOM");
    devicePresets.preset[1].bass_gain_dB = 6.0f;
    const zeq_presets records = devicePresets;
    tuneFirstPreset(currentMixer);
    const MixerState tuned = currentMixer;

    const juce::File file = folder.getChildFile("tuned.zeq");
    exportTo(file);
    EXPECT_EQ(std::memcmp(&records, &devicePresets, sizeof records), 0);

    const auto read = readSettings(file);
    ASSERT_FALSE(read->refused);
    ASSERT_EQ(read->state[ZEQ_SECTION_PRESETS], ZEQ_SECTION_READ);
    const zeq_preset& first = read->presets.preset[kFirstPreset];
    expectFirstPresetTuned(first);
    // What Roomwright never writes stays as read.
    EXPECT_EQ(first.hide, 1);
    EXPECT_EQ(first.gain_dB, -3.0f);
    EXPECT_STREQ(first.name, "ROOM");
    EXPECT_EQ(read->presets.preset[1].bass_gain_dB, 6.0f);

    // A fresh project importing the file gets the same tuning back, and so
    // does one importing a file of another writer that holds the presets and
    // the calibration only. Before, that one left the mixer as it was.
    const juce::File presetsOnly =
        copyWithout(file, folder.getChildFile("presets.zeq"), {"control", "setup", "inputs"});
    ASSERT_EQ(names(sectionsOf(presetsOnly)), (std::set<std::string> {"version", "presets", "calibration"}));
    for (const juce::File& imported : {file, presetsOnly}) {
        SCOPED_TRACE(imported.getFileName());
        resetOfflineDevice();
        initMixerState(currentMixer);
        delegate->project.mixer = currentMixer;
        importFrom(imported);
        EXPECT_EQ(dialogs.pending(), 0);
        expectSameFirstPresetFields(currentMixer, tuned);
        expectSameFirstPresetFields(delegate->project.mixer, tuned);
    }

    // Revert to ZEQ goes back to the records, as read.
    devicePresets = records;
    deviceSettingsSource = 1;
    delegate->revertToZEQ(false);
    EXPECT_EQ(currentMixer.apply_eq, 0);
    EXPECT_EQ(currentMixer.apply_trim, 0);
}

// Online, the device's first preset and the exported file agree.
TEST_F(SettingsFileTest, OnlineTheDeviceAndTheExportAgreeOnTheFirstPreset)
{
    goOnline();
    MixerState m = currentMixer;
    tuneFirstPreset(m);
    delegate->setMixerState(m, true);
    ASSERT_NE(connectedDevice, nullptr);

    const juce::File file = folder.getChildFile("online.zeq");
    exportTo(file);
    zeq_presets device {};
    ASSERT_EQ(connectedDevice->exchange([&](zeq_device& d) { return zeq_read_presets(&d, &device); }), 0);
    const auto read = readSettings(file);
    ASSERT_EQ(read->state[ZEQ_SECTION_PRESETS], ZEQ_SECTION_READ);
    const zeq_preset& inFile = read->presets.preset[kFirstPreset];
    const zeq_preset& onDevice = device.preset[kFirstPreset];
    expectFirstPresetTuned(inFile);
    expectFirstPresetTuned(onDevice);
    EXPECT_EQ(inFile.hide, onDevice.hide);
    EXPECT_STREQ(inFile.name, onDevice.name);
}

// Import takes into the mixer only what the file holds. An offline export
// (version, setup, calibration) and a file of another writer holding the
// calibration alone leave the switches, tone and upmix as the user set them,
// though the records' first preset, as read at connection, has them all off;
// the file without a setup section leaves the clarity values as they were
// too. Revert to ZEQ still goes back to the records. Before, both imports
// switched the trims, EQ and tone off and set the bass to +0.00 dB.
TEST_F(SettingsFileTest, AnImportWithoutPresetsKeepsTheSwitchesToneAndUpmixAsSet)
{
    currentMixer.gain_trim[0] = -4.5f;
    currentMixer.clarity_tuning = 1;
    currentMixer.er_ms[1] = 70.0f;
    const juce::File offline = folder.getChildFile("offline.zeq");
    exportTo(offline);
    const juce::File calibration = copyWithout(offline, folder.getChildFile("calibration.zeq"), {"setup"});
    ASSERT_EQ(names(sectionsOf(offline)), (std::set<std::string> {"version", "setup", "calibration"}));
    ASSERT_EQ(names(sectionsOf(calibration)), (std::set<std::string> {"version", "calibration"}));

    // The records as read at connection: the first preset all off, flat,
    // and clarity values of their own.
    deviceSettingsSource = 1;
    zeq_presets_init(&devicePresets);
    deviceSetup.clarity_tuning = 0;
    deviceSetup.clarity_er_ms[1] = 20.0f;
    const zeq_presets presetsAsRead = devicePresets;
    const zeq_setup setupAsRead = deviceSetup;
    ASSERT_EQ(presetsAsRead.preset[kFirstPreset].trim, 0);

    const struct
    {
        const char* what;
        juce::File file;
        bool holdsSetup;
    } cases[] = {
        {"an offline export", offline, true},
        {"the calibration alone", calibration, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        devicePresets = presetsAsRead;
        deviceSetup = setupAsRead;
        initMixerState(currentMixer);
        tuneFirstPreset(currentMixer);
        currentMixer.clarity_tuning = c.holdsSetup ? 0 : 1; // away from where the wrong source would put it
        currentMixer.er_ms[1] = 33.0f;
        delegate->project.mixer = currentMixer;
        const MixerState asSet = currentMixer;

        importFrom(c.file);
        EXPECT_EQ(dialogs.pending(), 0);
        EXPECT_EQ(currentMixer.gain_trim[0], -4.5f) << "the calibration is taken";
        expectSameFirstPresetFields(currentMixer, asSet);
        expectSameFirstPresetFields(delegate->project.mixer, asSet);
        EXPECT_EQ(currentMixer.clarity_tuning, 1);
        EXPECT_EQ(currentMixer.er_ms[1], c.holdsSetup ? 70.0f : 33.0f);
        EXPECT_EQ(std::memcmp(&presetsAsRead, &devicePresets, sizeof presetsAsRead), 0);
        if (!c.holdsSetup)
            EXPECT_EQ(std::memcmp(&setupAsRead, &deviceSetup, sizeof setupAsRead), 0);

        // Revert to ZEQ goes back to the first preset as read.
        delegate->revertToZEQ(true);
        EXPECT_EQ(currentMixer.apply_trim, 0);
        EXPECT_EQ(currentMixer.apply_eq, 0);
        EXPECT_EQ(currentMixer.apply_tc, 0);
        EXPECT_EQ(currentMixer.bass_gain, 0.0f);
    }
}

// Online, by the simulator's request log: an import of a file without presets
// writes nothing to the device's first preset, which keeps what the user set
// (and one without setup writes no clarity values either); a file with
// presets writes its first preset. Before, the offline export switched the
// device's trims, EQ and tone off.
TEST_F(SettingsFileTest, OnlineAnImportWritesOnlyWhatItsFileHolds)
{
    // The files, made offline.
    currentMixer.gain_trim[0] = -4.5f;
    const juce::File offline = folder.getChildFile("offline.zeq");
    exportTo(offline);
    const juce::File calibration = copyWithout(offline, folder.getChildFile("calibration.zeq"), {"setup"});
    deviceSettingsSource = 1;
    tuneFirstPreset(currentMixer);
    const juce::File withPresets = folder.getChildFile("presets.zeq");
    exportTo(withPresets);
    resetOfflineDevice();
    initMixerState(currentMixer);

    goOnline();
    ASSERT_EQ(devicePresets.preset[kFirstPreset].trim, 0) << "the device's first preset as read is off";
    const struct
    {
        const char* what;
        juce::File file;
        bool holdsPresets, holdsSetup;
    } cases[] = {
        // The file with presets last: its import replaces the records as read.
        {"the calibration alone", calibration, false, false},
        {"an offline export", offline, false, true},
        {"a file with presets", withPresets, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // What the user set: tuned where the file has no presets (the
        // records' first preset is off), plain where its presets are tuned;
        // clarity values other than those read.
        MixerState m = delegate->project.mixer;
        if (c.holdsPresets)
            plainFirstPreset(m);
        else
            tuneFirstPreset(m);
        m.er_ms[1] = 55.0f;
        delegate->setMixerState(m, true);
        ASSERT_NE(deviceSetup.clarity_er_ms[1], 55.0f);
        sim.clearLog();

        importFrom(c.file);
        EXPECT_EQ(dialogs.pending(), 0);
        const std::vector<bytes> sent = writes();
        EXPECT_EQ(std::any_of(sent.begin(), sent.end(), isFirstPresetWrite), c.holdsPresets);
        if (!c.holdsSetup)
            EXPECT_FALSE(std::any_of(sent.begin(), sent.end(), isClarityTuningWrite));
        EXPECT_EQ(currentMixer.gain_trim[0], -4.5f) << "the calibration is taken";

        // Either way the device's first preset ends tuned: kept, or the file's.
        zeq_presets device {};
        ASSERT_EQ(connectedDevice->exchange([&](zeq_device& d) { return zeq_read_presets(&d, &device); }), 0);
        expectFirstPresetTuned(device.preset[kFirstPreset]);
        EXPECT_EQ(currentMixer.apply_trim, 1);
        EXPECT_EQ(currentMixer.apply_eq, 1);
        EXPECT_EQ(currentMixer.bass_gain, 3.5f);
    }
}

TEST_F(SettingsFileTest, ExportIntoAReadOnlyFolderKeepsTheOldFile)
{
    const juce::File file = folder.getChildFile("kept.zeq");
    ASSERT_TRUE(file.replaceWithText("old\n", false, false, "\n"));
    ASSERT_TRUE(folder.setReadOnly(true, false));
    dialogs.expectFile("Export config data as...", file);
    dialogs.expectAlert("ERROR!", 1);
    {
        WithoutPermissionOverride asUser;
        EXPECT_TRUE(delegate->exportZEQFile()); // not cancelled
    }
    EXPECT_EQ(dialogs.last().message, "Could not write .zeq file.\nPlease try again in a different directory.");
    EXPECT_EQ(file.loadFileAsString(), "old\n");
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

TEST_F(SettingsFileTest, CancelledChoosersChangeNothing)
{
    dialogs.expectFile("Export config data as...", juce::File());
    EXPECT_FALSE(delegate->exportZEQFile());
    dialogs.expectFile("Please select a .zeq settings file...", juce::File());
    const zeq_calibration calibration = deviceCalibration;
    delegate->importZEQFile();
    EXPECT_EQ(std::memcmp(&calibration, &deviceCalibration, sizeof calibration), 0);
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
}

// An offline export holds version, setup and calibration only: the import
// takes what it holds and keeps the records it lacks.
TEST_F(SettingsFileTest, AnOfflineExportImportsWhatItHolds)
{
    const juce::File file = folder.getChildFile("offline.zeq");
    currentMixer.gain_trim[0] = -4.5f;
    currentMixer.delay_trim[1] = 3.25f;
    exportTo(file);
    ASSERT_EQ(names(sectionsOf(file)), (std::set<std::string> {"version", "setup", "calibration"}));

    initMixerState(currentMixer);
    deviceControl.volume_dB = -33.0f;
    const zeq_control control = deviceControl;
    importFrom(file);
    EXPECT_EQ(dialogs.pending(), 0);
    EXPECT_EQ(currentMixer.gain_trim[0], -4.5f);
    EXPECT_EQ(currentMixer.delay_trim[1], 3.25f);
    EXPECT_EQ(deviceCalibration.channel[currentProject.measurement.chmap_spk[0]].gain_dB, -4.5f);
    EXPECT_EQ(std::memcmp(&control, &deviceControl, sizeof control), 0);
    EXPECT_EQ(deviceSettingsSource, 0); // the control, inputs and presets records are still the defaults
}

// A file without what the mixer is made from says which section is missing;
// one far larger than any settings file says so; neither changes anything.
TEST_F(SettingsFileTest, ARefusedImportNamesWhatIsWrong)
{
    const juce::File full = folder.getChildFile("full.zeq");
    deviceSettingsSource = 2;
    exportTo(full);
    deviceSettingsSource = 0;
    const juce::String text = full.loadFileAsString();
    const juce::String noCalibration = text.upToFirstOccurrenceOf("[calibration]", false, false);
    ASSERT_NE(noCalibration.length(), text.length());
    juce::MemoryOutputStream extra;
    for (int k = 0; k < 200000; ++k)
        extra << "key_" << k << " = " << k << "\n";

    struct Case
    {
        const char* name;
        juce::String text, message;
    };
    const Case cases[] = {
        {"nocal.zeq", noCalibration, "Could not read .zeq file.\nThe file has no calibration section."},
        {"large.zeq", text + "\n[extra]\n" + extra.toString(), "is far larger than any file the program writes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const juce::File file = folder.getChildFile(c.name);
        ASSERT_TRUE(file.replaceWithText(c.text));
        deviceCalibration.channel[1].gain_dB = -6.0f;
        const zeq_calibration calibration = deviceCalibration;
        const zeq_control control = deviceControl;
        const MixerState mixer = currentMixer;
        dialogs.expectFile("Please select a .zeq settings file...", file);
        dialogs.expectAlert("ERROR!", 1);
        delegate->importZEQFile();
        EXPECT_TRUE(dialogs.last().message.contains(c.message)) << dialogs.last().message;
        EXPECT_EQ(std::memcmp(&calibration, &deviceCalibration, sizeof calibration), 0);
        EXPECT_EQ(std::memcmp(&control, &deviceControl, sizeof control), 0);
        EXPECT_EQ(deviceSettingsSource, 0);
        EXPECT_TRUE(same(mixer, currentMixer));
    }
}

// An export cut short leaves "<name>.zeq.saving-XXXXXX" beside the file; the
// next export to that file removes those it left, by their exact names, and
// nothing else of the folder.
TEST_F(SettingsFileTest, AnExportRemovesWhatExportsOfItsFileCutShortLeft)
{
    const juce::File file = folder.getChildFile("room.zeq");
    exportTo(file);
    ASSERT_TRUE(file.existsAsFile());
    const SaveLeftovers left(file);

    exportTo(file);
    left.expectOnlyLeftoversRemoved();
    EXPECT_TRUE(sectionsOf(file).count("calibration"));
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1 + left.userFiles());
}

// A name typed without an extension is exported as "<name>.zeq", which the
// import's chooser lists; an existing file of that name is replaced only
// after the user agreed.
TEST_F(SettingsFileTest, AnExportNamedWithoutExtensionComesBackThroughTheImportFilter)
{
    currentMixer.gain_trim[2] = -2.5f;
    currentMixer.delay_trim[1] = 1.25f;
    exportTo(folder.getChildFile("cfg1"));
    EXPECT_FALSE(folder.getChildFile("cfg1").exists());
    const juce::File exported = folder.getChildFile("cfg1.zeq");
    ASSERT_TRUE(exported.existsAsFile());

    // The import shows what its own pattern lists in the folder.
    const MixerState written = currentMixer;
    currentMixer.gain_trim[2] = 0.0f;
    currentMixer.delay_trim[1] = 0.0f;
    juce::String pattern;
    dialogs.expectFile("Please select a .zeq settings file...", exported,
                       [&pattern](const ScriptedDialogs::Request& r) { pattern = r.file.pattern; });
    delegate->importZEQFile();
    EXPECT_EQ(pattern, "*.zeq");
    const juce::Array<juce::File> listed = folder.findChildFiles(juce::File::findFiles, false, pattern);
    EXPECT_EQ(listed, juce::Array<juce::File>({exported}));
    EXPECT_EQ(currentMixer.gain_trim[2], written.gain_trim[2]);
    EXPECT_EQ(currentMixer.delay_trim[1], written.delay_trim[1]);

    // Again to "cfg1": the user is asked about cfg1.zeq.
    struct Case
    {
        int answer; // 1 "Overwrite", 0 "Cancel"
        bool replaced;
    };
    for (const Case c : {Case {0, false}, Case {1, true}}) {
        ASSERT_TRUE(exported.replaceWithText("older\n", false, false, "\n"));
        dialogs.expectFile("Export config data as...", folder.getChildFile("cfg1"));
        dialogs.expectAlert("File already exists", c.answer);
        EXPECT_EQ(delegate->exportZEQFile(), c.replaced) << "false: cancelled";
        EXPECT_TRUE(dialogs.last().message.contains(exported.getFullPathName())) << dialogs.last().message;
        EXPECT_EQ(exported.loadFileAsString() != "older\n", c.replaced);
    }
}
