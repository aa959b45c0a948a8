// Reports of the settings-file loaders: the line, key and reason of a file
// that does not load, and the values the validation replaced (key, the
// file's text, the value kept). Lines are found by a second reader here: the
// test's own search of the text it wrote.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/zeq_file.h"
#include "device/zeq_file_report.h"
#include "device/zeq_ini.h"
#include "device/zeq_settings_read.h"
#include "settings_file_support.h"

namespace {

std::string report_golden() { return read_text(fixture_path("default_4096.zeq")); }

// The line (from 1) on which `needle` starts in the text.
int line_of(const std::string& text, const std::string& needle)
{
    const size_t at = text.find(needle);
    EXPECT_NE(at, std::string::npos) << needle;
    int line = 1;
    for (size_t i = 0; i < at && i < text.size(); ++i)
        line += text[i] == '\n';
    return line;
}

// The line of "key = " inside [section].
int key_line(const std::string& text, const std::string& section, const std::string& key)
{
    const size_t start = text.find("\n[" + section + "]\n");
    char prefix[64];
    snprintf(prefix, sizeof prefix, "\n%-30s = ", key.c_str());
    const size_t at = text.find(prefix, start);
    EXPECT_NE(at, std::string::npos) << key;
    return line_of(text, text.substr(at + 1, 40));
}

// Every section loaded with one report; a bit per section that failed.
int load_all(const std::string& path, zeq_file_report& report, Records& r)
{
    const char* p = path.c_str();
    testing::internal::CaptureStderr();
    const int failed = (zeq_control_load_report(&r.control, p, &report) ? 1 : 0)
                       | (zeq_setup_load_report(&r.setup, p, ZEQ_MODEL_4096, &report) ? 2 : 0)
                       | (zeq_inputs_load_report(&r.inputs, p, ZEQ_MODEL_4096, &report) ? 4 : 0)
                       | (zeq_presets_load_report(&r.presets, p, &report) ? 8 : 0)
                       | (zeq_calibration_load_report(&r.calibration, p, ZEQ_MODEL_4096, &report) ? 16 : 0);
    testing::internal::GetCapturedStderr();
    return failed;
}

// A text written as a file in its own scratch folder and loaded whole.
struct Loaded {
    int failed = 0;
    zeq_file_report report;
    Records records;
};

Loaded load_text(const std::string& text)
{
    ScratchDir dir;
    write_text(dir.path("f.zeq"), text);
    Loaded l;
    zeq_file_report_init(&l.report);
    l.failed = load_all(dir.path("f.zeq"), l.report, l.records);
    return l;
}

std::string described(const zeq_file_report& report)
{
    char text[256];
    zeq_file_report_describe(&report, text, sizeof text);
    return text;
}

} // namespace

TEST(SettingsFileReport, ACleanFileReportsNothing)
{
    const Loaded l = load_text(report_golden());
    EXPECT_EQ(l.failed, 0);
    EXPECT_EQ(l.report.failed, 0);
    EXPECT_EQ(l.report.replaced_total, 0);
    EXPECT_EQ(described(l.report), "");
}

// A file that does not load says where and why.
TEST(SettingsFileReport, DamagedFilesNameTheLineKeyAndReason)
{
    const std::string base = report_golden();
    const std::string long_value(5000, '7');
    struct Case {
        const char* what;
        std::string text;
        int failed;            // sections that fail
        int line;              // 0: none
        const char* key;
        const char* reason;    // its start
    };
    std::string stray = base;
    stray.insert(stray.find("[inputs]"), "this line is no setting\n");
    std::string large = base + "\n[extra]\n";
    for (int k = 0; k <= ZEQ_INI_MAX_ENTRIES; ++k)
        large += "key_" + std::to_string(k) + " = 1\n";
    const Case cases[] = {
        { "a file beyond the parser's limits", large, 31, 0, "", "The file is far larger than any file the program writes" },
        { "a line that is no setting", stray, 31, line_of(stray, "this line is no setting"), "",
          "\"this line is no setting\" is neither a section, a setting nor a comment." },
        { "a line too long for the parser", with_key(base, "inputs", "input_2_name", long_value.c_str()), 31,
          key_line(base, "inputs", "input_2_name"), "", "The line is too long." },
        { "an unknown model", with_key(base, "version", "model", "ZEQ99"), 31, key_line(base, "version", "model"),
          "version:model", "\"ZEQ99\" is not a valid value." },
        { "another model", with_key(base, "version", "model", "ZEQ04A"), 2 | 4 | 16,
          key_line(base, "version", "model"), "version:model", "The file is for the ZEQ04A; its setup section" },
        { "an unknown format", with_key(base, "version", "file_format", "5"), 31,
          key_line(base, "version", "file_format"), "version:file_format", "File format 5 is not known." },
        { "a mute word", with_key(base, "control", "mute", "on"), 1, key_line(base, "control", "mute"),
          "control:mute", "\"on\" is not a valid value." },
        { "an unknown source", with_key(base, "inputs", "input_3_physical", "ANALOG 9"), 4,
          key_line(base, "inputs", "input_3_physical"), "inputs:input_3_physical", "\"ANALOG 9\" is not a valid value." },
        { "a missing key", with_key(base, "presets", "preset_2_bass_freq_Hz", nullptr), 8, 0,
          "presets:preset_2_bass_freq_Hz", "The setting is missing." },
        { "fifteen gains", with_key(base, "calibration", "gain_dB", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"), 16,
          key_line(base, "calibration", "gain_dB"), "calibration:gain_dB", "\"0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\"" },
        { "a short Q list", with_key(base, "calibration", "eq_3_Q", "1.0 1.0"), 16,
          key_line(base, "calibration", "eq_3_Q"), "calibration:eq_3_Q", "\"1.0 1.0\" is not a valid value." },
        { "an unknown crossover order", with_key(base, "calibration", "xover_2_order", "ORDER 9"), 16,
          key_line(base, "calibration", "xover_2_order"), "calibration:xover_2_order", "\"ORDER 9\"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Loaded l = load_text(c.text);
        const zeq_file_report& report = l.report;
        EXPECT_EQ(l.failed, c.failed);
        EXPECT_EQ(report.failed, 1);
        EXPECT_EQ(report.line, c.line);
        EXPECT_STREQ(report.key, c.key);
        EXPECT_EQ(std::string(report.reason).rfind(c.reason, 0), 0u) << report.reason;
        const std::string text = described(report);
        if (c.line > 0)
            EXPECT_EQ(text.rfind("Line " + std::to_string(c.line), 0), 0u) << text;
        EXPECT_NE(text.find(c.key), std::string::npos) << text;
    }
}

TEST(SettingsFileReport, AMissingFileSaysSo)
{
    zeq_file_report report;
    zeq_file_report_init(&report);
    int format = -7, model = -7;
    testing::internal::CaptureStderr();
    EXPECT_EQ(zeq_read_file_version_report(&format, &model, "/nonexistent/folder/x.zeq", &report), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(report.failed, 1);
    EXPECT_EQ(report.line, 0);
    EXPECT_STREQ(report.reason, "The file can not be opened (No such file or directory).");
    EXPECT_EQ(described(report), "The file can not be opened (No such file or directory).");
}

// The first failure of a report is kept; later loads add nothing to it.
TEST(SettingsFileReport, TheFirstFailureIsKept)
{
    const Loaded l = load_text(with_key(with_key(report_golden(), "control", "mute", "maybe"), "calibration", "limiter", "SOME"));
    EXPECT_EQ(l.failed, 1 | 16);
    EXPECT_STREQ(l.report.key, "control:mute");
}

// Values out of range, and text that is no number, are replaced; the report
// lists each with the file's text and the value kept.
TEST(SettingsFileReport, ReplacedValuesAreListed)
{
    std::string text = report_golden();
    text = with_key(text, "inputs", "input_1_gain_dB", "999");
    text = with_key(text, "inputs", "input_1_delay_ms", "abc");
    text = with_key(text, "control", "volume_dB", "+99.0");
    text = with_key(text, "presets", "preset_2_gain_dB", "xyz");
    const Loaded l = load_text(text);
    const zeq_file_report& report = l.report;
    const Records& r = l.records;
    EXPECT_EQ(l.failed, 0);
    EXPECT_EQ(report.failed, 0);
    struct Row {
        const char* key;
        const char* file;
        const char* used;
    };
    const Row want[] = {
        { "control:volume_dB", "+99.0", "+10.0" },
        { "inputs:input_1_gain_dB", "999", "+20.0" },
        { "inputs:input_1_delay_ms", "abc", "0" },
        { "presets:preset_2_gain_dB", "xyz", "+0.00" },
    };
    ASSERT_EQ(report.replaced_total, (int)std::size(want));
    ASSERT_EQ(report.replaced_count, (int)std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(want[i].key);
        EXPECT_STREQ(report.replaced[i].key, want[i].key);
        EXPECT_STREQ(report.replaced[i].file_value, want[i].file);
        EXPECT_STREQ(report.replaced[i].used_value, want[i].used);
    }
    // The records hold the values listed, never 0 for the text that is no number.
    EXPECT_FLOAT_EQ(r.inputs.input[0].gain_dB, 20.0f);
    EXPECT_FLOAT_EQ(r.inputs.input[0].delay_ms, 0.0f);
    EXPECT_FLOAT_EQ(r.control.volume_dB, 10.0f);
}

// Values the readers or the validation passed over for others are listed
// with the line of their key, whatever the key: a subsonic frequency that is
// no number used to become 0 unlisted, and EQ-on gains and clarity tables out
// of range were taken as they were.
TEST(SettingsFileReport, EveryValueReplacedIsListedWithItsLine)
{
    struct Row {
        const char* section;
        const char* key;
        const char* value;
        const char* used;
    };
    const Row rows[] = {
        { "calibration", "subsonic_freq_Hz", "abc", "0" },
        { "calibration", "subsonic_freq_Hz", "30abc", "0" },
        { "calibration", "subsonic_freq_Hz", "nan", "0" },
        { "calibration", "subsonic_freq_Hz", "0x20", "0" },
        { "calibration", "subsonic_freq_Hz", "35,5", "0" },
        { "calibration", "subsonic_freq_Hz", "", "0" },
        { "calibration", "subsonic_freq_Hz", "-1e30", "0" },
        { "calibration", "subsonic_freq_Hz", "150", "100" },
        { "calibration", "eq_on_gain_dB", "1e30", "+6.0" },
        { "calibration", "eq_on_gain_dB", "-999", "-6.0" },
        { "calibration", "eq_on_gain_dB", "1e3", "+6.0" },
        { "setup", "clarity_er_ms", "500 5 20 20", "100       10       20       20" },
        { "setup", "clarity_r_gain_dB", "-3 -4 -5 -99", "-3.0     -4.0     -5.0    -20.0" },
        { "setup", "clarity_rt60_ms", "1 5", "600      400      300      200" }, // two values of four
        { "setup", "remote_id", "300", "44" },
        { "setup", "display_osd", "x", "OFF" },
        { "setup", "save_off", "", "OFF" },
        { "setup", "clarity_tuning", "YES", "OFF" },
        { "presets", "preset_1_broadcast", "1", "OFF" },
        { "presets", "preset_1_mode", "-3", "0" },
        { "presets", "preset_1_mode", "99999999999", "0" },
        { "presets", "num_presets", "0", "1" }, // the first preset's values stay as they are
    };
    const std::string golden = report_golden();
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.key) + " = " + r.value);
        const Loaded l = load_text(with_key(golden, r.section, r.key, r.value));
        EXPECT_EQ(l.failed, 0);
        ASSERT_EQ(l.report.replaced_total, 1);
        const zeq_file_replacement& got = l.report.replaced[0];
        EXPECT_EQ(std::string(got.key), std::string(r.section) + ":" + r.key);
        EXPECT_STREQ(got.file_value, r.value);
        EXPECT_STREQ(got.used_value, r.used);
        EXPECT_EQ(got.in_file, 1);
        EXPECT_EQ(got.line, key_line(golden, r.section, r.key));
    }
}

// A gain list holding a value that is no finite number is listed, whichever
// its sign: before, "-inf" and "-1e400" muted the channel without a word
// (a gain below the bottom is the bottom) while "inf" and "nan" were listed.
TEST(SettingsFileReport, GainsThatAreNoFiniteNumberAreListed)
{
    struct Row {
        const char* value;
        const char* used; // the channel's gain as saved
    };
    const Row rows[] = { { "-inf", "-120.00" }, { "-1e400", "-120.00" }, { "-1e39", "-120.00" },
                         { "inf", "+12.00" }, { "nan", "+0.00" } };
    const std::string golden = report_golden();
    std::string rest;
    for (int ch = 1; ch < 16; ch++)
        rest += " +0.00";
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        const std::string value = r.value + rest;
        const Loaded l = load_text(with_key(golden, "calibration", "gain_dB", value.c_str()));
        EXPECT_EQ(l.failed, 0);
        ASSERT_EQ(l.report.replaced_total, 1);
        const zeq_file_replacement& got = l.report.replaced[0];
        EXPECT_STREQ(got.key, "calibration:gain_dB");
        EXPECT_EQ(std::string(got.file_value).substr(0, strlen(r.value) + 1), std::string(r.value) + " ");
        EXPECT_EQ(std::string(got.used_value).substr(0, strlen(r.used)), r.used) << got.used_value;
        EXPECT_EQ(got.line, key_line(golden, "calibration", "gain_dB"));
    }
}

// The box's text gives each value's line; an empty value is quoted, a key
// the file lacks is missing.
TEST(SettingsFileReport, TheListGivesLinesAndTellsEmptyFromMissing)
{
    const std::string golden = report_golden();
    std::string text = with_key(golden, "calibration", "subsonic_freq_Hz", "");
    text = with_key(text, "calibration", "eq_on_gain_dB", "-999");
    const Loaded l = load_text(text);
    zeq_file_report project;
    zeq_file_report_init(&project);
    zeq_file_report_add_replaced(&project, "mixer:gain", nullptr, "0.0"); // a key its file lacks, line unknown
    zeq_file_report_add_replaced(&project, "mixer:delay", "", "0.0");     // an empty value, line unknown
    const zeq_file_report* reports[] = { &l.report, &project };
    char list[4096];
    EXPECT_EQ(zeq_file_report_list_replaced(reports, 2, list, sizeof list), 4);
    const std::string box = list;
    const std::string subsonic = std::to_string(key_line(golden, "calibration", "subsonic_freq_Hz"));
    const std::string gain = std::to_string(key_line(golden, "calibration", "eq_on_gain_dB"));
    EXPECT_NE(box.find("\nLine " + gain + ", calibration:eq_on_gain_dB: \"-999\" -> -6.0\n"), std::string::npos) << box;
    EXPECT_NE(box.find("\nLine " + subsonic + ", calibration:subsonic_freq_Hz: \"\" -> 0\n"), std::string::npos) << box;
    EXPECT_NE(box.find("\nmixer:gain: (missing) -> 0.0\n"), std::string::npos) << box;
    EXPECT_NE(box.find("\nmixer:delay: \"\" -> 0.0\n"), std::string::npos) << box;
}

// While a report is gathered the file's faults are the report's: nothing of
// them goes to standard error, so a Cancel in the box leaves no trace there.
// The plain loaders keep their lines, and name the file they could not load.
TEST(SettingsFileReport, StandardErrorIsLeftToTheReport)
{
    ScratchDir dir;
    const std::string path = dir.path("quiet.zeq");
    std::string text = with_key(report_golden(), "calibration", "subsonic_freq_Hz", "abc");
    text = with_key(text, "calibration", "spk_size",
                    "LARGE    LARGE    LARGE    LARGE    LARGE    LARGE    LARGE    LARGE    LARGE    LARGE    "
                    "LARGE    LARGE    LARGE    LARGE    LARGE    SMALL 1");
    write_text(path, text);
    zeq_settings_read read;
    memset(&read, 0, sizeof read);
    testing::internal::CaptureStderr();
    EXPECT_EQ(zeq_settings_file_read(&read, path.c_str(), ZEQ_MODEL_4096), 0);
    EXPECT_EQ(zeq_settings_file_read(&read, dir.path("absent.zeq").c_str(), ZEQ_MODEL_4096), 1);
    Records legacy;
    zeq_file_report report;
    zeq_file_report_init(&report);
    EXPECT_EQ(zeq_calibration_load_report(&legacy.calibration, fixture_path("format1.zeq").c_str(), ZEQ_MODEL_4096,
                                          &report), 0); // a short size list
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    Records plain;
    testing::internal::CaptureStderr();
    EXPECT_EQ(plain.load(path), 0);
    EXPECT_EQ(zeq_control_load(&plain.control, dir.path("absent\x1b.zeq").c_str()), 1);
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("Warning:    SUB output must be set to LARGE, overwriting (1).\n"), std::string::npos) << told;
    EXPECT_NE(told.find("Invalid settings found in the calibration section."), std::string::npos) << told;
    EXPECT_NE(told.find("Error: could not load config file \"" + dir.path("absent\\x1B.zeq") + "\".\n"),
              std::string::npos)
        << told;
}

// Older formats: a value out of range or no number is listed under the key
// the file has, also where the newest format names it otherwise.
TEST(SettingsFileReport, OlderFormatsListReplacementsUnderTheirOwnKeys)
{
    struct Row {
        const char* fixture;
        const char* line;    // as the fixture has it
        const char* edited;
        const char* key;
        const char* used;
    };
    const Row rows[] = {
        { "format2.zeq", "sub_highpass = 45", "sub_highpass = abc", "calibration:sub_highpass", "0" },
        { "format2.zeq", "sub_highpass = 45", "sub_highpass = 150", "calibration:sub_highpass", "100" },
        { "format1.zeq", "input_1_gain_dB = +0.5", "input_1_gain_dB = 99", "setup:input_1_gain_dB", "+20.0" },
        { "format3.zeq", "subsonic_freq_Hz = 25", "subsonic_freq_Hz = 25 Hz", "calibration:subsonic_freq_Hz", "0" },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.edited);
        std::string text = read_text(fixture_path(r.fixture));
        const size_t at = text.find(r.line);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, strlen(r.line), r.edited);
        const Loaded l = load_text(text);
        EXPECT_EQ(l.failed, 0);
        ASSERT_EQ(l.report.replaced_total, 1);
        EXPECT_STREQ(l.report.replaced[0].key, r.key);
        const std::string edited = r.edited;
        EXPECT_EQ(std::string(l.report.replaced[0].file_value), edited.substr(edited.find("= ") + 2));
        EXPECT_STREQ(l.report.replaced[0].used_value, r.used);
        EXPECT_EQ(l.report.replaced[0].line, line_of(text, r.edited));
    }
}

// Text that is no number in a field whose default is not 0 takes the default.
TEST(SettingsFileReport, TextThatIsNoNumberTakesTheDefault)
{
    const Loaded l = load_text(with_key(report_golden(), "presets", "preset_1_bass_freq_Hz", "low"));
    const zeq_file_report& report = l.report;
    const Records& r = l.records;
    Records defaults;
    EXPECT_EQ(l.failed, 0);
    ASSERT_EQ(report.replaced_count, 1);
    EXPECT_STREQ(report.replaced[0].key, "presets:preset_1_bass_freq_Hz");
    EXPECT_STREQ(report.replaced[0].file_value, "low");
    EXPECT_FLOAT_EQ(r.presets.preset[0].bass_freq_Hz, defaults.presets.preset[0].bass_freq_Hz);
    EXPECT_NE(r.presets.preset[0].bass_freq_Hz, 0.0f);
}

// A long list is cut, and the total still counts every replacement.
TEST(SettingsFileReport, ManyReplacementsAreCounted)
{
    std::string text = report_golden();
    for (int i = 1; i <= 16; ++i) {
        text = with_key(text, "inputs", "input_" + std::to_string(i) + "_gain_dB", "99");
        text = with_key(text, "inputs", "input_" + std::to_string(i) + "_delay_ms",
                        "a very long text that is no number at all, really none");
    }
    text = with_key(text, "control", "volume_dB", "-999");
    const Loaded l = load_text(text);
    const zeq_file_report& report = l.report;
    EXPECT_EQ(l.failed, 0);
    EXPECT_EQ(report.replaced_total, 33);
    EXPECT_EQ(report.replaced_count, ZEQ_FILE_REPLACED_MAX);
    EXPECT_STREQ(report.replaced[2].key, "inputs:input_1_delay_ms");
    const std::string cut = report.replaced[2].file_value;
    EXPECT_EQ(cut.size(), (size_t)ZEQ_FILE_VALUE_SIZE - 1);
    EXPECT_EQ(cut.substr(cut.size() - 3), "...");
}

// Older formats convert keys they do not have; that is no replacement.
TEST(SettingsFileReport, OlderFormatsListNoConversions)
{
    for (const char* fixture : { "format0.zeq", "format1.zeq", "format2.zeq", "format3.zeq" }) {
        SCOPED_TRACE(fixture);
        zeq_file_report report;
        zeq_file_report_init(&report);
        Records r;
        EXPECT_EQ(load_all(fixture_path(fixture), report, r), 0);
        EXPECT_EQ(report.failed, 0);
        for (int i = 0; i < report.replaced_count; ++i)
            ADD_FAILURE() << report.replaced[i].key << ": " << report.replaced[i].file_value << " -> "
                          << report.replaced[i].used_value;
    }
}

// Without a report the loaders are the plain ones.
TEST(SettingsFileReport, ANullReportIsThePlainLoad)
{
    ScratchDir dir;
    write_text(dir.path("p.zeq"), with_key(report_golden(), "control", "volume_dB", "+99.0"));
    zeq_control a, b;
    testing::internal::CaptureStderr();
    EXPECT_EQ(zeq_control_load_report(&a, dir.path("p.zeq").c_str(), nullptr), 0);
    EXPECT_EQ(zeq_control_load(&b, dir.path("p.zeq").c_str()), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(memcmp(&a, &b, sizeof a), 0);
}

// Loaded once by the caller, the sections give the same report, lines
// included, as when each loader reads the file itself.
TEST(SettingsFileReport, AFileParsedOnceReportsTheSame)
{
    ScratchDir dir;
    const std::string path = dir.path("once.zeq");
    const std::string text = with_key(report_golden(), "inputs", "input_3_physical", "ANALOG 9");
    write_text(path, text);
    dictionary* d = zeq_ini_load(path.c_str(), nullptr);
    ASSERT_NE(d, nullptr);
    Records r;
    zeq_file_report report;
    zeq_file_report_init(&report);
    testing::internal::CaptureStderr();
    EXPECT_EQ(zeq_control_load_ini_report(&r.control, d, path.c_str(), &report), 0);
    EXPECT_EQ(zeq_setup_load_ini_report(&r.setup, d, path.c_str(), ZEQ_MODEL_4096, &report), 0);
    EXPECT_EQ(zeq_inputs_load_ini_report(&r.inputs, d, path.c_str(), ZEQ_MODEL_4096, &report), 1);
    EXPECT_EQ(zeq_presets_load_ini_report(&r.presets, d, path.c_str(), &report), 0);
    EXPECT_EQ(zeq_calibration_load_ini_report(&r.calibration, d, path.c_str(), ZEQ_MODEL_4096, &report), 0);
    testing::internal::GetCapturedStderr();
    iniparser_freedict(d);
    const Loaded l = load_text(text);
    EXPECT_EQ(l.failed, 4);
    EXPECT_EQ(described(report), described(l.report));
    EXPECT_EQ(report.line, key_line(report_golden(), "inputs", "input_3_physical"));
}
