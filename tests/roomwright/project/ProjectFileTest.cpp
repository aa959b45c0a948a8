// The measurement project file: key access, whole-project round trips, an
// independent reader (Python's configparser), the reading rules' edge cases
// and hostile files.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>
#include <memory>

#include "device/zeq_file.h"
#include "device/zeq_file_report.h"
#include "device/zeq_ini.h"
#include "project_file_support.h"

using namespace projectfile;

namespace {

// Byte offset of the first difference between two records, -1 when equal.
template <typename T>
long firstDifference(const T& a, const T& b)
{
    // Reading the records through unsigned char pointers covers every byte, padding included. Two
    // records with equal members still differ here when their padding holds different bytes, and
    // 0.0f differs from -0.0f although == calls them equal.
    const unsigned char* x = reinterpret_cast<const unsigned char*>(&a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(&b);
    for (size_t i = 0; i < sizeof(T); i++)
        if (x[i] != y[i])
            return (long)i;
    // Offsets start at 0, so -1 cannot be mistaken for a difference in the first byte.
    return -1;
}

// Compares two projects block by block, naming the block that differs.
void expectSameProject(const ProjectState& want, const ProjectState& got, uint64_t seed)
{
// The macro takes want, got and seed from the function around it and turns the member's name into
// the failure text. It ends without a semicolon so that a use can stream more text after it.
// EXPECT_EQ lets the run go on, so one failure still shows which other blocks differ.
#define SAME_BLOCK(member) \
    EXPECT_EQ(firstDifference(want.member, got.member), -1) << #member << ", seed " << seed
    SAME_BLOCK(device_names);
    SAME_BLOCK(irStartMin);
    SAME_BLOCK(speaker_config);
    SAME_BLOCK(software_type);
    SAME_BLOCK(software_fileversion);
    SAME_BLOCK(selected_tab_1);
    SAME_BLOCK(selected_tab_2);
    SAME_BLOCK(selected_tab_3);
    SAME_BLOCK(eq_pane_minimized);
    SAME_BLOCK(measurement);
    SAME_BLOCK(mixer);
    SAME_BLOCK(display);
    SAME_BLOCK(overview);
    SAME_BLOCK(detail);
    SAME_BLOCK(distortion);
    SAME_BLOCK(waterfall);
    SAME_BLOCK(timedomain);
    SAME_BLOCK(clarity);
    SAME_BLOCK(noise);
    // The stringized name reads "dsp_presets[q]" with the letter q for each pass, so the index has
    // to be streamed separately to tell the presets apart.
    for (int q = 0; q < kDspPresets; q++)
        SAME_BLOCK(dsp_presets[q]) << " preset " << q;
#undef SAME_BLOCK
    // Compares the whole record last. When the blocks above all match and this fails, the
    // difference lies in bytes outside them: padding between blocks, or a member that has no
    // SAME_BLOCK line yet. The printed offset helps to find it. When a block differs, this check
    // fails along with it.
    EXPECT_EQ(firstDifference(want, got), -1) << "padding, seed " << seed;
}

// Runs the independent reader; its values by "section:key".
std::map<std::string, std::string> oracle(const std::string& path, const char* mode = "")
{
    std::map<std::string, std::string> values;
    // The interpreter and the source tree come from the environment. Without them the test fails
    // instead of being skipped. ADD_FAILURE is used because the ASSERT macros can only return from
    // a void function, and this one has to return a map, here an empty one.
    const char* python = getenv("ZEQ_PYTHON");
    const char* source = getenv("ZEQ_SOURCE_DIR");
    if (python == nullptr || source == nullptr) {
        ADD_FAILURE() << "ZEQ_PYTHON and ZEQ_SOURCE_DIR must be set";
        return values;
    }
    // The single quotes keep a path with blanks in one argument for the shell. Standard error is
    // merged into standard output, so whatever the script reports on failure is in the text that
    // the exit check below prints.
    std::string cmd = std::string(python) + " " + source +
                      "/tests/roomwright/project/project_file_oracle.py '" + path + "' " + mode + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) {
        ADD_FAILURE() << "cannot run " << cmd;
        return values;
    }
    std::string out;
    char buf[4096];
    size_t n;
    // The output is read to its end before pclose, so the script is never left writing into a pipe
    // that was closed early.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    // pclose waits for the script and returns its exit status, 0 for success. On failure the
    // message shows at most 3000 characters, starting at the first "ERROR" or, when there is none,
    // at the beginning of the output.
    EXPECT_EQ(pclose(p), 0) << out.substr(out.find("ERROR") == std::string::npos ? 0 : out.find("ERROR"), 3000);
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // Splits at the first tab only, so a value may itself contain tabs: "main:preset", a tab
        // and "2" become the key main:preset with the value 2. Lines without a tab are passed
        // over, and a key printed twice keeps its later value.
        size_t tab = line.find('\t');
        if (tab != std::string::npos)
            values[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return values;
}

} // namespace

// Tests the access functions on a dictionary in memory, with no file and no loader involved. What
// they return for a value can so be told apart from what loading does to it.
TEST(ProjectFileKeys, IntegersFloatsMasksAndNames)
{
    dictionary* d = dictionary_new(0);
    ASSERT_EQ(iniSetValue(d, "s", "Mixed_Case", "0x1f"), 0);
    EXPECT_STREQ(d->key[0], "s:Mixed_Case");  // the case is kept
    // Numbers are read whole and in decimal: a value that is not wholly one
    // is told apart from a missing key, never read up to its first stray byte.
    const int N = ZEQ_INI_NUMBER, X = ZEQ_INI_NOT_NUMBER;
    // Each row gives one text and, for the int, double and mask readers in turn, the expected
    // status and number. The number beside X is a filler and is not compared. "99999999999" shows
    // how the three differ: the int is held at INT_MAX, while the double and the mask carry the
    // full value. "-7" is an int and a double but no mask, and "-3.000000" is only a double.
    const struct { const char* value; int asInt; int i; int asDouble; double v; int asMask; uint64_t m; } cases[] = {
        { "12", N, 12, N, 12.0, N, 12 },
        { "010", N, 10, N, 10.0, N, 10 },  // decimal, never octal
        { "-7", N, -7, N, -7.0, X, 0 },
        { "99999999999", N, INT_MAX, N, 99999999999.0, N, 99999999999ULL },
        { "18446744073709551615", N, INT_MAX, N, 18446744073709551615.0, N, ~0ULL },
        { "-3.000000", X, 0, N, -3.0, X, 0 },
        { "nan", X, 0, N, NAN, X, 0 },  // as printf writes a float that is none
        { "0x10", X, 0, X, 0, X, 0 },
        { "0x1f", X, 0, X, 0, X, 0 },
        { "12abc", X, 0, X, 0, X, 0 },
        { "2.5e1junk", X, 0, X, 0, X, 0 },
        { "0,800000", X, 0, X, 0, X, 0 },
        { "48000\x80xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", X, 0, X, 0, X, 0 },
        { "abc", X, 0, X, 0, X, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Every pass overwrites the same key s:v, so the dictionary does not grow and each reader
        // sees the current row's text.
        iniSetValue(d, "s", "v", c.value);
        // The start values match no expected number in the table, so a reader that reports a
        // number without storing it fails the comparison below.
        int i = -5;
        double v = -5;
        uint64_t m = 5;
        EXPECT_EQ(iniQueryInt(d, "s", "v", &i), c.asInt);
        EXPECT_EQ(iniQueryDouble(d, "s", "v", &v), c.asDouble);
        EXPECT_EQ(iniQueryMask(d, "s", "v", &m), c.asMask);
        if (c.asInt == N)
            EXPECT_EQ(i, c.i);
        // NaN is unequal even to itself, so for that row only the returned status can be checked.
        if (c.asDouble == N && !std::isnan(c.v))
            EXPECT_EQ(v, c.v);
        if (c.asMask == N)
            EXPECT_EQ(m, c.m);
    }
    // Fresh start values for the lookups of missing keys. After all of them i must still be -5 and
    // m still 5: an absent key leaves the caller's variable alone, which lets a caller put its
    // default there first.
    int i = -5;
    double v = -5;
    uint64_t m = 5;
    EXPECT_EQ(iniQueryInt(d, "s", "absent", &i), ZEQ_INI_ABSENT);
    // A null dictionary answers like a missing key, so a caller need not tell the two apart.
    EXPECT_EQ(iniQueryInt(nullptr, "s", "v", &i), ZEQ_INI_ABSENT);
    EXPECT_EQ(iniQueryDouble(d, "s", "absent", &v), ZEQ_INI_ABSENT);
    EXPECT_EQ(iniQueryMask(d, "s", "absent", &m), ZEQ_INI_ABSENT);
    EXPECT_EQ(iniQueryMask(nullptr, "s", "v", &m), ZEQ_INI_ABSENT);
    EXPECT_EQ(i, -5);
    EXPECT_EQ(m, 5u);
    // Section and key share one buffer of 256 characters.
    std::string longKey(260, 'k');
    // "s:" and 260 letters make 262 characters, more than the buffer holds. The call must report
    // -1 instead of storing the value under a shortened key, which could then collide with another
    // one.
    EXPECT_EQ(iniSetValue(d, "s", longKey.c_str(), "1"), -1);
    EXPECT_EQ(iniSetValue(nullptr, "s", "k", "1"), -1);
    dictionary_del(d);
}

TEST(ProjectFileKeys, NamesSurviveTheLoaderInQuotes)
{
    ScratchFolder dir;
    // The names and their stored forms differ in one place only, the third entry: double quotes
    // come back as single ones. Comment characters, outer blanks, a closing backslash, the empty
    // name and an equals sign must come back unchanged.
    const char* names[] = { "ends in \\", "a;b#c", "\"quoted\"", " blanks ", "", "'single", "x = y" };
    const char* stored[] = { "ends in \\", "a;b#c", "'quoted'", " blanks ", "", "'single", "x = y" };
    dictionary* d = dictionary_new(0);
    // An entry without a colon and with a null value is how iniparser represents a section. Its
    // dump goes through these entries to write the [n] header and the keys below it.
    dictionary_set(d, "n", nullptr);
    for (int i = 0; i < 7; i++)
        ASSERT_EQ(iniSetName(d, "n", ("k" + std::to_string(i)).c_str(), names[i]), 0);
    iniSetValue(d, "n", "after", "7");  // a trailing '\' must not swallow this line
    FILE* f = fopen(dir.file("n.ini").c_str(), "w");
    iniparser_dump_ini(d, f);
    fclose(f);
    dictionary_del(d);
    dictionary* back = iniLoadReaderDictionary(dir.file("n.ini").c_str());
    ASSERT_NE(back, nullptr);
    for (int i = 0; i < 7; i++) {
        // The buffer starts with other text so that the empty name, number 4, has to be written to
        // pass; a reader that left the buffer alone would return "untouched".
        char name[25] = "untouched";
        // The keys were stored as k0 to k6 and are asked for as K0 to K6, so this also checks that
        // the lookup does not depend on the case of the key.
        ASSERT_TRUE(iniGetName(back, "n", ("K" + std::to_string(i)).c_str(), name, sizeof name)) << i;
        EXPECT_STREQ(name, stored[i]);
    }
    // The key after the names is still a separate number 7, so none of the names ran on into the
    // line that follows.
    int after = 0;
    EXPECT_EQ(iniQueryInt(back, "n", "after", &after), ZEQ_INI_NUMBER);
    EXPECT_EQ(after, 7);
    iniparser_freedict(back);
}

// Writes a project, reads it into a second one and compares the two byte by byte. The seed is part
// of the messages because it identifies which of the 12 projects failed.
TEST(ProjectFile, RandomProjectsRoundTrip)
{
    ScratchFolder dir;
    for (uint64_t seed = 1; seed <= 12; seed++) {
        Random r(seed);
        std::unique_ptr<ProjectState> source(newProject()), back(newProject());
        randomProject(r, *source);
        if (seed == 1) {
            // The extremes: every mask with all bits set, the largest counts,
            // mixer values at the ends of what the program keeps them in.
            source->display.spk_include = source->display.mic_include = ~0ULL;
            // Every bit except bit 0. The reader refuses a file whose first loudspeaker is a
            // subwoofer, so ~0ULL would make this project unreadable.
            source->measurement.subs = ~1ULL;
            MixerState& m = source->mixer;
            m.gain_trim[0] = -120.0f; // muted
            m.gain_trim[1] = 12.0f;
            m.apply_eq_gain = -6.0f;
            m.sub_overhead_dB = 100.0f; // none, as the readers keep one (more is a file without one)
            m.bass_hp_Hz = 100.0f;
            m.lfe_gain_dB = -96.0f;
            m.r_gain_dB[0] = -25.5f;
            m.eq[0][0] = { 36, 24000.0f, -20.0f, 0.1f };
            for (MixerState& q : source->dsp_presets)
                q.bass_hp_Hz = m.bass_hp_Hz; // what a preset section does not carry
        }
        writeProject(*source, dir.file("p.zeqc"));
        // The read goes into a separate project, so a value the reader fails to set shows up as a
        // difference from the source. The project and mixer results are 0 for success, while the
        // presets result is a count of the presets read.
        ReadResult rc = readProject(*back, dir.file("p.zeqc"));
        EXPECT_EQ(rc.project, 0) << seed;
        EXPECT_EQ(rc.mixer, 0) << seed;
        EXPECT_EQ(rc.presets, 10) << seed;
        // The program's own files open without a box: nothing replaced.
        const auto loaded = readAsLoaded(dir, readText(dir.file("p.zeqc")));
        EXPECT_EQ(loaded->failed, 0) << loaded->problem;
        // The first list entry is put into the message only when the check fails, which is when
        // the list has something in it.
        EXPECT_EQ(loaded->replaced.replaced_total, 0)
            << seed << ": " << loaded->replaced.replaced[0].key << " = " << loaded->replaced.replaced[0].file_value;
        // Names can change on their way into the file, as a double quote becomes a single one. The
        // source is therefore brought to the stored form after it was written, so that the file
        // got the original names, and before it is compared.
        namesAsStored(*source);
        expectSameProject(*source, *back, seed);
    }
}

// The start-up project of every variant opens without replaced values.
TEST(ProjectFile, TheStartUpProjectOpensWithNothingReplaced)
{
    ScratchFolder dir;
    for (int variant : { 2000, 4000, 8000, 16000 }) {
        SCOPED_TRACE(variant);
        std::unique_ptr<ProjectState> p(new ProjectState);
        // The record comes from a plain new here, so initProjectState has to fill it before
        // anything is written from it.
        initProjectState(*p, variant);
        writeProject(*p, dir.file("p.zeqc"));
        const auto loaded = readAsLoaded(dir, readText(dir.file("p.zeqc")));
        EXPECT_EQ(loaded->failed, 0) << loaded->problem;
        // With a start-up project the presets must all be read too; a preset that was passed over
        // would lower this count without setting the failure flag.
        EXPECT_EQ(loaded->presets, kDspPresets);
        EXPECT_EQ(loaded->replaced.replaced_total, 0) << loaded->replaced.replaced[0].key;
    }
}

// A round trip cannot notice a mistake that the writer and the reader share. This test takes only
// the writer's output and compares the raw text of the values, as a parser with no code in common
// with the program sees it.
TEST(ProjectFile, IndependentReaderSeesLayoutOrderAndFormats)
{
    ScratchFolder dir;
    Random r(77);
    std::unique_ptr<ProjectState> p(newProject());
    randomProject(r, *p);
    // Three loudspeakers, so that the absence of a fourth name can be checked at the end.
    p->measurement.nchan_spk = 3;
    strcpy(p->measurement.names_spk[0], "L;#\\");
    strcpy(p->measurement.names_spk[1], "say \"hi\"");
    p->display.spk_include = ~0ULL;
    // Fractions above one half, chosen to tell cutting off from rounding: 80.7 gives 80 when cut
    // and 81 when rounded, 34.6 gives 34 or 35.
    p->mixer.cross_over_1.f_Hz = 80.7f;
    p->mixer.bass_hp_Hz = 34.6f;
    p->measurement.sfreq_Hz = 96000;
    writeProject(*p, dir.file("p.zeqc"));
    auto v = oracle(dir.file("p.zeqc"));
    // File keys count from 1 and the arrays from 0, so names_spk[0] is names_spk_1. Looking up a
    // missing key with [] yields an empty string, which makes these comparisons fail as they
    // should.
    EXPECT_EQ(v["measurement:names_spk_1"], "L;#\\");
    EXPECT_EQ(v["measurement:names_spk_2"], "say 'hi'");
    // A full mask is written as an unsigned decimal, 2 to the power of 64 less 1. Written as -1 it
    // would be refused on reading, since a mask takes no sign.
    EXPECT_EQ(v["main:spk_include"], "18446744073709551615");
    EXPECT_EQ(v["measurement:sfreq_Hz"], "96000.0");
    // The crossover frequency is cut to whole Hz, 80.7 to 80. The bass_hp_Hz value below is
    // rounded instead, 34.6 to 35.
    EXPECT_EQ(v["bmgt:cross_over_1_f_Hz"], "80");
    // Section preset_4 belongs to index 3. The cast to int cuts off the fraction just as the
    // writer does for this key.
    EXPECT_EQ(v["preset_4:cross_over_1_f_Hz"], std::to_string((int)p->dsp_presets[3].cross_over_1.f_Hz));
    EXPECT_EQ(v["bmgt:bass_hp_Hz"], "35");
    EXPECT_EQ(v["bmgt:bass_hp"], "1");
    EXPECT_EQ(v["mixer:neq"], std::to_string(p->mixer.neq));
    // Uses count because [] would insert the key it is asked about. Only as many names are written
    // as there are loudspeakers.
    EXPECT_EQ(v.count("measurement:names_spk_4"), 0u);
}

namespace {

// A baseline with 4 loudspeakers and 3 positions, calibrated levels and a
// low cut on every loudspeaker.
ProjectState* baseline()
{
    // The caller owns the returned project. Many expected results in the tables below depend on
    // these figures: with 4 loudspeakers the last valid index is 3, with 3 positions it is 2.
    // Changing either means working through those tables again.
    ProjectState* p = newProject();
    p->measurement.nchan_spk = 4;
    p->measurement.nchan_mic = 3;
    for (int c = 0; c < 4; c++)
        p->measurement.low_cut_spk_Hz[c] = 40;
    p->measurement.mic_calibrator[0] = -10;
    // Both windows run from 1 to 2 ms, away from the start-up windows of 0 to 600 and 0 to 20 ms,
    // so a test can tell a value read from the file from one the reader filled in.
    p->display.ir_start_ms = 1;
    p->display.ir_stop_ms = 2;
    p->timedomain.ir_start_ms = 1;
    p->timedomain.ir_stop_ms = 2;
    return p;
}

// Each case has a title, the edits to the baseline file, the expected result of the reader (0 when
// it reads, 1 when it refuses) and a check of the project read. A null value in an edit removes
// the key, and a refused case has no check to run. Only readProjectSections is passed in, so edits
// to mixer or preset sections would go unnoticed here.
void runEdgeCases(const std::vector<EditCase>& cases)
{
    std::unique_ptr<ProjectState> base(baseline());
    runEditCases(*base, cases, readProjectSections);
}

} // namespace

TEST(ProjectFile, ReadingRulesEdgeCases)
{
    runEdgeCases({
        { "older window keys: offset 5, length 100",
          { { "main", "ir_start_ms", nullptr }, { "main", "ir_stop_ms", nullptr },
            { "main", "ir_offset_ms", "5" }, { "main", "ir_len_ms", "100" },
            { "timedomain", "ir_start_ms", nullptr }, { "timedomain", "ir_stop_ms", nullptr },
            { "timedomain", "ir_offset_ms", "5" }, { "timedomain", "ir_len_ms", "100" } },
          0,
          [](const ProjectState& p) {
              EXPECT_EQ(p.display.ir_start_ms, 5.0f);
              // The older pair gives a start and a length, so the stop is their sum: 5 + 100 = 105
              // ms.
              EXPECT_EQ(p.display.ir_stop_ms, 105.0f);
              EXPECT_EQ(p.timedomain.ir_start_ms, 5.0f);
              EXPECT_EQ(p.timedomain.ir_stop_ms, 105.0f);
              EXPECT_EQ(p.noise.auralization_ir_start_ms, 0.0f);  // written by the baseline
          } },
        { "no window keys at all: the start-up windows",
          { { "main", "ir_start_ms", nullptr }, { "main", "ir_stop_ms", nullptr },
            { "main", "ir_offset_ms", nullptr }, { "main", "ir_len_ms", nullptr },
            { "timedomain", "ir_start_ms", nullptr }, { "timedomain", "ir_stop_ms", nullptr },
            { "timedomain", "ir_offset_ms", nullptr }, { "timedomain", "ir_len_ms", nullptr },
            { "noise", "auralization_ir_start_ms", nullptr }, { "noise", "auralization_ir_stop_ms", nullptr } },
          0,
          [](const ProjectState& p) {
              EXPECT_EQ(p.display.ir_start_ms, 0.0f);
              // 600 ms is also the length used when a file has a start but neither a stop nor a
              // length, so the start of 7 ms in the next case ends at 607.
              EXPECT_EQ(p.display.ir_stop_ms, 600.0f);
              EXPECT_EQ(p.timedomain.ir_start_ms, 0.0f);
              EXPECT_EQ(p.timedomain.ir_stop_ms, 20.0f);
              EXPECT_EQ(p.noise.auralization_ir_stop_ms, 600.0f);  // the display window as read
          } },
        { "a start without stop or length keeps the start-up length",
          { { "main", "ir_stop_ms", nullptr }, { "main", "ir_len_ms", nullptr }, { "main", "ir_start_ms", "7" } },
          0, [](const ProjectState& p) { EXPECT_EQ(p.display.ir_stop_ms, 607.0f); } },
        { "yes is a switch", { { "overview", "mean", "yes" }, { "detail", "mic_mean_plot", "False" } }, 0,
          [](const ProjectState& p) {
              // Words are accepted for a switch as well as digits, and capitals do not matter:
              // "yes" gives 1 and "False" gives 0. Any text that is neither, such as "maybe" in
              // the next case, makes the reader refuse the file.
              EXPECT_EQ(p.overview.mean, 1);
              EXPECT_EQ(p.detail.mic_mean_plot, 0);
          } },
        { "maybe is no switch", { { "overview", "mean", "maybe" } }, 1, nullptr },
        { "calibrator level from the older offset",
          { { "measurement", "mic_calibrator_1", "-120" }, { "measurement", "spl_offset", "30" },
            { "measurement", "spl_calibrator", "94" } },
          0, [](const ProjectState& p) { EXPECT_EQ(p.measurement.mic_calibrator[0], 58.0f); } },
        { "an offset of 20 or less is not used",
          { { "measurement", "mic_calibrator_1", "-120" }, { "measurement", "spl_offset", "20" } }, 0,
          [](const ProjectState& p) { EXPECT_EQ(p.measurement.mic_calibrator[0], -120.0f); } },
        { "third loudspeaker name missing", { { "measurement", "names_spk_3", nullptr } }, 1, nullptr },
        { "third low cut missing", { { "measurement", "low_cut_spk_Hz_3", nullptr } }, 0,
          [](const ProjectState& p) {
              // A gap in a numbered list costs only that entry: the third low cut becomes 0 and
              // the fourth is still read as 40. Loudspeaker names are treated more strictly, as
              // the case before shows.
              EXPECT_EQ(p.measurement.low_cut_spk_Hz[2], 0.0f);
              EXPECT_EQ(p.measurement.low_cut_spk_Hz[3], 40.0f);
          } },
        { "low cut of -1000", { { "measurement", "low_cut_spk_Hz_2", "-1000" } }, 0,
          [](const ProjectState& p) { EXPECT_EQ(p.measurement.low_cut_spk_Hz[1], 0.0f); } },
        { "keys in upper and mixed case",
          { { "measurement", "gain_out_dB", nullptr }, { "measurement", "GAIN_OUT_DB", "7" },
            { "Main", "smoothing", nullptr }, { "main", "SmooThing", "03" } },
          0,
          [](const ProjectState& p) {
              // The original key is removed and another spelling added, so the value can only come
              // from a lookup that ignores case. "03" also has to read as decimal 3.
              EXPECT_EQ(p.measurement.gain_out_dB, 7.0f);
              EXPECT_EQ(p.display.smoothing, 3);
          } },
        { "required key of -1000", { { "main", "smoothing", "-1000" } }, 1, nullptr },
        { "room count absent: no zones", { { "measurement", "nrooms", nullptr } }, 0,
          [](const ProjectState& p) { EXPECT_EQ(p.measurement.nrooms, 0); } },
        { "sub map sets the subwoofer flag", { { "format", "zeq_sub_map", "8" } }, 0,
          [](const ProjectState& p) { EXPECT_EQ(p.speaker_config.sub, 1); } },
        { "software type required", { { "format", "software_type", nullptr } }, 1, nullptr },
    });
}

// Two kinds of bad value are kept apart. Counts, output numbers, the subwoofer mask and the sample
// rate describe the measurement itself, so a wrong one refuses the file. Selections only choose
// what is shown or used, so they are brought back to a valid value and reading goes on.
TEST(ProjectFile, HostileFilesAreRefusedOrBroughtIntoRange)
{
    // The table is built inside the call statement, so the temporary string behind the
    // 2000-character value lives until runEdgeCases returns. In a table declared beforehand, a
    // plain pointer to that text would dangle.
    runEdgeCases({
        { "no loudspeakers", { { "measurement", "nchan_spk", "0" } }, 1, nullptr },
        { "17 loudspeakers", { { "measurement", "nchan_spk", "17" } }, 1, nullptr },
        { "no positions", { { "measurement", "nchan_mic", "0" } }, 1, nullptr },
        { "33 positions", { { "measurement", "nchan_mic", "33" } }, 1, nullptr },
        { "five rooms", { { "measurement", "nrooms", "5" } }, 1, nullptr },
        { "negative rooms", { { "measurement", "nrooms", "-2" } }, 1, nullptr },
        { "output 16", { { "measurement", "chmap_spk_2", "16" } }, 1, nullptr },
        { "output -1", { { "measurement", "chmap_spk_1", "-1" } }, 1, nullptr },
        { "subwoofer on the first loudspeaker", { { "measurement", "subs", "1" } }, 1, nullptr },
        { "sample rate 12345 Hz", { { "measurement", "sfreq_Hz", "12345" } }, 1, nullptr },
        { "huge line", { { "measurement", "wait", std::string(2000, '1').c_str() } }, 1, nullptr },
        { "negative and large indexes",
          { { "main", "spk_select", "-5" }, { "main", "eq_select", "22" }, { "main", "preset", "-7" },
            { "measurement", "gain_mic_idx", "-3" }, { "measurement", "room", "-1" },
            { "measurement", "spk_test_sweep", "40" }, { "measurement", "ch_cp_src_2", "4" },
            { "noise", "auralization_select", "10" }, { "noise", "mic_L_1", "-1" }, { "noise", "mic_R_2", "3" },
            { "noise", "spk_select", "9" }, { "main", "gui_preset_mic_group_1", "28" },
            { "gui", "selected_tab_1", "7" }, { "gui", "selected_tab_2", "-1" }, { "gui", "eq_pane_minimized", "4" },
            { "overview", "mic", "4" }, { "waterfall", "mic", "-2" }, { "clarity", "mic", "3" },
            { "timedomain", "mic", "3" }, { "distortion", "mic", "3" }, { "distortion", "spk", "4" },
            { "clarity", "band", "-1" }, { "overview", "mean_type", "6" }, { "waterfall", "range_idx", "6" },
            { "distortion", "type", "5" }, { "distortion", "n_harmonics", "40" } },
          0,
          [](const ProjectState& p) {
              // These three selections fall back to -1, whether the value was too small (-5, -7)
              // or too large (22).
              EXPECT_EQ(p.display.spk_select, -1);
              EXPECT_EQ(p.display.eq_select, -1);
              EXPECT_EQ(p.display.preset, -1);
              // For most of the other indexes the fallback is 0, the first entry. ch_cp_src_2 = 4
              // is one beyond the last loudspeaker, and mic_R_2 = 3 is one beyond the last
              // position.
              EXPECT_EQ(p.measurement.gain_mic_idx, 0);
              EXPECT_EQ(p.measurement.room, 0);
              EXPECT_EQ(p.measurement.spk_test_sweep, 0);
              EXPECT_EQ(p.measurement.ch_cp_src[1], 0);
              EXPECT_EQ(p.noise.auralization_select, 0);
              EXPECT_EQ(p.noise.mic_L[0], 0);
              EXPECT_EQ(p.noise.mic_R[1], 0);
              EXPECT_EQ(p.noise.spk_select, 0);
              EXPECT_EQ(p.display.gui_preset_mic_group[0], 0);
              EXPECT_EQ(p.selected_tab_1, 0);
              EXPECT_EQ(p.selected_tab_2, 0);
              // Here 4 becomes 1 and not 0: the value is taken as a flag, and anything other than
              // zero counts as set.
              EXPECT_EQ(p.eq_pane_minimized, 1);
              EXPECT_EQ(p.overview.mic, 0);
              EXPECT_EQ(p.waterfall.mic, 0);
              EXPECT_EQ(p.clarity.mic, 3);  // three positions: 3 is their mean
              // The same 3 that clarity accepts is out of range here and for distortion, because
              // these two have no entry for the mean of the positions.
              EXPECT_EQ(p.timedomain.mic, 0);
              EXPECT_EQ(p.distortion.mic, 0);
              EXPECT_EQ(p.distortion.spk, 0);
              EXPECT_EQ(p.clarity.band, 0);
              EXPECT_EQ(p.overview.mean_type, 0);
              EXPECT_EQ(p.waterfall.range_idx, 0);
              EXPECT_EQ(p.distortion.type, 0);
              // The fallback for the number of harmonics is 6, not the 0 used for the indexes
              // above.
              EXPECT_EQ(p.distortion.n_harmonics, 6);
          } },
    });
}


// A value that is not wholly a number or not finite, where the reader has a
// value of its own for it, is replaced by that value and listed with the
// file's text, and so is an index or count out of its range; before, "abc"
// read as 0 and "0,800000" as 0 without a word, "nan" and "inf" were kept and
// indexes out of range were replaced silently.
TEST(ProjectFile, ValuesReplacedOnReadingAreListed)
{
    // Each case changes one key of the baseline file. The check looks at the project, while used
    // is compared with the report, so the value listed and the value in effect are tested
    // separately.
    struct Case {
        const char *section, *key, *value;
        const char* used; // as the list shows it
        std::function<void(const ProjectState&)> check;
    };
    // Floats are listed with six decimals and integers without any. "2O" and "1OO" contain the
    // letter O, not a zero. "1e400" is too large even for a double and counts as infinite. An
    // infinite spl_offset has no value to put in its place, so the list says "(as if missing)" and
    // the calibrated level of -10 stays.
    const Case cases[] = {
        { "mixer", "gain_trim_ch2", "abc", "0.000000",
          [](const ProjectState& p) { EXPECT_EQ(p.mixer.gain_trim[1], 0.0f); } },
        { "mixer", "gain_trim_ch2", "-3,000000", "0.000000",
          [](const ProjectState& p) { EXPECT_EQ(p.mixer.gain_trim[1], 0.0f); } },
        { "mixer", "delay_trim_ch1", "1.5\x80xxxxxxxx", "0.000000",
          [](const ProjectState& p) { EXPECT_EQ(p.mixer.delay_trim[0], 0.0f); } },
        { "bmgt", "cross_over_1_f_Hz", "80Hz", "80.000000",
          [](const ProjectState& p) { EXPECT_EQ(p.mixer.cross_over_1.f_Hz, 80.0f); } },
        { "main", "f_min_Hz", "2O", "20.000000",
          [](const ProjectState& p) { EXPECT_EQ(p.display.f_min_Hz, 20.0f); } },
        { "gui", "selected_tab_1", "0x2", "0",
          [](const ProjectState& p) { EXPECT_EQ(p.selected_tab_1, 0); } },
        { "measurement", "ch_cp_2", "1 2", "0",
          [](const ProjectState& p) { EXPECT_EQ(p.measurement.ch_cp[1], 0u); } },
        { "main", "f_min_Hz", "nan", "20.000000",
          [](const ProjectState& p) { EXPECT_EQ(p.display.f_min_Hz, 20.0f); } },
        { "noise", "freq_Hz", "-inf", "1000.000000",
          [](const ProjectState& p) { EXPECT_EQ(p.noise.freq_Hz, 1000.0f); } },
        { "measurement", "gain_spk_dB_1", "1e400", "0.000000",
          [](const ProjectState& p) { EXPECT_EQ(p.measurement.gain_spk_dB[0], 0.0f); } },
        // Finite as a double, beyond a float.
        { "timedomain", "ir_filter_Hz", "1e39", "200.000000",
          [](const ProjectState& p) { EXPECT_EQ(p.timedomain.ir_filter_Hz, 200.0f); } },
        { "measurement", "spl_offset", "inf", "(as if missing)",
          [](const ProjectState& p) { EXPECT_EQ(p.measurement.mic_calibrator[0], -10.0f); } },
        { "gui", "selected_tab_3", "7", "0", [](const ProjectState& p) { EXPECT_EQ(p.selected_tab_3, 0); } },
        { "main", "spk_select", "-5", "-1", [](const ProjectState& p) { EXPECT_EQ(p.display.spk_select, -1); } },
        { "overview", "mic", "9", "0", [](const ProjectState& p) { EXPECT_EQ(p.overview.mic, 0); } },
        { "distortion", "n_harmonics", "40", "6",
          [](const ProjectState& p) { EXPECT_EQ(p.distortion.n_harmonics, 6); } },
        { "noise", "mic_R_2", "3", "0", [](const ProjectState& p) { EXPECT_EQ(p.noise.mic_R[1], 0); } },
        // Required in a preset, with the main mixer's value in its place.
        { "preset_3", "bass_freq", "1OO", "100.000000",
          [](const ProjectState& p) { EXPECT_EQ(p.dsp_presets[2].bass_freq, p.mixer.bass_freq); } },
        { "preset_3", "bass_gain", "nan", "0.000000",
          [](const ProjectState& p) { EXPECT_EQ(p.dsp_presets[2].bass_gain, p.mixer.bass_gain); } },
    };
    ScratchFolder dir;
    std::unique_ptr<ProjectState> base(baseline());
    // These values differ from the ones the reader falls back to: -3, 1.5, 30, 2 and 6 in the file
    // against 0, 0, 20, 0 and 0 in the table. A check can therefore not pass on what the baseline
    // happened to hold.
    base->mixer.gain_trim[1] = -3.0f;
    base->mixer.delay_trim[0] = 1.5f;
    base->display.f_min_Hz = 30.0f;
    base->selected_tab_1 = 2;
    base->measurement.ch_cp[1] = 6;
    writeProject(*base, dir.file("base.zeqc"));
    // The baseline is written once and every case edits this same text, so the changes do not add
    // up from case to case.
    const std::string text = readText(dir.file("base.zeqc"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + ":" + c.key + " = " + c.value);
        const auto read = readEdited(dir, text, c.section, c.key, c.value);
        EXPECT_EQ(read->failed, 0) << read->problem;
        const zeq_file_report& replaced = read->replaced;
        EXPECT_EQ(read->presets, kDspPresets);
        // Exactly one entry: the edited key is listed and nothing else was replaced along with it.
        // This has to be an ASSERT because the lines below read entry 0; a failure therefore ends
        // the test and skips the remaining cases.
        ASSERT_EQ(replaced.replaced_total, 1);
        EXPECT_EQ(std::string(replaced.replaced[0].key), std::string(c.section) + ":" + c.key);
        // The list has to show the file's text byte for byte, including the 0x80 byte and the
        // letters after it.
        EXPECT_STREQ(replaced.replaced[0].file_value, c.value);
        EXPECT_STREQ(replaced.replaced[0].used_value, c.used);
        c.check(*read->project);
    }
}

// A file that cannot be loaded fails; standard error names it, or stays
// quiet where the reason goes to the user's box.
TEST(ProjectFile, UnloadableFileFails)
{
    std::unique_ptr<ProjectState> p(newProject());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(readProjectSections(*p, "/nonexistent/p.zeqc"), 1);
    EXPECT_EQ(readMixerSections(*p, "/nonexistent/p.zeqc"), 1);
    // The preset reader returns the number of presets it read, so 0 is the failing result here,
    // while 1 is for the two readers above.
    EXPECT_EQ(readPresetSections(*p, "/nonexistent/p.zeqc"), 0);
    // Fetching the text also ends the capture, which has to happen before the next capture can
    // start. It holds the output of all three calls together.
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("Error: could not load config file \"/nonexistent/p.zeqc\".\n"), std::string::npos) << told;
    EXPECT_EQ(told.find("config file.\n"), std::string::npos) << told;

    std::string problem;
    ::testing::internal::CaptureStderr();
    // With a string to put the reason in, the loader has to return null and print nothing, or the
    // user would be told twice.
    EXPECT_EQ(iniLoadFileOnce("/nonexistent/p.zeqc", problem), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // rfind with position 0 can only match at the start, so this tests that the reason begins with
    // the path. The rest of the wording is left open here.
    EXPECT_EQ(problem.rfind("/nonexistent/p.zeqc: ", 0), 0u) << problem;
}

// Values the calibration library would refuse when the project is set up
// (ending the program) are refused by the reader, which says which key and
// value; a file just inside each limit reads.
TEST(ProjectFile, RefusalsNameTheKeyAndValue)
{
    struct Case {
        const char* what;
        const char *section, *key, *value; // value null: the key removed
        const char* problem;               // "" when the file reads
    };
    // Values on either side of a limit are paired: 60 s reads and 60.01 s does not, 20 equalisers
    // read and 21 do not. The messages repeat the file's own text, so "NaN" keeps its capitals and
    // 1e30 is not written out. "nan" passes as a number and fails on the range, whereas "4s" is
    // refused earlier as no number. A missing pause key has a default, a missing name has none.
    const Case cases[] = {
        { "sweep of 0 s", "measurement", "sweep_len_s", "0",
          "In [measurement], sweep_len_s = 0: it must be longer than 0 s and at most 60 s." },
        { "negative sweep", "measurement", "sweep_len_s", "-2.5",
          "In [measurement], sweep_len_s = -2.5: it must be longer than 0 s and at most 60 s." },
        { "sweep NaN", "measurement", "sweep_len_s", "nan",
          "In [measurement], sweep_len_s = nan: it must be longer than 0 s and at most 60 s." },
        { "infinite sweep", "measurement", "sweep_len_s", "inf",
          "In [measurement], sweep_len_s = inf: it must be longer than 0 s and at most 60 s." },
        { "huge sweep", "measurement", "sweep_len_s", "1e30",
          "In [measurement], sweep_len_s = 1e30: it must be longer than 0 s and at most 60 s." },
        { "sweep just beyond 60 s", "measurement", "sweep_len_s", "60.01",
          "In [measurement], sweep_len_s = 60.01: it must be longer than 0 s and at most 60 s." },
        { "sweep of 60 s", "measurement", "sweep_len_s", "60", "" },
        { "sweep of 1 ms", "measurement", "sweep_len_s", "0.001", "" },
        { "pause of 0 s", "measurement", "sweep_pad_s", "0",
          "In [measurement], sweep_pad_s = 0: it must be longer than 0 s and at most 60 s." },
        { "negative pause", "measurement", "sweep_pad_s", "-1",
          "In [measurement], sweep_pad_s = -1: it must be longer than 0 s and at most 60 s." },
        { "pause NaN", "measurement", "sweep_pad_s", "NaN",
          "In [measurement], sweep_pad_s = NaN: it must be longer than 0 s and at most 60 s." },
        { "infinite pause", "measurement", "sweep_pad_s", "-inf",
          "In [measurement], sweep_pad_s = -inf: it must be longer than 0 s and at most 60 s." },
        { "pause of 60 s", "measurement", "sweep_pad_s", "60", "" },
        { "no pause key: 1 s", "measurement", "sweep_pad_s", nullptr, "" },
        { "responses of 0 ms", "main", "ir_len_max_ms", "0",
          "In [main], ir_len_max_ms = 0: the longest response must last longer than 0 ms." },
        { "negative responses", "main", "ir_len_max_ms", "-5",
          "In [main], ir_len_max_ms = -5: the longest response must last longer than 0 ms." },
        { "responses NaN", "main", "ir_len_max_ms", "nan",
          "In [main], ir_len_max_ms = nan: the longest response must last longer than 0 ms." },
        { "responses of 0.5 ms", "main", "ir_len_max_ms", "0.5", "" },
        { "21 equalisers", "mixer", "neq", "21", "In [mixer], neq = 21: a loudspeaker has at most 20 equalisers." },
        { "22 equalisers", "mixer", "neq", "22", "In [mixer], neq = 22: a loudspeaker has at most 20 equalisers." },
        { "20 equalisers", "mixer", "neq", "20", "" },
        { "17 loudspeakers", "measurement", "nchan_spk", "17",
          "In [measurement], nchan_spk = 17: there are 1 to 16 loudspeakers." },
        { "no positions", "measurement", "nchan_mic", "0",
          "In [measurement], nchan_mic = 0: there are 1 to 32 microphone positions." },
        { "output 16", "measurement", "chmap_spk_2", "16",
          "In [measurement], chmap_spk_2 = 16: the device outputs are 0 to 15." },
        { "sample rate", "measurement", "sfreq_Hz", "12345",
          "In [measurement], sfreq_Hz = 12345: the sample rate must be 44100, 48000 or 96000 Hz." },
        { "switch that is no switch", "overview", "mean", "maybe",
          "In [overview], mean = maybe: it must be 1 or 0 (yes or no)." },
        { "missing name", "measurement", "names_spk_3", nullptr, "In [measurement], the key names_spk_3 is missing." },
        { "missing mixer key", "mixer", "gain_trim_ch2", nullptr, "In [mixer], the key gain_trim_ch2 is missing." },
        // A required value that is not wholly a number is refused as such,
        // never read up to its first stray byte nor taken for a missing key.
        { "rate followed by other bytes", "measurement", "sfreq_Hz",
          "48000\x80xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
          "In [measurement], sfreq_Hz = 48000\x80xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx: it is not a number." },
        { "rate with a decimal comma", "measurement", "sfreq_Hz", "48000,0",
          "In [measurement], sfreq_Hz = 48000,0: it is not a number." },
        { "count that is no whole number", "measurement", "nchan_spk", "4.0",
          "In [measurement], nchan_spk = 4.0: it is not a whole number." },
        { "count in hexadecimal", "measurement", "nchan_mic", "0x3",
          "In [measurement], nchan_mic = 0x3: it is not a whole number." },
        { "a leading zero is decimal", "measurement", "nchan_mic", "03", "" },
        { "subwoofers that are no mask", "measurement", "subs", "abc",
          "In [measurement], subs = abc: it is not a whole number." },
        { "included loudspeakers with a sign", "main", "spk_include", "-1",
          "In [main], spk_include = -1: it is not a whole number." },
        { "included positions with a tail", "main", "mic_include", "7\xF0",
          "In [main], mic_include = 7\xF0: it is not a whole number." },
        { "plotted positions in hexadecimal", "detail", "mic_plot", "0x10",
          "In [detail], mic_plot = 0x10: it is not a whole number." },
        { "sweep that is no number", "measurement", "sweep_len_s", "4s",
          "In [measurement], sweep_len_s = 4s: it is not a number." },
        // The mixer brings a trim into range itself: one that is no number is
        // replaced (and listed), as one out of range is.
        { "trim that is no number", "mixer", "gain_trim_ch2", "abc", "" },
    };
    ScratchFolder dir;
    std::unique_ptr<ProjectState> base(baseline());
    writeProject(*base, dir.file("base.zeqc"));
    const std::string text = readText(dir.file("base.zeqc"));
    for (const Case& c : cases) {
        const auto read = readEdited(dir, text, c.section, c.key, c.value);
        // The expected text also decides the expected result: an empty one means the file reads,
        // any other means it is refused. A new case needs no separate flag.
        EXPECT_EQ(read->failed, c.problem[0] != '\0' ? 1 : 0) << c.what;
        // For a file that reads, this requires the problem text to have stayed empty.
        EXPECT_EQ(read->problem, c.problem) << c.what;
    }

    std::string problem;
    EXPECT_EQ(iniLoadFileOnce(dir.file("absent.zeqc").c_str(), problem), nullptr);
    // The reason in brackets is the C library's text for a file that does not exist, so this
    // comparison depends on messages being in English.
    EXPECT_EQ(problem, dir.file("absent.zeqc") + ": The file can not be opened (No such file or directory).");
}

// The largest project the program writes (16 loudspeakers, 32 positions, 20
// equalisers, every list full, and the device sections) stays well inside
// what a file may hold, and reads.
TEST(ProjectFile, TheLargestProjectIsFarInsideTheLimits)
{
    std::unique_ptr<ProjectState> p(newProject());
    Random r(7);
    randomProject(r, *p);
    // The counts are raised after randomProject, which would otherwise overwrite them with its
    // own.
    p->measurement.nchan_spk = kMaxSpeakers;
    p->measurement.nchan_mic = kMaxMicPositions;
    p->measurement.nrooms = kRooms;
    p->measurement.sweep_pad_s = 1.0f;
    p->mixer.neq = kMixerEqSlotsUsable;
    for (int q = 0; q < kDspPresets; q++)
        p->dsp_presets[q].neq = kMixerEqSlotsUsable;
    ScratchFolder dir;
    writeProject(*p, dir.file("large.zeqc"));
    // The device sections a save appends, at their largest.
    zeq_control control;
    zeq_setup setup;
    zeq_inputs inputs;
    zeq_presets presets;
    zeq_control_init(&control);
    zeq_setup_init(&setup, ZEQ_MODEL_4096);
    zeq_inputs_init(&inputs, ZEQ_MODEL_4096);
    zeq_presets_init(&presets);
    // Opened for appending, since "w" would discard the project sections just written. The project
    // therefore has to be written first.
    FILE* f = fopen(dir.file("large.zeqc").c_str(), "a");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(zeq_version_save(f, ZEQ_MODEL_4096), 0);
    EXPECT_EQ(zeq_control_save(&control, f), 0);
    EXPECT_EQ(zeq_setup_save(&setup, f, ZEQ_MODEL_4096), 0);
    EXPECT_EQ(zeq_inputs_save(&inputs, f, ZEQ_MODEL_4096), 0);
    EXPECT_EQ(zeq_presets_save(&presets, f), 0);
    // Closing flushes what is still buffered; without it the count below could miss the end of the
    // device sections.
    fclose(f);

    // Entries as the loader counts them: lines other than blanks and comments.
    std::istringstream lines(readText(dir.file("large.zeqc")));
    std::string line;
    int entries = 0;
    while (std::getline(lines, line)) {
        const size_t first = line.find_first_not_of(" \t\r");
        // Adds 1 or 0 per line. The test for npos comes first so that a blank line is never
        // indexed. "[main]" counts as an entry just as a key does, while "  ; note" does not,
        // since its first character after the blanks is a semicolon.
        entries += first != std::string::npos && line[first] != ';' && line[first] != '#';
    }
    // Together with the next check this keeps the constant close to what is really written: for a
    // constant of 1000, from 901 to 1000 entries pass. A project that grows beyond it, or a
    // constant set far too high, fails. Multiplying before dividing keeps the integer division
    // from losing precision early.
    EXPECT_GT(entries, ZEQ_INI_LARGEST_WRITTEN * 9 / 10);
    EXPECT_LE(entries, ZEQ_INI_LARGEST_WRITTEN);
    // The size in bytes has a wider margin: the largest project may take up less than an eighth of
    // what the loader accepts.
    EXPECT_LT(readText(dir.file("large.zeqc")).size(), (size_t)ZEQ_INI_MAX_BYTES / 8);

    std::string problem;
    // The file is loaded once and all three readers work on the same dictionary, which belongs to
    // the test and is freed at the end. The checks on the readers are EXPECTs, so a failure there
    // still reaches that call.
    dictionary* d = iniLoadFileOnce(dir.file("large.zeqc").c_str(), problem);
    ASSERT_NE(d, nullptr) << problem;
    std::unique_ptr<ProjectState> back(newProject());
    EXPECT_EQ(readProjectSections(*back, d, &problem), 0) << problem;
    EXPECT_EQ(readMixerSections(*back, d, &problem), 0) << problem;
    EXPECT_EQ(readPresetSections(*back, d), kDspPresets);
    iniparser_freedict(d);
}
