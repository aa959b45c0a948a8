// The settings file of format 4: the exact text of the writer, save/load round
// trips, the newest readers' rules, refused and hostile files.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "device/zeq_file.h"
#include "device/zeq_formats.h"
#include "device/zeq_validate.h"
#include "settings_file_support.h"

namespace {

// The expected text is read from the fixture on each call, so a caller that needs it repeatedly
// keeps a copy, as the table tests do with base.
std::string golden() { return read_text(fixture_path("default_4096.zeq")); }

// Levels are compared as steps of 1/26 because the file holds only two decimals. 10/26 = 0.3846 is
// written as 0.38, and 0.38 * 26 = 9.88 still rounds to 10. The rounding error is at most 0.005 *
// 26 = 0.13 of a step, well below the half step that would change the result.
int level_byte(float v) { return (int)lroundf(v * 26.0f); }

} // namespace

// ---- Writer ----

TEST(SettingsFileWriter, DefaultRecordsOfModel4096MatchTheGoldenFile)
{
    ScratchDir dir;
    Records r;
    ASSERT_EQ(r.save(dir.path("s.zeq")), 0);
    std::string expected = golden();
    // Stops here when the fixture gave no text, so that a missing fixture shows up as such and not
    // as a long text difference.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(read_text(dir.path("s.zeq")), expected);

    // The same text from the section savers on one shared stream, as the
    // measurement file uses them.
    std::string shared = section_text([&](FILE* f) {
        return zeq_version_save(f, ZEQ_MODEL_4096) | zeq_control_save(&r.control, f) |
               zeq_setup_save(&r.setup, f, ZEQ_MODEL_4096) | zeq_inputs_save(&r.inputs, f, ZEQ_MODEL_4096) |
               zeq_presets_save(&r.presets, f) | zeq_calibration_save(&r.calibration, f);
    });
    // The sections must add up to the whole file byte for byte, so the savers own the headers and
    // empty lines too, and saving a whole file adds nothing around them.
    EXPECT_EQ(shared, expected);
}

TEST(SettingsFileWriter, TwoChannelCalibrationListsAndPadding)
{
    zeq_calibration c;
    zeq_calibration_init(&c, ZEQ_MODEL_577);
    ASSERT_EQ(c.num_channels, 2u);
    // -12.1 lies just under the lowest real gain of -12.0 and is the value in memory for the
    // file's -120.00. The reader turns it back, as the first case of KeyRulesOfTheNewestFormat
    // shows.
    c.channel[0].gain_dB = -12.1f;
    c.channel[1].gain_dB = 3.25f;
    c.channel[0].spk_size = 1;
    c.xover[1].order = 0;
    std::string t = section_text([&](FILE* f) { return zeq_calibration_save(&c, f); });
    // Each list cell is padded to nine characters, the last one included: "-120.00" takes two
    // blanks and "+3.25" takes four. This fixes the trailing blanks before the line end, so
    // trimming them would change the format.
    EXPECT_NE(t.find("\ngain_dB                        = -120.00  +3.25    \n"), std::string::npos) << t;
    EXPECT_NE(t.find("\nspk_size                       = SMALL 1  LARGE    \n"), std::string::npos);
    EXPECT_NE(t.find("\nxover_2_order                  = OFF\n"), std::string::npos);
    // The calibration initialised for this model writes filter cells 1 and 2 and no third one. The
    // leading line end in the search text ties the match to the start of a line.
    EXPECT_NE(t.find("\neq_2_Q "), std::string::npos);
    EXPECT_EQ(t.find("\neq_3_type"), std::string::npos);
    // The size test comes first because t.size() - 3 is unsigned and would wrap round on a shorter
    // text.
    EXPECT_TRUE(t.size() > 3 && t.compare(t.size() - 3, 3, "\n\n\n") == 0); // two empty lines
}

// A value that its format rounds to zero is written as zero is: "+0.00",
// never "-0.00"; true negatives keep their sign.
TEST(SettingsFileWriter, NoNegativeZeros)
{
    Records r;
    r.calibration.channel[0].gain_dB = -0.0f;
    // Not a zero in memory, but -0.004 rounds to zero at two decimals. The sign therefore has to
    // be judged on the printed value; a test for v == 0 before printing would miss this one.
    r.calibration.channel[1].gain_dB = -0.004f;
    // The counterexample: a gain that stays nonzero when printed and must keep its minus sign.
    r.calibration.channel[2].gain_dB = -2.5f;
    r.calibration.channel[0].delay_ms = -0.001f;
    // The values are type, frequency, gain and Q in that order; the negative zero is the gain,
    // looked up below as eq_1_gain_dB.
    r.calibration.channel[0].eq[0] = {5, 1000.0f, -0.0f, 2.0f};
    r.calibration.sub_overhead_dB = -0.0f;
    // This key is printed with one decimal, so -0.02 already rounds to zero, though two decimals
    // would have kept it as -0.02.
    r.calibration.bass_trim_dB = -0.02f;
    r.calibration.eq_on_gain_dB = -0.0f;
    r.control.volume_dB = -0.0f;
    r.inputs.input[0].gain_dB = -0.0f;
    r.presets.preset[0].gain_dB = -0.0f;
    r.setup.clarity_r_gain_dB[0] = -0.0f;
    std::string t = section_text([&](FILE* f) {
        return zeq_control_save(&r.control, f) | zeq_setup_save(&r.setup, f, ZEQ_MODEL_4096) |
               zeq_inputs_save(&r.inputs, f, ZEQ_MODEL_4096) | zeq_presets_save(&r.presets, f) |
               zeq_calibration_save(&r.calibration, f);
    });
    // Matches a minus sign and a zero, with nothing but zeros after the point, up to a character
    // that is neither digit nor point. "-0.00 " matches, while "-0.50" and "-0.04" do not, since a
    // nonzero digit follows. The search covers every section in the text, also keys that have no
    // check of their own below.
    EXPECT_FALSE(std::regex_search(t, std::regex("-0(\\.0*)?([^.0-9]|$)"))) << t;
    // One list shows all three cases side by side: a negative zero, a negative value rounded to
    // zero, and a true negative.
    EXPECT_NE(t.find("\ngain_dB                        = +0.00    +0.00    -2.50    "), std::string::npos) << t;
    EXPECT_NE(t.find("\ndelay_ms                       = +0.00    "), std::string::npos) << t;
    EXPECT_NE(t.find("\nsub_overhead_dB                = +0.0\n"), std::string::npos) << t;
    EXPECT_NE(t.find("\nbass_trim_dB                   = +0.0\n"), std::string::npos) << t;
    EXPECT_NE(t.find("\nvolume_dB                      = +0.0\n"), std::string::npos) << t;
    EXPECT_NE(t.find("\neq_1_gain_dB                   = +0.00 "), std::string::npos) << t;
}

TEST(SettingsFileWriter, PresetAndSetupValueForms)
{
    zeq_presets p;
    zeq_presets_init(&p);
    // The stereo switch is derived from the width when writing: 0.4 gives ON and 0.0 gives OFF.
    // The switch stays in the file beside the width because the reader falls back on it when the
    // width key is absent.
    p.preset[0].width = 0.4f;
    p.preset[1].width = 0.0f;
    p.preset[2].mode = 3;
    std::string t = section_text([&](FILE* f) { return zeq_presets_save(&p, f); });
    EXPECT_NE(t.find("preset_1_wide_stereo           = ON\n"), std::string::npos);
    EXPECT_NE(t.find("preset_1_width                 = 0.40\n"), std::string::npos);
    EXPECT_NE(t.find("preset_2_wide_stereo           = OFF\n"), std::string::npos);
    // The mode is written twice, under its own key and as the orientation, which the reader uses
    // when the mode key is absent. Both lines have to carry the same number.
    EXPECT_NE(t.find("preset_3_mode                  = 3\npreset_3_orientation           = 3\n"),
              std::string::npos);

    zeq_setup s;
    zeq_setup_init(&s, ZEQ_MODEL_4096);
    s.remote_id = 200;
    s.speaker.speaker_fmt = 83;
    s.speaker.multi_room = 1;
    s.speaker.fl_map = 0x00FF;
    t = section_text([&](FILE* f) { return zeq_setup_save(&s, f, ZEQ_MODEL_4096); });
    EXPECT_NE(t.find("remote_id                      = 200\n"), std::string::npos);
    // The saver writes validated values, and validation may change a map to suit the speaker
    // format. The expected map is therefore taken from a validated copy and not from the 0x00FF
    // set above.
    zeq_setup normal;
    zeq_setup_validate(&normal, &s, ZEQ_MODEL_4096);
    char map[32];
    snprintf(map, sizeof map, "fl_map                         = 0x%04X\n", (unsigned)normal.speaker.fl_map);
    EXPECT_NE(t.find(map), std::string::npos) << t;
    // Maps have four upper-case hexadecimal digits. The first search asks for at least one such
    // line, the second makes sure that no map line contains a lower-case digit.
    EXPECT_EQ(std::regex_search(t, std::regex("_map += 0x[0-9A-F]{4}\n")), true);
    EXPECT_EQ(std::regex_search(t, std::regex("_map += 0x[0-9A-F]*[a-f]")), false);

    // A model code that has no name is still written, as UNKNOWN, and the section stays complete
    // with its leading empty line and two trailing ones.
    std::string v = section_text([](FILE* f) { return zeq_version_save(f, 1234); });
    EXPECT_EQ(v, "\n[version]\nmodel                          = UNKNOWN\n"
                 "file_format                    = 4\n\n\n");
}

TEST(SettingsFileWriter, OutOfRangeRecordIsWrittenClampedAndLeftAlone)
{
    zeq_calibration c;
    zeq_calibration_init(&c, ZEQ_MODEL_4096);
    // 40 dB is above the range and has to appear in the text as the upper limit, +12.00.
    c.channel[3].gain_dB = 40.0f;
    c.channel[15].spk_size = 2; // SUB must be LARGE
    // A NaN passes simple range comparisons unnoticed, since every ordered comparison with it is
    // false. The check for "nan" below shows that it was replaced before printing.
    c.channel[0].eq[0].Q = NAN;
    // The saver must correct a copy of its own and not the caller's record. The comparison is made
    // on bytes because a NaN is unequal to itself, so comparing Q by value would fail even when
    // nothing had changed.
    zeq_calibration before = c;
    testing::internal::CaptureStderr();
    std::string t = section_text([&](FILE* f) { return zeq_calibration_save(&c, f); });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("SUB output must be set to LARGE"), std::string::npos);
    EXPECT_EQ(memcmp(&before, &c, sizeof c), 0);
    EXPECT_NE(t.find("+12.00   "), std::string::npos);
    // Channel 15 is the last of the sixteen, so its cell is the one directly before the line end;
    // a "SMALL 2" there would mean the correction was not written.
    EXPECT_EQ(t.find("SMALL 2  \n"), std::string::npos);
    EXPECT_EQ(t.find("nan"), std::string::npos);
}

TEST(SettingsFileWriter, NamesCannotBreakTheirLine)
{
    // ";" and "#" would start a comment, a trailing backslash would join the
    // next line: the writer blanks every character outside the device set.
    ScratchDir dir;
    Records r;
    // The semicolon and the hash sign come back as blanks. The backslash at the end becomes a
    // blank too, which is gone after loading, so "TV ROOM 1" has no trailing blank.
    strcpy(r.inputs.input[0].name, "TV;ROOM#1\\");
    strcpy(r.presets.preset[0].name, "movie\\");
    ASSERT_EQ(r.save(dir.path("n.zeq")), 0);
    Records back;
    ASSERT_EQ(back.load(dir.path("n.zeq")), 0);
    EXPECT_STREQ(back.inputs.input[0].name, "TV ROOM 1");
    // The neighbouring name and the physical input below show that the bad name did not swallow or
    // shift other keys.
    EXPECT_STREQ(back.inputs.input[1].name, r.inputs.input[1].name);
    // Besides losing its backslash, the name comes back in upper case.
    EXPECT_STREQ(back.presets.preset[0].name, "MOVIE");
    EXPECT_EQ(back.inputs.input[0].physical, r.inputs.input[0].physical);
}

// ---- Round trips ----

namespace {

// A random record whose values all sit on the print grid of the file.
Records random_on_grid(std::mt19937& g)
{
    // Both ends are included. Values are drawn as integers and scaled afterwards, so each one
    // falls on a step of its key: pick(-160, 20) * 0.5f gives -80.0 to +10.0 in half decibels.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); };
    Records r;
    r.control.input = pick(0, 15);
    r.control.volume_dB = pick(-160, 20) * 0.5f;
    r.control.mute = pick(0, 1);

    zeq_setup& s = r.setup;
    s.display_brightness = pick(0, 100) / 100.0f;
    s.display_sleep = pick(0, 1);
    s.display_osd = pick(0, 1);
    s.lock_settings = pick(0, 1);
    s.save_off = pick(0, 1);
    // Printed with three decimals, unlike the brightness with two; expect_near_records uses
    // matching tolerances of 0.0005 and 0.005.
    s.standby_led = pick(25, 1000) / 1000.0f;
    s.remote_pairing = pick(0, 1);
    s.remote_id = (uint8_t)pick(0, 255);
    s.speaker.speaker_fmt = pick(0, ZEQ_NUM_SPEAKER_FMTS - 1);
    s.speaker.sub = pick(0, 1);
    s.speaker.multi_room = pick(0, 1);
    // Any bit pattern is drawn, including ones that do not suit the speaker format; the validation
    // below puts them right.
    s.speaker.fl_map = pick(0, 0xFFFF);
    s.speaker.sub_map = pick(0, 0xFFFF);
    s.clarity_tuning = pick(0, 1);
    for (int b = 0; b < ZEQ_NUM_CLARITY_BANDS; b++) {
        s.clarity_er_ms[b] = 5.0f * pick(2, 20);
        s.clarity_r_gain_dB[b] = pick(-200, 0) / 10.0f;
        s.clarity_rt60_ms[b] = 50.0f * pick(2, 40);
    }
    // Validates in place, as both pointers name the same record. The saver would otherwise correct
    // the maps on its way out, and the exact comparison of the speaker block in
    // expect_near_records would fail.
    zeq_setup_validate(&s, &s, ZEQ_MODEL_4096);

    // The count is random, but all sixteen entries are filled, so no entry depends on the count
    // drawn.
    r.inputs.num_inputs = (uint32_t)pick(1, 16);
    for (int i = 0; i < 16; i++) {
        zeq_input& x = r.inputs.input[i];
        // The entry number makes each name different, so that two swapped inputs are noticed. The
        // characters used are ones that should come through the writer unchanged.
        snprintf(x.name, sizeof x.name, "IN %d/%d", pick(0, 999), i);
        x.physical = pick(0, 23);
        x.hide = pick(0, 1);
        x.preset = pick(0, 4);
        x.gain_dB = pick(-20, 40) * 0.5f;
        x.delay_ms = (float)pick(0, 250);
        x.hdmi_show = pick(0, 4);
    }
    r.presets.num_presets = (uint32_t)pick(1, 5);
    for (int i = 0; i < 5; i++) {
        zeq_preset& p = r.presets.preset[i];
        snprintf(p.name, sizeof p.name, "P%d", pick(0, 99999));
        p.bmgt = pick(0, 1);
        p.eq = pick(0, 1);
        p.trim = pick(0, 1);
        p.immersive_audio = pick(0, 1);
        p.tone_control = pick(0, 1);
        p.hide = pick(0, 1);
        float* levels[] = { &p.center, &p.width, &p.depth_3d, &p.immersion_gain, &p.clarity, &p.dynamic_range };
        // Multiples of 1/26 are not exact at two decimals, but the step survives: 16/26 is written
        // as 0.62, and 0.62 * 26 = 16.12 gives 16 again.
        for (float* l : levels)
            *l = pick(0, 26) / 26.0f;
        // Zero is drawn half the time, because it lies outside the range of 20 to 100 and has to
        // survive as a value of its own.
        p.lowcut_Hz = pick(0, 1) ? (float)pick(20, 100) : 0.0f;
        p.center_dB = pick(-100, 100) / 10.0f;
        p.broadcast = pick(0, 1);
        p.gain_dB = pick(-100, 100) / 10.0f;
        p.bass_gain_dB = pick(-120, 120) / 10.0f;
        p.bass_freq_Hz = (float)pick(40, 1000);
        p.treble_gain_dB = pick(-120, 120) / 10.0f;
        p.treble_freq_Hz = 50.0f * pick(20, 400);
        p.mode = pick(0, 4);
    }
    zeq_calibration& c = r.calibration;
    c.num_channels = (uint32_t)pick(2, 16);
    c.num_eq = (uint32_t)pick(1, 6);
    c.limiter = pick(0, 2);
    c.eq_on_gain_dB = pick(-60, 60) / 10.0f;
    for (int ch = 0; ch < 16; ch++) {
        zeq_channel& x = c.channel[ch];
        // About one gain in four is -12.1, the value written as -120.00, so the round trip covers
        // that substitution as well as ordinary gains from -12.0 to +12.0.
        x.gain_dB = pick(0, 3) == 0 ? -12.1f : pick(-120, 120) / 10.0f;
        x.delay_ms = pick(-5000, 5000) / 100.0f;
        x.polarity = pick(0, 1);
        x.spk_size = pick(0, 2);
        // All six cells are filled, whatever num_eq was drawn; the comparison later looks only at
        // the first num_eq of them.
        for (int e = 0; e < 6; e++) {
            x.eq[e].type = pick(0, 32);
            x.eq[e].freq_Hz = (float)pick(20, 20000);
            x.eq[e].gain_dB = pick(-180, 60) / 10.0f;
            x.eq[e].Q = pick(2, 200) / 10.0f;
        }
    }
    for (int k = 0; k < 2; k++) {
        zeq_xover& x = c.xover[k];
        x.order = pick(0, 5);
        x.cutoff_Hz = (float)pick(20, 250);
        x.lp_inv = pick(0, 1);
        x.f_overlap = pick(0, 1);
        x.lp_off = pick(0, 1);
        x.hp_off = pick(0, 1);
    }
    c.subsonic_freq_Hz = pick(0, 1) ? (float)pick(20, 100) : 0.0f;
    c.sub_overhead_dB = pick(-40, 40) * 0.5f;
    c.lfe_gain_dB = pick(0, 1) ? -96.0f : pick(-20, 0) * 0.5f;
    c.bass_trim_dB = pick(-100, 100) / 10.0f;
    // Brings the random record within the rules that link fields, such as a SUB output having to
    // be LARGE, before it is saved. Without this step the loaded record could rightly differ from
    // the original.
    zeq_calibration_validate(&c, &c);
    return r;
}

// Compares field by field with a tolerance of about half the last printed digit: 0.05 for one
// decimal, 0.005 for two. Whole numbers, switches and names must be equal.
void expect_near_records(const Records& a, const Records& b)
{
    EXPECT_EQ(a.control.input, b.control.input);
    EXPECT_NEAR(a.control.volume_dB, b.control.volume_dB, 0.05);
    EXPECT_EQ(a.setup.remote_id, b.setup.remote_id);
    // Compares the whole speaker block byte by byte, which works only because random_on_grid has
    // already validated it.
    EXPECT_EQ(memcmp(&a.setup.speaker, &b.setup.speaker, sizeof a.setup.speaker), 0);
    EXPECT_NEAR(a.setup.display_brightness, b.setup.display_brightness, 0.005);
    EXPECT_NEAR(a.setup.standby_led, b.setup.standby_led, 0.0005);
    for (int k = 0; k < 4; k++)
        EXPECT_NEAR(a.setup.clarity_r_gain_dB[k], b.setup.clarity_r_gain_dB[k], 0.05);
    EXPECT_EQ(a.inputs.num_inputs, b.inputs.num_inputs);
    // Entries beyond the count are not compared, although random_on_grid fills them.
    for (unsigned i = 0; i < a.inputs.num_inputs; i++) {
        EXPECT_STREQ(a.inputs.input[i].name, b.inputs.input[i].name);
        EXPECT_EQ(a.inputs.input[i].physical, b.inputs.input[i].physical);
        EXPECT_NEAR(a.inputs.input[i].gain_dB, b.inputs.input[i].gain_dB, 0.05);
    }
    EXPECT_EQ(a.presets.num_presets, b.presets.num_presets);
    for (unsigned i = 0; i < a.presets.num_presets; i++) {
        const zeq_preset& p = a.presets.preset[i];
        const zeq_preset& q = b.presets.preset[i];
        EXPECT_STREQ(p.name, q.name);
        // Compared as steps and not as floats, since two decimals cannot hold 1/26 exactly.
        EXPECT_EQ(level_byte(p.center), level_byte(q.center)) << i;
        EXPECT_EQ(level_byte(p.width), level_byte(q.width)) << i;
        EXPECT_EQ(level_byte(p.depth_3d), level_byte(q.depth_3d));
        EXPECT_EQ(level_byte(p.dynamic_range), level_byte(q.dynamic_range));
        EXPECT_NEAR(p.center_dB, q.center_dB, 0.005);
        EXPECT_NEAR(p.treble_freq_Hz, q.treble_freq_Hz, 0.5);
        EXPECT_EQ(p.mode, q.mode);
        EXPECT_EQ(p.hide, q.hide);
    }
    const zeq_calibration& c = a.calibration;
    const zeq_calibration& d = b.calibration;
    EXPECT_EQ(c.num_channels, d.num_channels);
    EXPECT_EQ(c.num_eq, d.num_eq);
    EXPECT_EQ(c.limiter, d.limiter);
    for (int k = 0; k < 2; k++) {
        EXPECT_EQ(c.xover[k].order, d.xover[k].order);
        EXPECT_EQ(c.xover[k].lp_off, d.xover[k].lp_off);
    }
    for (unsigned ch = 0; ch < c.num_channels; ch++) {
        EXPECT_NEAR(c.channel[ch].gain_dB, d.channel[ch].gain_dB, 0.005);
        EXPECT_NEAR(c.channel[ch].delay_ms, d.channel[ch].delay_ms, 0.005);
        EXPECT_EQ(c.channel[ch].spk_size, d.channel[ch].spk_size);
        for (unsigned e = 0; e < c.num_eq; e++) {
            EXPECT_EQ(c.channel[ch].eq[e].type, d.channel[ch].eq[e].type);
            EXPECT_NEAR(c.channel[ch].eq[e].Q, d.channel[ch].eq[e].Q, 0.005);
            EXPECT_NEAR(c.channel[ch].eq[e].gain_dB, d.channel[ch].eq[e].gain_dB, 0.005);
        }
    }
    EXPECT_NEAR(c.lfe_gain_dB, d.lfe_gain_dB, 0.05);
    EXPECT_NEAR(c.subsonic_freq_Hz, d.subsonic_freq_Hz, 0.5);
}

} // namespace

TEST(SettingsFileRoundTrip, RecordsOnThePrintGridAreAFixedPoint)
{
    ScratchDir dir;
    // A fixed seed draws the same records on every run with the same library, so the round number
    // in the trace is enough to repeat a failure.
    std::mt19937 g(20261213);
    for (int round = 0; round < 40; round++) {
        SCOPED_TRACE(round);
        Records r = random_on_grid(g);
        ASSERT_EQ(r.save(dir.path("a.zeq")), 0);
        Records back;
        ASSERT_EQ(back.load(dir.path("a.zeq")), 0);
        ASSERT_EQ(back.save(dir.path("b.zeq")), 0);
        // Equal texts alone would not prove much: a field the writer left out would be missing
        // from both files. The comparison of records on the next line catches such a loss.
        EXPECT_EQ(read_text(dir.path("a.zeq")), read_text(dir.path("b.zeq")));
        expect_near_records(r, back);
    }
}

// ---- Newest readers ----

namespace {

// One case changes or removes a single key of the golden file and states which sections fail. The
// bits are 1 control, 2 setup, 4 inputs, 8 presets and 16 calibration, so 31 means that nothing
// loaded.
struct ReadCase {
    const char* what;
    const char* section;
    const char* key;
    const char* value; // null: the key is removed
    int failed;        // sections expected to fail (Records::load bits)
    // May be empty, as in the cases where the section fails and there is no loaded value to look
    // at.
    std::function<void(const Records&)> check;
};

} // namespace

TEST(SettingsFileReader, KeyRulesOfTheNewestFormat)
{
    // The cases separate two outcomes. A bad value that has a substitute still loads: the volume
    // "-20,5" becomes -40. A value that counts as absent in a required key fails its section: the
    // volume -96 gives bit 1. Lists need exactly one entry per channel, so fifteen gains and
    // seventeen delays fail alike on sixteen channels.
    const std::vector<ReadCase> cases = {
        { "gain -120 reads back as -12.1", "calibration", "gain_dB",
          "-120.00  +1.00 -3.00 -120 -12.0 +0 +0 +0 +0 +0 +0 +0 +0 +0 +0 -12.10", 0,
          [](const Records& r) {
              EXPECT_FLOAT_EQ(r.calibration.channel[0].gain_dB, -12.1f);
              EXPECT_FLOAT_EQ(r.calibration.channel[3].gain_dB, -12.1f);
              // -12.0 is the lowest real gain and must not be taken for the -12.1 next to it.
              EXPECT_FLOAT_EQ(r.calibration.channel[4].gain_dB, -12.0f);
          } },
        { "sizes by longest match", "calibration", "spk_size",
          "SMALL 2 SMALL 1 LARGE SMALL 2  SMALL 1  LARGE LARGE LARGE LARGE LARGE LARGE LARGE LARGE LARGE LARGE LARGE", 0,
          [](const Records& r) {
              EXPECT_EQ(r.calibration.channel[0].spk_size, 2);
              EXPECT_EQ(r.calibration.channel[1].spk_size, 1);
              // The words contain a blank themselves and are separated by one or two blanks here,
              // so the fifth cell is right only if the four before it were split correctly.
              EXPECT_EQ(r.calibration.channel[4].spk_size, 1);
          } },
        { "ORDER 2 ALT is not ORDER 2", "calibration", "xover_1_order", "ORDER 2 ALT", 0,
          [](const Records& r) { EXPECT_EQ(r.calibration.xover[0].order, 4); } },
        { "crossover OFF loads (order 0)", "calibration", "xover_2_order", "OFF", 0,
          [](const Records& r) { EXPECT_EQ(r.calibration.xover[1].order, 0); } },
        { "unknown crossover word fails", "calibration", "xover_2_order", "ORDER 9", 16, nullptr },
        { "fifteen gains fail", "calibration", "gain_dB", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0", 16, nullptr },
        { "seventeen delays fail", "calibration", "delay_ms", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0", 16, nullptr },
        { "absent crossover flag reads OFF", "calibration", "xover_1_lp_inv", nullptr, 0,
          [](const Records& r) { EXPECT_EQ(r.calibration.xover[0].lp_inv, 0); } },
        { "absent lfe gain fails", "calibration", "lfe_gain_dB", nullptr, 16, nullptr },
        { "lfe gain -120 counts as absent", "calibration", "lfe_gain_dB", "-120", 16, nullptr },
        { "absent num_eq fails", "calibration", "num_eq", nullptr, 16, nullptr },
        { "three frequencies for two cells fail", "calibration", "num_eq", "2", 16, nullptr },
        { "absent remote_id is 0", "setup", "remote_id", nullptr, 0,
          [](const Records& r) { EXPECT_EQ(r.setup.remote_id, 0); } },
        // Only the low byte of the identifier is kept: 300 = 0x12C gives 0x2C.
        { "remote_id keeps its low byte", "setup", "remote_id", "300", 0,
          [](const Records& r) { EXPECT_EQ(r.setup.remote_id, 44); } },
        { "remote_id -2 keeps its low byte", "setup", "remote_id", "-2", 0,
          [](const Records& r) { EXPECT_EQ(r.setup.remote_id, 254); } },
        { "three clarity values give the fallback table", "setup", "clarity_er_ms", "30 30 30", 0,
          [](const Records& r) {
              // The whole table is replaced, not just the missing fourth value: none of the given
              // 30s is kept for the first band, which reads 60.
              const float want[4] = { 60, 40, 30, 20 };
              for (int b = 0; b < 4; b++)
                  EXPECT_FLOAT_EQ(r.setup.clarity_er_ms[b], want[b]);
          } },
        { "absent multi_room reads OFF", "setup", "multi_room", nullptr, 0,
          [](const Records& r) { EXPECT_EQ(r.setup.speaker.multi_room, 0); } },
        { "unknown multi_room fails", "setup", "multi_room", "MAYBE", 2, nullptr },
        { "negative map fails", "setup", "fc_map", "-4", 2, nullptr },
        // Whole numbers are decimal: "09" is 9; "0x0003" is no number and
        // gives the default; the maps alone are written in hexadecimal.
        { "a leading zero is decimal", "setup", "remote_id", "09", 0,
          [](const Records& r) { EXPECT_EQ(r.setup.remote_id, 9); } },
        { "a hexadecimal identifier is no number", "setup", "remote_id", "0x0003", 0,
          [](const Records& r) { EXPECT_EQ(r.setup.remote_id, 0); } },
        { "maps are read in hexadecimal", "setup", "fl_map", "0x0001", 0,
          [](const Records& r) { EXPECT_EQ(r.setup.speaker.fl_map, 1); } },
        { "a map that is no number fails", "setup", "fc_map", "4x", 2, nullptr },
        { "a count with a base prefix fails", "inputs", "num_inputs", "0x10", 4, nullptr },
        { "a volume with a decimal comma is replaced", "control", "volume_dB", "-20,5", 0,
          [](const Records& r) { EXPECT_EQ(r.control.volume_dB, -40.0f); } },
        { "a number followed by other bytes is replaced", "control", "volume_dB", "-20.0\x80xxxxxxxx", 0,
          [](const Records& r) { EXPECT_EQ(r.control.volume_dB, -40.0f); } },
        { "an input that is no whole number fails", "control", "input", "3.5", 1, nullptr },
        { "input 0 fails", "control", "input", "0", 1, nullptr },
        { "volume -96 counts as absent", "control", "volume_dB", "-96", 1, nullptr },
        { "unknown mute word fails", "control", "mute", "on", 1, nullptr },
        { "absent input name fails", "inputs", "input_3_name", nullptr, 4, nullptr },
        { "unknown physical input fails", "inputs", "input_1_physical", "ANALOG 9", 4, nullptr },
        { "absent num_presets fails", "presets", "num_presets", nullptr, 8, nullptr },
        { "absent bass frequency fails", "presets", "preset_2_bass_freq_Hz", nullptr, 8, nullptr },
        { "orientation when mode is absent", "presets", "preset_1_mode", nullptr, 0,
          [](const Records& r) { EXPECT_EQ(r.presets.preset[0].mode, 0); } },
        { "mode 7 is kept", "presets", "preset_2_mode", "7", 0,
          [](const Records& r) { EXPECT_EQ(r.presets.preset[1].mode, 7); } },
    };
    ScratchDir dir;
    // Every case starts again from this unchanged text, so changes do not add up from case to
    // case.
    const std::string base = golden();
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        write_text(dir.path("k.zeq"), with_key(base, c.section, c.key, c.value));
        Records r;
        testing::internal::CaptureStderr();
        int failed = r.load(dir.path("k.zeq"));
        testing::internal::GetCapturedStderr();
        // The full set of bits is compared, which also shows that a fault in one section does not
        // make the others fail.
        EXPECT_EQ(failed, c.failed);
        if (c.check)
            c.check(r);
    }
}

TEST(SettingsFileReader, PresetModeFallsBackToOrientation)
{
    ScratchDir dir;
    std::string t = with_key(golden(), "presets", "preset_1_mode", nullptr);
    // An orientation of 3 is taken over as the mode, while 7 and -2 fall back to 0. This is
    // stricter than the mode key itself, where 7 is kept.
    const struct { const char* orientation; int mode; } cases[] = { { "3", 3 }, { "7", 0 }, { "-2", 0 } };
    for (const auto& c : cases) {
        write_text(dir.path("o.zeq"), with_key(t, "presets", "preset_1_orientation", c.orientation));
        zeq_presets p;
        // The record is not initialised before the load, so the test must stop on a failure and
        // not go on to read it.
        ASSERT_EQ(zeq_presets_load(&p, dir.path("o.zeq").c_str()), 0);
        EXPECT_EQ(p.preset[0].mode, c.mode) << c.orientation;
    }
}

TEST(SettingsFileReader, WidthSurvivesSaveAndLoad)
{
    // A preset with a width used to come back with width = centre and centre 1.
    ScratchDir dir;
    Records r;
    // Two different steps, 10 and 16, so that a swap of centre and width cannot go unnoticed.
    r.presets.preset[2].center = 10 / 26.0f;
    r.presets.preset[2].width = 16 / 26.0f;
    ASSERT_EQ(r.save(dir.path("w.zeq")), 0);
    zeq_presets p;
    ASSERT_EQ(zeq_presets_load(&p, dir.path("w.zeq").c_str()), 0);
    EXPECT_EQ(level_byte(p.preset[2].center), 10);
    EXPECT_EQ(level_byte(p.preset[2].width), 16);

    // Files without the width key still get it from the old stereo switch.
    std::string t = read_text(dir.path("w.zeq"));
    // The stereo switch is still ON in this text, because the file was saved with a nonzero width.
    // With the width key gone, the centre value of step 10 is read as the width and the centre
    // becomes 1.
    t = with_key(t, "presets", "preset_3_width", nullptr);
    write_text(dir.path("old.zeq"), t);
    ASSERT_EQ(zeq_presets_load(&p, dir.path("old.zeq").c_str()), 0);
    EXPECT_EQ(level_byte(p.preset[2].width), 10);
    EXPECT_FLOAT_EQ(p.preset[2].center, 1.0f);
    // With the switch OFF the same centre value stays the centre, and the width is 0.
    write_text(dir.path("off.zeq"), with_key(t, "presets", "preset_3_wide_stereo", "OFF"));
    ASSERT_EQ(zeq_presets_load(&p, dir.path("off.zeq").c_str()), 0);
    EXPECT_EQ(level_byte(p.preset[2].center), 10);
    EXPECT_FLOAT_EQ(p.preset[2].width, 0.0f);
}

TEST(SettingsFileReader, VersionSection)
{
    ScratchDir dir;
    // A file without a version section, or with format 0 and no model, reads as format 0 and model
    // 4096. In format 4 the model is required and must be known. Upper and lower case are both
    // accepted in its name.
    const struct { const char* text; int rc; int format; int model; } cases[] = {
        { "[version]\nmodel = zeq08a\nfile_format = 4\n", 0, 4, ZEQ_MODEL_2113 },
        { "[version]\nmodel = ZEQ02A\nfile_format = 4\n", 0, 4, ZEQ_MODEL_577 },
        { "[version]\nfile_format = 0\n", 0, 0, ZEQ_MODEL_4096 },
        { "[control]\ninput = 1\n", 0, 0, ZEQ_MODEL_4096 },
        // A refused model leaves the model code alone but still gives the format.
        { "[version]\nfile_format = 4\n", 1, 4, -9 },
        { "[version]\nmodel = ZEQ16\nfile_format = 4\n", 1, 4, -9 },
        // Sections named like keys hold no value: read as absent, never parsed.
        { "[version:file_format]\n[version:model]\n", 0, 0, ZEQ_MODEL_4096 },
    };
    for (const auto& c : cases) {
        write_text(dir.path("v.zeq"), c.text);
        // -9 is neither a format nor a model code in this table, so finding it afterwards means
        // that the call did not write the variable.
        int format = -9, model = -9;
        EXPECT_EQ(zeq_read_file_version(&format, &model, dir.path("v.zeq").c_str()), c.rc) << c.text;
        EXPECT_EQ(format, c.format) << c.text;
        EXPECT_EQ(model, c.model) << c.text;
    }
}

TEST(SettingsFileLoader, RefusedFilesLeaveTheRecordsAlone)
{
    ScratchDir dir;
    const std::string base = golden();
    // A model mismatch refuses setup, inputs and calibration, 2 + 4 + 16 = 22, and still loads
    // control and presets. An unsupported format, an unknown model or no file at all refuses
    // everything, 31. An empty text stands for the missing file.
    const struct { const char* what; std::string text; int model; int failed; } cases[] = {
        { "smaller model: only control and presets load", with_key(base, "version", "model", "ZEQ04A"),
          ZEQ_MODEL_4096, 2 | 4 | 16 },
        { "caller on a smaller model", base, ZEQ_MODEL_1089, 2 | 4 | 16 },
        { "format 5", with_key(base, "version", "file_format", "5"), ZEQ_MODEL_4096, 31 },
        { "format -1", with_key(base, "version", "file_format", "-1"), ZEQ_MODEL_4096, 31 },
        { "unknown model", with_key(base, "version", "model", "ZEQ99"), ZEQ_MODEL_4096, 31 },
        { "missing file", "", ZEQ_MODEL_4096, 31 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one file name, so the file of the case before has to be removed for this
        // one to be missing.
        if (c.text.empty())
            unlink(dir.path("m.zeq").c_str());
        else
            write_text(dir.path("m.zeq"), c.text);
        Records r;
        // Records that differ from every default, to see nothing was touched.
        memset(&r, 0x5A, sizeof r);
        Records before = r;
        testing::internal::CaptureStderr();
        int failed = r.load(dir.path("m.zeq"), c.model);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(failed, c.failed);
        // Only a refused section has to keep its bytes; one that loads is meant to overwrite them.
        // In the first case 22 & 1 is 0, so the control record is not compared.
        if (failed & 1)
            EXPECT_EQ(memcmp(&r.control, &before.control, sizeof r.control), 0);
        if (failed & 16)
            EXPECT_EQ(memcmp(&r.calibration, &before.calibration, sizeof r.calibration), 0);
        if (failed & 2)
            EXPECT_EQ(memcmp(&r.setup, &before.setup, sizeof r.setup), 0);
    }
}

TEST(SettingsFileLoader, OutOfRangeValuesAreReplacedWithAWarning)
{
    ScratchDir dir;
    write_text(dir.path("r.zeq"), with_key(golden(), "control", "volume_dB", "+99.0"));
    zeq_control c;
    testing::internal::CaptureStderr();
    ASSERT_EQ(zeq_control_load(&c, dir.path("r.zeq").c_str()), 0);
    std::string err = testing::internal::GetCapturedStderr();
    // A number above the range is pulled to the upper limit, +99.0 to +10.0, and the load still
    // returns 0. Text that is no number gives the default of -40 instead, as the reader cases
    // show.
    EXPECT_FLOAT_EQ(c.volume_dB, 10.0f);
    EXPECT_NE(err.find("Invalid settings found in the control section."), std::string::npos);
}

// ---- Hostile files ----

namespace {

// Every section that loads holds valid records; the others failed cleanly.
void expect_valid_or_refused(const std::string& path)
{
    Records r;
    testing::internal::CaptureStderr();
    int failed = r.load(path);
    testing::internal::GetCapturedStderr();
    // The validators write their result to a separate record, so r stays as it was loaded. A
    // return of 0 is expected, since loading should already have put every value in range.
    Records copy = r;
    if (!(failed & 1))
        EXPECT_EQ(zeq_control_validate(&copy.control, &r.control), 0);
    if (!(failed & 2))
        EXPECT_EQ(zeq_setup_validate(&copy.setup, &r.setup, ZEQ_MODEL_4096), 0);
    if (!(failed & 4))
        EXPECT_EQ(zeq_inputs_validate(&copy.inputs, &r.inputs, 5), 0);
    if (!(failed & 8))
        EXPECT_EQ(zeq_presets_validate(&copy.presets, &r.presets), 0);
    // Validating a calibration can print a warning, so its output is captured as well. The test
    // library allows one capture at a time, which is why the first one is ended before this one
    // starts.
    testing::internal::CaptureStderr();
    if (!(failed & 16))
        EXPECT_EQ(zeq_calibration_validate(&copy.calibration, &r.calibration), 0);
    testing::internal::GetCapturedStderr();
}

} // namespace

TEST(SettingsFileHostile, TruncatedFilesLoadOrFailCleanly)
{
    ScratchDir dir;
    const std::string base = golden();
    // Cuts the file every 97 bytes, starting with an empty file, so the ends fall in headers, keys
    // and values alike. Which sections fail is left open; those that do load must be valid.
    for (size_t cut = 0; cut < base.size(); cut += 97) {
        SCOPED_TRACE(cut);
        write_text(dir.path("t.zeq"), base.substr(0, cut));
        expect_valid_or_refused(dir.path("t.zeq"));
    }
}

TEST(SettingsFileHostile, GarbledValuesGiveErrorsOrValidRecords)
{
    ScratchDir dir;
    const std::string base = golden();
    // Far longer than a line the parser takes. The failure concerns the file as a whole, so all
    // five sections are refused, not just the inputs.
    const std::string long_value(5000, '7');
    // Most values here are replaced and load with 0. Counts are treated by kind: 2147483647
    // presets is a readable number and loads, while the same value as 0x7FFFFFFF is no decimal
    // number and fails with 8. A map such as fl_map does accept that prefix.
    const struct { const char* section; const char* key; std::string value; int failed; } cases[] = {
        { "control", "volume_dB", "nan", 0 },
        { "control", "volume_dB", "1e999", 0 },
        { "control", "input", "99999999999999999999", 0 },
        { "setup", "display_brightness", "-nan", 0 },
        { "setup", "speaker_fmt", "5-I ; comment", 0 },
        { "setup", "fl_map", "0x7FFFFFFF", 0 },
        { "calibration", "num_channels", "4000000000", 16 },
        { "calibration", "num_eq", "-3", 16 },
        { "calibration", "gain_dB", "nan inf -inf 1e38 0 0 0 0 0 0 0 0 0 0 0 0", 0 },
        { "calibration", "eq_3_freq_Hz", "1e300 -1e300 nan 0 5 6", 0 },
        { "inputs", "input_1_name", "A;B", 0 },
        { "inputs", "input_1_name", "#", 0 },
        { "inputs", "input_1_name", "ENDS IN\\", 4 }, // joins the next line
        { "inputs", "num_inputs", "99", 0 },
        { "presets", "preset_1_name", "\"QUOTED NAME TOO LONG\"", 0 },
        { "presets", "num_presets", "2147483647", 0 },
        { "presets", "num_presets", "0x7FFFFFFF", 8 }, // no number: a count the section needs
        { "inputs", "input_2_name", long_value, 31 }, // the line is too long for the parser
    };
    for (const auto& c : cases) {
        // Only the first 40 characters are shown, which keeps the value of 5000 digits out of the
        // messages.
        SCOPED_TRACE(std::string(c.key) + " = " + c.value.substr(0, 40));
        write_text(dir.path("h.zeq"), with_key(base, c.section, c.key, c.value.c_str()));
        Records r;
        testing::internal::CaptureStderr();
        int failed = r.load(dir.path("h.zeq"));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(failed, c.failed);
        // Loads the same file a second time to look at the values: the check above covers only
        // which sections failed, not what the others now hold.
        expect_valid_or_refused(dir.path("h.zeq"));
    }
}

TEST(SettingsFileHostile, WindowsLineEndingsRead)
{
    ScratchDir dir;
    std::string crlf;
    // Puts a carriage return before each line end and leaves every other byte as it is.
    for (char ch : golden()) {
        if (ch == '\n')
            crlf += '\r';
        crlf += ch;
    }
    write_text(dir.path("crlf.zeq"), crlf);
    Records r;
    ASSERT_EQ(r.load(dir.path("crlf.zeq")), 0);
    ASSERT_EQ(r.save(dir.path("lf.zeq")), 0);
    // Saving again must give the golden text exactly. A carriage return left at the end of a name
    // or value would show up here, as would a writer that copied the line endings it had read.
    EXPECT_EQ(read_text(dir.path("lf.zeq")), golden());
}
