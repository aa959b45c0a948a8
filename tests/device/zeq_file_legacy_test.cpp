// Settings files of the older formats: each hand-written fixture (written by
// fixtures/make_old_fixtures.py) loads into the expected valid records and
// saves as format 4, which loads back to the same records.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "device/zeq_file.h"
#include "device/zeq_file_legacy.h"
#include "device/zeq_ini.h"
#include "device/zeq_validate.h"
#include "settings_file_support.h"

namespace {

// The loader's messages are captured, not printed, and handed back through err when a test wants
// to check them. A failed load is only recorded, with that text, and the records are still
// returned, so the caller's own checks run on whatever was loaded.
Records load_fixture(const std::string& name, std::string* err = nullptr)
{
    Records r;
    testing::internal::CaptureStderr();
    int failed = r.load(fixture_path(name));
    std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(failed, 0) << name << ": " << text;
    if (err)
        *err = text;
    return r;
}

// Saving as format 4 and loading again gives the same text once more.
void expect_saves_as_format_4(const Records& r)
{
    // Two saves are compared: a.zeq from the given records and b.zeq from what a.zeq loads into.
    // Equal text shows that a second round changes nothing, but a value lost in the first save
    // would be missing from both files. The checks against r itself cover that for the inputs, the
    // speaker setup and one crossover order.
    ScratchDir dir;
    // A failed ASSERT leaves this helper only; the test that called it goes on.
    ASSERT_EQ(r.save(dir.path("a.zeq")), 0);
    int format = -1, model = -1;
    ASSERT_EQ(zeq_read_file_version(&format, &model, dir.path("a.zeq").c_str()), 0);
    EXPECT_EQ(format, 4);
    EXPECT_EQ(model, ZEQ_MODEL_4096);
    Records back;
    ASSERT_EQ(back.load(dir.path("a.zeq")), 0);
    ASSERT_EQ(back.save(dir.path("b.zeq")), 0);
    EXPECT_EQ(read_text(dir.path("a.zeq")), read_text(dir.path("b.zeq")));
    // memcmp compares raw bytes, so any padding in the record has to match as well as the fields.
    EXPECT_EQ(memcmp(&back.inputs, &r.inputs, sizeof r.inputs), 0);
    EXPECT_EQ(memcmp(&back.setup.speaker, &r.setup.speaker, sizeof r.setup.speaker), 0);
    EXPECT_EQ(back.calibration.xover[0].order, r.calibration.xover[0].order);
}

} // namespace

// The expected numbers are indexes counted from 0 where the file counts from 1: "HDMI 2" is input
// 13 because HDMI 1 is input 12, and "PRESET 2" is preset 1.
TEST(SettingsFileFormat0, LoadsWithTheOldRules)
{
    std::string err;
    Records r = load_fixture("format0.zeq", &err);
    EXPECT_EQ(r.control.input, 13); // "HDMI 2"
    EXPECT_FLOAT_EQ(r.control.volume_dB, -30.0f);
    EXPECT_FLOAT_EQ(r.setup.display_brightness, 0.75f);
    EXPECT_EQ(r.setup.remote_id, 7);
    EXPECT_FLOAT_EQ(r.setup.standby_led, 0.5f);
    EXPECT_EQ(r.setup.speaker.sub, 1);
    EXPECT_NE(r.setup.speaker.sub_map & 0x8000, 0);
    // STEREO hides analog inputs 4..7 whatever their own word says.
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(r.inputs.input[i].hide, (i >= 4 || i == 1) ? 1 : 0) << i;
    // The three sources fit 12 + 3 * (HDMI number - 1) + format, with AUTO 0, STEREO 1 and 3D 6/8
    // 2. HDMI 1 AUTO gives 12, HDMI 2 STEREO gives 12 + 3 + 1 = 16, and HDMI 3 3D 6/8 gives 12 + 6
    // + 2 = 20.
    EXPECT_EQ(r.inputs.input[12].physical, 12); // HDMI 1, AUTO
    EXPECT_EQ(r.inputs.input[13].physical, 16); // HDMI 2, STEREO
    EXPECT_EQ(r.inputs.input[14].physical, 20); // HDMI 3, 3D 6/8
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(r.inputs.input[i].preset, 1);   // "PRESET 2"
        EXPECT_EQ(r.inputs.input[i].hdmi_show, 1);
    }
    EXPECT_STREQ(r.presets.preset[0].name, "MOVIE");
    EXPECT_FLOAT_EQ(r.presets.preset[1].center, 0.25f);
    // The presets differ by index: bass management is on for the first four only and immersive
    // audio for the first three only. A bypass word is stored inverted, so ON becomes 0 in the
    // field.
    for (int p = 0; p < 5; p++) {
        EXPECT_EQ(r.presets.preset[p].bmgt, p < 4) << p;
        EXPECT_EQ(r.presets.preset[p].eq, 0) << p; // eq_bypass ON
        EXPECT_EQ(r.presets.preset[p].immersive_audio, p < 3) << p;
    }
    EXPECT_EQ(r.calibration.limiter, 1); // from setup:limiter
    // The number stored depends on the format as well as the word. Here "ORDER 2" becomes 4, and
    // in format 1 "ORDER 4" becomes 5, the value "ORDER 4 ALT" has in format 2.
    EXPECT_EQ(r.calibration.xover[0].order, 4); // "ORDER 2" was the ALT filter
    EXPECT_EQ(r.calibration.xover[1].order, 1);
    EXPECT_FLOAT_EQ(r.calibration.subsonic_freq_Hz, 35.0f);
    // Fewer sizes than channels is accepted with a notice. The fixture sets ten, so channels 0 to
    // 9 hold 1 and channels 10 to 15 are filled in with 0, which is LARGE.
    EXPECT_NE(err.find("Info: 10/16 outputs have a speaker size set, assuming the remaining are LARGE."),
              std::string::npos);
    for (int ch = 0; ch < 16; ch++)
        EXPECT_EQ(r.calibration.channel[ch].spk_size, ch < 10 ? 1 : 0) << ch;
    EXPECT_EQ(r.calibration.channel[2].eq[0].type, 2);
    EXPECT_FLOAT_EQ(r.calibration.channel[2].eq[4].freq_Hz, 340.0f);
    zeq_eq_cell dflt;
    zeq_eq_cell_init(&dflt);
    EXPECT_EQ(memcmp(&r.calibration.channel[2].eq[5], &dflt, sizeof dflt), 0); // cell 6 keeps its default
    expect_saves_as_format_4(r);
}

// The default is seen only when the key is absent, so the whole line is cut from the fixture,
// newline included. With the line present the same file loads as 1, so the 2 expected here can't
// come from its text.
TEST(SettingsFileFormat0, LimiterDefaultsToAll)
{
    ScratchDir dir;
    std::string t = read_text(fixture_path("format0.zeq"));
    size_t at = t.find("limiter = SUB ONLY\n");
    ASSERT_NE(at, std::string::npos);
    t.erase(at, strlen("limiter = SUB ONLY\n"));
    write_text(dir.path("l.zeq"), t);
    zeq_calibration c;
    // Loading this fixture's calibration prints the notice about missing speaker sizes, which
    // would otherwise clutter the test output.
    testing::internal::CaptureStderr();
    ASSERT_EQ(zeq_calibration_load(&c, dir.path("l.zeq").c_str(), ZEQ_MODEL_4096), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.limiter, 2);
}

TEST(SettingsFileFormat1, LoadsWithTheOldRules)
{
    Records r = load_fixture("format1.zeq");
    EXPECT_EQ(r.control.input, 4); // "ANALOG 5.1"
    EXPECT_EQ(r.control.mute, 1);
    EXPECT_EQ(r.setup.remote_pairing, 1);
    EXPECT_EQ(r.setup.remote_id, 44); // low byte of 300 = 0x12C
    // 5.1 hides 1, 2, 3, 5, 6, 7 and leaves 0 and 4 visible.
    const int hidden[8] = { 0, 1, 1, 1, 0, 1, 1, 1 };
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(r.inputs.input[i].hide, hidden[i]) << i;
    // "BYPASS" is stored as index 3, the place after PRESET 1 to PRESET 3. That is why "PRESET 4"
    // is refused for this format in the table of failing keys.
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(r.inputs.input[i].preset, 3); // "BYPASS"
    EXPECT_EQ(r.inputs.input[12].physical, 14);
    EXPECT_EQ(r.inputs.input[15].physical, 22);
    EXPECT_EQ(r.inputs.input[0].hdmi_show, 3);
    EXPECT_EQ(r.presets.preset[0].bmgt, 0); // bmgt_bypass ON
    EXPECT_EQ(r.presets.preset[0].trim, 0);
    EXPECT_EQ(r.presets.preset[3].eq, 1);
    EXPECT_EQ(r.calibration.limiter, 0);
    EXPECT_EQ(r.calibration.xover[0].order, 5); // "ORDER 4"
    EXPECT_EQ(r.calibration.xover[1].order, 4); // "ORDER 2"
    // "OFF" is stored as a frequency of 0. Format 1 refuses a number for this key, while format 2
    // takes one, such as 45.
    EXPECT_FLOAT_EQ(r.calibration.subsonic_freq_Hz, 0.0f);
    EXPECT_FLOAT_EQ(r.calibration.lfe_gain_dB, -96.0f);
    EXPECT_EQ(r.calibration.channel[0].spk_size, 2);
    EXPECT_EQ(r.calibration.channel[15].spk_size, 0);
    EXPECT_FLOAT_EQ(r.calibration.channel[15].gain_dB, -7.5f);
    expect_saves_as_format_4(r);
}

// Each row makes one edit to a good fixture, either a value the format doesn't know or a misspelt
// key, which leaves the real one missing. The load result is a sum of bits: control 1, setup 2,
// inputs 4, presets 8, calibration 16. Comparing it for equality also proves that the other
// sections still load.
TEST(SettingsFileOldFormats, FailingKeysFailTheirSectionOnly)
{
    ScratchDir dir;
    // The number names the record that fails, not the heading the key stands under in the file.
    // Format 1 keeps input settings under setup, for example, yet a bad one counts as 4, the
    // inputs.
    const struct { const char* fixture; const char* from; const char* to; int section; } cases[] = {
        { "format1.zeq", "input = ANALOG 5.1", "input = ANALOG 9", 1 },
        { "format1.zeq", "analog_cfg = 5.1", "analog_cfg = 9.1", 4 },
        { "format1.zeq", "preset = BYPASS", "preset = PRESET 4", 4 },
        { "format1.zeq", "hdmi_2_format = AUTO", "hdmi_2_format = 5.1", 4 },
        { "format1.zeq", "sub_enable = OFF", "sub_enable = MAYBE", 2 },
        { "format1.zeq", "remote_id = 300", "remote_idx = 300", 2 },
        { "format1.zeq", "xover_1_order = ORDER 4", "xover_1_order = OFF", 16 },
        { "format1.zeq", "sub_highpass = OFF", "sub_highpass = 45", 16 },
        { "format1.zeq", "trim_bypass = ON", "trim_bypass = 1", 8 },
        { "format1.zeq", "preset_2_center = 0.20", "preset_2_centre = 0.20", 8 },
        { "format2.zeq", "sub_map = FL SUB", "sub_mask = FL SUB", 2 },
        { "format2.zeq", "display_brightness = 0.25", "display_brightness_x = 0.25", 2 },
        { "format2.zeq", "sub_highpass = 45", "sub_high_pass = 45", 16 },
        { "format2.zeq", "xover_2_order = ORDER 4 ALT", "xover_2_order = ORDER 5", 16 },
        { "format2.zeq", "input_9_hdmi_show = HDMI 4", "input_9_hdmi_show = HDMI 5", 4 },
        { "format2.zeq", "preset_5_treble_freq_Hz = 5000", "preset_5_treble = 5000", 8 },
        { "format3.zeq", "num_presets = 3", "presets = 3", 8 },
        { "format3.zeq", "num_eq = 6", "num_eq = 5", 16 },
        // More sizes than channels fail; no sizes at all give sixteen LARGE.
        { "format0.zeq", "spk_size = SMALL 1", "spk_size = LARGE LARGE LARGE LARGE LARGE LARGE LARGE SMALL 1", 16 },
        { "format0.zeq", "spk_size = SMALL 1", "spk_sizes = SMALL 1", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + ": " + c.to);
        // The fixture is read afresh for every row, so edits don't add up.
        std::string t = read_text(fixture_path(c.fixture));
        // Only the first match is changed. The check that follows it catches a row whose text is
        // no longer in the fixture.
        size_t at = t.find(c.from);
        ASSERT_NE(at, std::string::npos);
        t.replace(at, strlen(c.from), c.to);
        write_text(dir.path("f.zeq"), t);
        Records r;
        testing::internal::CaptureStderr();
        EXPECT_EQ(r.load(dir.path("f.zeq")), c.section);
        testing::internal::GetCapturedStderr();
    }
}

TEST(SettingsFileFormat2, LoadsWithTheOldRules)
{
    // Before validation: the subwoofer map as listed.
    zeq_setup raw;
    // The defaults go in first, so that a field the reader leaves alone still has a defined value.
    zeq_setup_init(&raw, ZEQ_MODEL_4096);
    // This calls the format 2 reader directly, since the ordinary load also validates and could
    // alter the map. "FL SUB" must give exactly two bits, 0 and 15, which is 0x8001.
    ASSERT_EQ(zeq_setup_read_v2(&raw, fixture_path("format2.zeq").c_str()), 0);
    EXPECT_EQ(raw.speaker.sub_map, 0x8001);
    EXPECT_EQ(raw.speaker.sub, 1);
    EXPECT_EQ(raw.display_osd, 1);

    Records r = load_fixture("format2.zeq");
    EXPECT_EQ(r.control.input, 2);
    EXPECT_EQ(r.setup.remote_id, 42);
    EXPECT_EQ(r.inputs.num_inputs, 16u);
    EXPECT_EQ(r.inputs.input[0].physical, 8);
    EXPECT_EQ(r.inputs.input[5].preset, 1);
    EXPECT_EQ(r.inputs.input[15].hdmi_show, 4);
    EXPECT_EQ(r.presets.num_presets, 5u);
    EXPECT_FLOAT_EQ(r.presets.preset[4].bass_gain_dB, 3.0f);
    EXPECT_EQ(r.presets.preset[4].tone_control, 1);
    EXPECT_EQ(r.calibration.xover[0].order, 2);
    EXPECT_EQ(r.calibration.xover[1].order, 5);
    EXPECT_FLOAT_EQ(r.calibration.subsonic_freq_Hz, 45.0f);
    EXPECT_EQ(r.calibration.num_channels, 16u);
    expect_saves_as_format_4(r);

    ScratchDir dir;
    std::string t = read_text(fixture_path("format2.zeq"));
    // This key takes a word as well as a number: "ON" stands for 35 Hz, where the fixture's own 45
    // is taken as written.
    t.replace(t.find("sub_highpass = 45"), strlen("sub_highpass = 45"), "sub_highpass = ON");
    write_text(dir.path("on.zeq"), t);
    zeq_calibration c;
    ASSERT_EQ(zeq_calibration_load(&c, dir.path("on.zeq").c_str(), ZEQ_MODEL_4096), 0);
    EXPECT_FLOAT_EQ(c.subsonic_freq_Hz, 35.0f);
}

TEST(SettingsFileFormat3, LoadsWithTheOldRules)
{
    Records r = load_fixture("format3.zeq");
    EXPECT_EQ(r.control.input, 15);
    EXPECT_EQ(r.setup.lock_settings, 1);
    EXPECT_EQ(r.setup.save_off, 0); // not read
    EXPECT_EQ(r.setup.remote_id, 0); // absent
    EXPECT_EQ(r.setup.clarity_tuning, 0); // not read
    zeq_setup dflt;
    zeq_setup_init(&dflt, ZEQ_MODEL_4096);
    EXPECT_EQ(memcmp(r.setup.clarity_er_ms, dflt.clarity_er_ms, sizeof dflt.clarity_er_ms), 0);
    // The counts come from the file here, with 4 inputs and 3 presets, where the format 2 fixture
    // loads as 16 and 5.
    EXPECT_EQ(r.inputs.num_inputs, 4u);
    EXPECT_EQ(r.inputs.input[1].physical, 16);
    EXPECT_EQ(r.inputs.input[3].hide, 1);
    EXPECT_EQ(r.presets.num_presets, 3u);
    EXPECT_EQ(r.presets.preset[2].hide, 1);
    // Apart from center, the fields compared in the loop must equal a fresh set of defaults
    // exactly, with no rounding allowance. The loop stops at 3 because the file holds only that
    // many presets.
    zeq_presets pd;
    zeq_presets_init(&pd);
    for (int p = 0; p < 3; p++) {
        const zeq_preset& a = r.presets.preset[p];
        const zeq_preset& d = pd.preset[p];
        EXPECT_FLOAT_EQ(a.center, 0.7f);
        EXPECT_EQ(a.width, d.width);
        EXPECT_EQ(a.depth_3d, d.depth_3d);
        EXPECT_EQ(a.lowcut_Hz, d.lowcut_Hz);
        EXPECT_EQ(a.center_dB, d.center_dB);
        EXPECT_EQ(a.broadcast, d.broadcast);
        EXPECT_EQ(a.gain_dB, d.gain_dB);
        EXPECT_EQ(a.mode, d.mode);
    }
    EXPECT_EQ(r.calibration.limiter, 1);
    EXPECT_FLOAT_EQ(r.calibration.eq_on_gain_dB, 0.0f); // not read
    EXPECT_FLOAT_EQ(r.calibration.channel[0].gain_dB, -12.1f);
    EXPECT_EQ(r.calibration.channel[1].polarity, 1);
    EXPECT_EQ(r.calibration.xover[0].order, 0);
    EXPECT_EQ(r.calibration.xover[0].lp_inv, 0); // flags are not read
    EXPECT_FLOAT_EQ(r.calibration.subsonic_freq_Hz, 25.0f);
    EXPECT_EQ(r.calibration.channel[7].eq[5].type, 1);
    expect_saves_as_format_4(r);
}

// A file parsed once and read section by section gives what the loaders by
// path give, in every format; a file far larger than any the programs write
// is not parsed at all.
TEST(SettingsFileLoader, OneParseLoadsWhatTheLoadersByPathLoad)
{
    for (const char* name : { "format0.zeq", "format1.zeq", "format2.zeq", "format3.zeq", "default_4096.zeq" }) {
        SCOPED_TRACE(name);
        const Records byPath = load_fixture(name);
        Records once;
        // The fill overwrites the defaults a new Records starts with. If a section reader left a
        // field unset, the 0x5A bytes would remain and the comparison with byPath would fail; with
        // the defaults in place the gap could go unnoticed.
        memset(&once, 0x5A, sizeof once);
        int status = -1;
        // One dictionary serves all five section readers, so none of them may free it or spoil it
        // for the next.
        dictionary* d = zeq_ini_load(fixture_path(name).c_str(), &status);
        ASSERT_NE(d, nullptr);
        testing::internal::CaptureStderr();
        EXPECT_EQ(zeq_control_load_ini(&once.control, d), 0);
        EXPECT_EQ(zeq_setup_load_ini(&once.setup, d, ZEQ_MODEL_4096), 0);
        EXPECT_EQ(zeq_inputs_load_ini(&once.inputs, d, ZEQ_MODEL_4096), 0);
        EXPECT_EQ(zeq_presets_load_ini(&once.presets, d), 0);
        EXPECT_EQ(zeq_calibration_load_ini(&once.calibration, d, ZEQ_MODEL_4096), 0);
        testing::internal::GetCapturedStderr();
        // The dictionary is freed before the comparisons, so the records must hold their own
        // values and not lean on its strings.
        iniparser_freedict(d);
        EXPECT_EQ(memcmp(&once.control, &byPath.control, sizeof once.control), 0);
        EXPECT_EQ(memcmp(&once.setup, &byPath.setup, sizeof once.setup), 0);
        EXPECT_EQ(memcmp(&once.inputs, &byPath.inputs, sizeof once.inputs), 0);
        EXPECT_EQ(memcmp(&once.presets, &byPath.presets, sizeof once.presets), 0);
        EXPECT_EQ(memcmp(&once.calibration, &byPath.calibration, sizeof once.calibration), 0);
    }

    ScratchDir dir;
    // The text starts as a file that loads, so only its size can make it fail.
    std::string text = read_text(fixture_path("default_4096.zeq"));
    text += "\n[extra]\n";
    // The added keys alone reach the entry limit, and those already in the file take the total
    // past it.
    for (int i = 0; i < ZEQ_INI_MAX_ENTRIES; i++)
        text += "k" + std::to_string(i) + " = 1\n";
    write_text(dir.path("large.zeq"), text);
    Records r;
    testing::internal::CaptureStderr();
    // 31 is 1 + 2 + 4 + 8 + 16: with no parsed file to read from, all five sections fail.
    EXPECT_EQ(r.load(dir.path("large.zeq")), 31);
    testing::internal::GetCapturedStderr();
}
