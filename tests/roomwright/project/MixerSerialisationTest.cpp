// The mixer in INI text: the project's mixer sections, the preset sections
// and the parameter-exchange section; their edge cases and hostile values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "project_file_support.h"

using namespace projectfile;

namespace {

// The raw text of one value in a written file, "" when absent.
std::string storedValue(const std::string& path, const char* sectionKey)
{
    dictionary* d = iniparser_load(path.c_str());
    if (d == nullptr)
        return "<unloadable>";
    std::string v = iniparser_getstring(d, sectionKey, "");
    iniparser_freedict(d);
    return v;
}

// A project of 3 loudspeakers with 8 slots in use and a bell in every slot.
ProjectState* slotProject()
{
    ProjectState* p = newProject();
    p->measurement.nchan_spk = 3;
    p->mixer.neq = 8;
    for (int c = 0; c < 3; c++)
        for (int e = 0; e < 8; e++)
            p->mixer.eq[c][e] = { 5, 100.0f + (float)e, 3.0f, 2.0f };
    for (int q = 0; q < kDspPresets; q++)
        p->dsp_presets[q] = p->mixer;
    return p;
}

// The text of slotProject's file, written in `dir`.
std::string slotProjectText(ScratchFolder& dir)
{
    std::unique_ptr<ProjectState> base(slotProject());
    writeProject(*base, dir.file("base.zeqc"));
    return readText(dir.file("base.zeqc"));
}

void runMixerCases(const std::vector<EditCase>& cases)
{
    std::unique_ptr<ProjectState> base(slotProject());
    runEditCases(*base, cases, readMixerSections, [](ProjectState& p) { p.measurement.nchan_spk = 3; });
}

void expectOffSlot(const EqSlot& s, const char* what)
{
    EXPECT_EQ(s.type, 0) << what;
    EXPECT_EQ(s.freq, 2000.0f) << what;
    EXPECT_EQ(s.gain, 0.0f) << what;
    EXPECT_EQ(s.qfct, 1.0f) << what;
}

} // namespace

TEST(MixerSerialisation, WholeHertzInProjectAndPresetsExactInExchange)
{
    ScratchFolder dir;
    std::unique_ptr<ProjectState> p(slotProject());
    p->mixer.cross_over_1.f_Hz = 80.7f;
    p->mixer.bass_hp_Hz = 34.6f;
    p->dsp_presets[0] = p->mixer;
    writeProject(*p, dir.file("p.zeqc"));
    EXPECT_EQ(storedValue(dir.file("p.zeqc"), "bmgt:cross_over_1_f_hz"), "80");
    EXPECT_EQ(storedValue(dir.file("p.zeqc"), "preset_1:cross_over_1_f_hz"), "80");
    EXPECT_EQ(storedValue(dir.file("p.zeqc"), "bmgt:bass_hp_hz"), "35");
    EXPECT_EQ(storedValue(dir.file("p.zeqc"), "bmgt:bass_hp"), "1");
    EXPECT_EQ(storedValue(dir.file("p.zeqc"), "preset_1:bass_hp_hz"), "35");

    FILE* f = fopen(dir.file("x.txt").c_str(), "w");
    ASSERT_EQ(writeDspParamsSection(p->mixer, f), 0);
    fclose(f);
    EXPECT_EQ(storedValue(dir.file("x.txt"), "dsp_params:cross_over_1_f_hz"), "80.700000");
    EXPECT_EQ(storedValue(dir.file("x.txt"), "dsp_params:bass_hp_hz"), "34.600000");

    std::unique_ptr<ProjectState> back(newProject());
    back->measurement.nchan_spk = 3;
    ASSERT_EQ(readMixerSections(*back, dir.file("p.zeqc").c_str()), 0);
    EXPECT_EQ(back->mixer.cross_over_1.f_Hz, 80.0f);
    EXPECT_EQ(back->mixer.bass_hp_Hz, 35.0f);
}

TEST(MixerSerialisation, ExchangeSectionCoversEveryChannelAndSlotFromZero)
{
    ScratchFolder dir;
    std::unique_ptr<ProjectState> p(slotProject());
    p->mixer.eq[15][21] = { 7, 1234.5f, 0, 0.5f };
    p->mixer.grps[15][21] = 9;
    p->mixer.gain_trim[15] = -3.5f;
    FILE* f = fopen(dir.file("x.txt").c_str(), "w");
    ASSERT_EQ(writeDspParamsSection(p->mixer, f), 0);
    fclose(f);
    const std::string x = dir.file("x.txt");
    EXPECT_EQ(storedValue(x, "dsp_params:gain_trim_0"), "0.000000");
    EXPECT_EQ(storedValue(x, "dsp_params:gain_trim_15"), "-3.500000");
    EXPECT_EQ(storedValue(x, "dsp_params:gain_trim_16"), "");
    EXPECT_EQ(storedValue(x, "dsp_params:eq_type_15_21"), "7");
    EXPECT_EQ(storedValue(x, "dsp_params:eq_qcft_15_21"), "0.500000");
    EXPECT_EQ(storedValue(x, "dsp_params:eq_grps_15_21"), "9");
    EXPECT_EQ(storedValue(x, "dsp_params:eq_type_0_22"), "");
    EXPECT_EQ(storedValue(x, "dsp_params:ignore_subs"), "0");
}

TEST(MixerSerialisation, MixerEdgeCases)
{
    runMixerCases({
        { "neq 4 reads as 6", { { "mixer", "neq", "4" } }, 0,
          [](const ProjectState& p) { EXPECT_EQ(p.mixer.neq, 6); } },
        { "no neq reads as 6", { { "mixer", "neq", nullptr } }, 0,
          [](const ProjectState& p) { EXPECT_EQ(p.mixer.neq, 6); } },
        // The calibration library takes two slots of its own beyond the
        // mixer's, 22 in all: more than 20 would end the program there.
        { "neq 20, the most the library takes", { { "mixer", "neq", "20" } }, 0,
          [](const ProjectState& p) {
              EXPECT_EQ(p.mixer.neq, 20);
              EXPECT_EQ(p.mixer.eq[2][7].type, 5);
              expectOffSlot(p.mixer.eq[2][19], "slot 20 has no keys");
          } },
        { "neq 21 is refused", { { "mixer", "neq", "21" } }, 1, nullptr },
        { "neq 22 is refused", { { "mixer", "neq", "22" } }, 1, nullptr },
        { "neq 30 is refused", { { "mixer", "neq", "30" } }, 1, nullptr },
        { "missing type of slot 3 of loudspeaker 2", { { "mixer", "type_ch2_eq3", nullptr } }, 0,
          [](const ProjectState& p) {
              expectOffSlot(p.mixer.eq[1][2], "slot 3");
              EXPECT_EQ(p.mixer.eq[1][3].type, 5);
          } },
        // -1000 is a type like 99, off, not a missing one: the slot's other
        // keys are read. Before, it was taken for a missing type.
        { "type -1000 is a type out of range", { { "mixer", "type_ch1_eq1", "-1000" } }, 0,
          [](const ProjectState& p) {
              EXPECT_EQ(p.mixer.eq[0][0].type, 0);
              EXPECT_EQ(p.mixer.eq[0][0].freq, 100.0f);
              EXPECT_EQ(p.mixer.eq[0][0].gain, 3.0f);
          } },
        { "missing frequency of a typed slot", { { "mixer", "freq_ch1_eq2", nullptr } }, 1, nullptr },
        { "missing gain trim", { { "mixer", "gain_trim_ch3", nullptr } }, 1, nullptr },
        // A polarity of -1000 is a number, so inverted, as any but 0 is.
        { "polarity absent and -1000",
          { { "mixer", "polarity_ch1", nullptr }, { "mixer", "polarity_ch2", "-1000" } }, 0,
          [](const ProjectState& p) {
              EXPECT_EQ(p.mixer.polarity[0], 0);
              EXPECT_EQ(p.mixer.polarity[1], 1);
          } },
        { "only bass_hp 1", { { "bmgt", "bass_hp_Hz", nullptr }, { "bmgt", "bass_hp", "1" } }, 0,
          [](const ProjectState& p) { EXPECT_EQ(p.mixer.bass_hp_Hz, 35.0f); } },
        { "only bass_hp 0", { { "bmgt", "bass_hp_Hz", nullptr }, { "bmgt", "bass_hp", "0" } }, 0,
          [](const ProjectState& p) { EXPECT_EQ(p.mixer.bass_hp_Hz, 0.0f); } },
        { "negative bass_hp_Hz, bass_hp 2", { { "bmgt", "bass_hp_Hz", "-3" }, { "bmgt", "bass_hp", "2" } }, 0,
          [](const ProjectState& p) { EXPECT_EQ(p.mixer.bass_hp_Hz, 35.0f); } },
        { "neither subsonic key", { { "bmgt", "bass_hp_Hz", nullptr }, { "bmgt", "bass_hp", nullptr } }, 1, nullptr },
        { "negative bass_hp", { { "bmgt", "bass_hp_Hz", nullptr }, { "bmgt", "bass_hp", "-1" } }, 1, nullptr },
        { "bmgt defaults", { { "bmgt", "limiter", nullptr }, { "bmgt", "sub_overhead_dB", nullptr },
                             { "bmgt", "ignore_sub", nullptr } }, 0,
          [](const ProjectState& p) {
              EXPECT_EQ(p.mixer.limiter, 2);
              EXPECT_EQ(p.mixer.sub_overhead_dB, 1000.0f);
              EXPECT_EQ(p.mixer.ignore_sub, 0);
          } },
        // A sub overhead above 96 is none; one in the file stays none rather
        // than being taken for a file without one, which the load fills from
        // the measurement settings (anything above 100 it takes for that).
        // Before, a present 1000 was taken for a missing one.
        { "sub overhead 1000 is none, not missing", { { "bmgt", "sub_overhead_dB", "1000" } }, 0,
          [](const ProjectState& p) { EXPECT_EQ(p.mixer.sub_overhead_dB, 100.0f); } },
        { "sub overhead 98 is none", { { "bmgt", "sub_overhead_dB", "98" } }, 0,
          [](const ProjectState& p) { EXPECT_EQ(p.mixer.sub_overhead_dB, 98.0f); } },
        { "missing crossover order", { { "bmgt", "cross_over_2_order", nullptr } }, 1, nullptr },
        { "hostile values are brought into range",
          { { "mixer", "type_ch1_eq1", "99" }, { "mixer", "type_ch1_eq2", "-3" },
            { "mixer", "freq_ch1_eq3", "1e6" }, { "mixer", "freq_ch1_eq4", "nan" },
            { "mixer", "gain_ch1_eq5", "-50" }, { "mixer", "qfct_ch1_eq6", "0" },
            { "mixer", "gain_trim_ch2", "40" }, { "mixer", "delay_trim_ch2", "-80" },
            { "mixer", "polarity_ch3", "7" }, { "bmgt", "cross_over_1_order", "9" },
            { "bmgt", "cross_over_2_order", "-1" }, { "bmgt", "cross_over_1_f_Hz", "5" },
            { "bmgt", "cross_over_2_f_Hz", "inf" } },
          0,
          [](const ProjectState& p) {
              const MixerState& m = p.mixer;
              EXPECT_EQ(m.eq[0][0].type, 0);
              EXPECT_EQ(m.eq[0][1].type, 0);
              EXPECT_EQ(m.eq[0][2].freq, 24000.0f);
              EXPECT_EQ(m.eq[0][3].freq, 2000.0f);
              EXPECT_EQ(m.eq[0][4].gain, -20.0f);
              EXPECT_EQ(m.eq[0][5].qfct, 0.1f);
              EXPECT_EQ(m.gain_trim[1], 12.0f);
              EXPECT_EQ(m.delay_trim[1], -50.0f);
              EXPECT_EQ(m.polarity[2], 1);
              EXPECT_EQ(m.cross_over_1.order, 5);
              EXPECT_EQ(m.cross_over_2.order, 0);
              EXPECT_EQ(m.cross_over_1.f_Hz, 20.0f);
              EXPECT_EQ(m.cross_over_2.f_Hz, 100.0f); // not finite: the crossover's own value
          } },
    });
}

TEST(MixerSerialisation, PresetsFollowTheMainMixersSlotCount)
{
    ScratchFolder dir;
    std::unique_ptr<ProjectState> p(slotProject());
    p->mixer.limiter = 1;
    p->mixer.grps[0][0] = 4;
    writeProject(*p, dir.file("p.zeqc"));
    const std::string path = dir.file("p.zeqc");
    EXPECT_EQ(storedValue(path, "preset_1:type_ch3_eq8"), "5");
    EXPECT_EQ(storedValue(path, "preset_1:type_ch3_eq9"), "");
    EXPECT_EQ(storedValue(path, "preset_1:type_ch4_eq1"), "");
    EXPECT_EQ(storedValue(path, "preset_10:clarity_td"), "1");
    EXPECT_EQ(storedValue(path, "preset_1:limiter"), "");

    // Without slot keys every slot is off; a link group is read when present;
    // what the section lacks comes from the main mixer.
    std::string text = readText(path);
    for (int c = 1; c <= 3; c++)
        for (int e = 1; e <= 8; e++)
            for (const char* k : { "type", "freq", "gain", "qfct" })
                text = editKey(text, "preset_2", std::string(k) + "_ch" + std::to_string(c) + "_eq" + std::to_string(e),
                               nullptr);
    text = editKey(text, "preset_2", "grps_ch2_eq5", "6");
    text = editKey(text, "preset_3", "spk_gain_2", nullptr);
    writeText(path, text);
    std::unique_ptr<ProjectState> back(newProject());
    back->measurement.nchan_spk = 3;
    ASSERT_EQ(readMixerSections(*back, path.c_str()), 0);
    back->mixer.grps[0][0] = 4;
    EXPECT_EQ(readPresetSections(*back, path.c_str()), 2);  // preset 3 lacks a required key
    const MixerState& q = back->dsp_presets[1];
    for (int c = 0; c < 3; c++)
        for (int e = 0; e < 8; e++)
            expectOffSlot(q.eq[c][e], "preset 2");
    EXPECT_EQ(q.grps[1][4], 6);
    EXPECT_EQ(q.grps[0][0], 4);
    EXPECT_EQ(q.limiter, 1);
    EXPECT_EQ(q.neq, 8);
    EXPECT_EQ(q.eq[0][8].type, back->mixer.eq[0][8].type);
}

TEST(MixerSerialisation, HostilePresetValuesAreBroughtIntoRange)
{
    ScratchFolder dir;
    std::unique_ptr<ProjectState> p(slotProject());
    writeProject(*p, dir.file("p.zeqc"));
    std::string text = readText(dir.file("p.zeqc"));
    text = editKey(text, "preset_1", "type_ch1_eq1", "37");
    text = editKey(text, "preset_1", "qfct_ch1_eq2", "1000");
    text = editKey(text, "preset_1", "delay_trim_ch3", "99");
    text = editKey(text, "preset_1", "cross_over_1_order", "6");
    writeText(dir.file("p.zeqc"), text);
    std::unique_ptr<ProjectState> back(newProject());
    back->measurement.nchan_spk = 3;
    ASSERT_EQ(readMixerSections(*back, dir.file("p.zeqc").c_str()), 0);
    EXPECT_EQ(readPresetSections(*back, dir.file("p.zeqc").c_str()), 10);
    const MixerState& q = back->dsp_presets[0];
    EXPECT_EQ(q.eq[0][0].type, 0);
    EXPECT_EQ(q.eq[0][1].qfct, 100.0f);
    EXPECT_EQ(q.delay_trim[2], 50.0f);
    EXPECT_EQ(q.cross_over_1.order, 5);
    EXPECT_EQ(readPresetSection(*back, 10, "preset_11", nullptr), 1);
}

// The channel strip offers -12.1 (off) to 12 dB and mutes a channel as
// -120; a trim read below -12.1 is off too and reads as -120, listed, so the
// strip shows it as off and the next save writes -120, which reads back as it
// is. Before, -13 was kept as a value the strip cannot show.
TEST(MixerSerialisation, TrimsBelowTheStripsOffReadAsMuted)
{
    struct Case {
        const char* value;
        float read;
        bool listed;
    };
    const Case cases[] = {
        { "-13.031250", -120.0f, true }, // the value the fuzzer found in preset_2
        { "-12.200000", -120.0f, true },
        { "-50", -120.0f, true },
        { "-500", -120.0f, true },
        { "-1000", -120.0f, true }, // the readers' mark for a missing key, present
        { "-120.000000", -120.0f, false }, // what the strip writes for a muted channel
        { "-12.100000", -12.1f, false },   // the strip's own "off"
        { "-12.000000", -12.0f, false },
    };
    ScratchFolder dir;
    const std::string text = slotProjectText(dir);
    for (const char* section : { "mixer", "preset_2" }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(section) + ":gain_trim_ch3 = " + c.value);
            const std::string sectionKey = std::string(section) + ":gain_trim_ch3";
            const auto read = readEdited(dir, text, section, "gain_trim_ch3", c.value);
            ASSERT_EQ(read->failed, 0) << read->problem;
            ASSERT_EQ(read->presets, kDspPresets);
            const MixerState& m = section[0] == 'm' ? read->project->mixer : read->project->dsp_presets[1];
            EXPECT_EQ(m.gain_trim[2], c.read);
            EXPECT_EQ(listsKey(read->replaced, sectionKey), c.listed);

            writeProject(*read->project, dir.file("saved.zeqc"));
            const std::string saved = readText(dir.file("saved.zeqc"));
            const auto again = readAsLoaded(dir, saved);
            ASSERT_EQ(again->failed, 0) << again->problem;
            EXPECT_EQ(again->replaced.replaced_total, 0);
            EXPECT_EQ(storedValue(dir.file("saved.zeqc"), sectionKey.c_str()), c.read == -120.0f ? "-120.000000"
                                                                                                   : c.value);
        }
    }
}

namespace {

// A float key of the mixer, wherever the project file keeps it, and the range
// the program keeps it in, taken from where the value is made: the page that
// edits it, the device's record or command, or the calibration library.
struct MixerFloatKey {
    const char *section, *key;
    double lo, hi;
    const char* outside; // a value beyond the range
    bool required;       // no value of its own: a value that is no number is refused
    double noneAbove;    // values above it mean "none" and stay (infinity: no such values)
    bool negativeDefers = false; // a negative value leaves the key to another one
};

constexpr double kNoNone = HUGE_VAL;

const MixerFloatKey kMixerFloatKeys[] = {
    // The channel strip: up to 12 dB, -120 dB when muted.
    { "mixer", "gain_trim_ch2", -120, 12, "1e3", false, kNoNone },
    { "mixer", "delay_trim_ch2", -50, 50, "-80", false, kNoNone },            // channel strip, device
    { "mixer", "freq_ch1_eq1", 20, 24000, "5", false, kNoNone },              // calibration library
    { "mixer", "gain_ch1_eq1", -20, 20, "-50", false, kNoNone },              // calibration library
    { "mixer", "qfct_ch1_eq1", 0.1, 100, "0", false, kNoNone },               // calibration library
    { "mixer", "bass_freq", 40, 1000, "2000", false, kNoNone },               // tone control page, device
    { "mixer", "bass_gain", -12, 12, "13", false, kNoNone },                  // tone control page, device
    { "mixer", "treble_freq", 1000, 20000, "500", false, kNoNone },           // tone control page, device
    { "mixer", "treble_gain", -12, 12, "-20", false, kNoNone },               // tone control page, device
    { "mixer", "apply_eq_gain", -6, 6, "1e3", false, kNoNone },               // EQ page, device record
    { "bmgt", "cross_over_1_f_Hz", 20, 24000, "25000", false, kNoNone },      // calibration library
    { "bmgt", "bass_gain_dB", -10, 10, "11", true, kNoNone },                 // crossover page, device
    { "bmgt", "bass_hp_Hz", 0, 100, "500", false, kNoNone, true },            // subsonic page, device; bass_hp
    { "bmgt", "sub_overhead_dB", -20, 20, "50", false, 96 },                  // sub overhead page, device
    { "clarity", "er_ms_1", 0, 1275, "2000", false, kNoNone },                // device: one byte of 5 ms
    { "clarity", "r_gain_dB_2", -25.5, 0, "3", false, kNoNone },              // device: one byte of -0.1 dB
    { "clarity", "r_rt60_ms_3", 0, 12750, "-5", false, kNoNone },             // device: one byte of 50 ms
    { "corvastic", "center", 0, 1, "1.5", false, kNoNone },                   // upmix page, device
    { "corvastic", "center_gain_dB", -10, 10, "-30", false, kNoNone },        // device's centre gain
    { "corvastic", "lfe_gain_dB", -96, 0, "6", false, kNoNone },              // device's LFE gain
    { "corvastic", "depth", 0, 1, "-0.5", false, kNoNone },
    { "corvastic", "immersion", 0, 1, "2", false, kNoNone },
    { "corvastic", "immersion_high", 0, 1, "2", false, kNoNone },
    { "corvastic", "immersion_size", 0, 1, "-1", false, kNoNone },
    { "corvastic", "clarity", 0, 1, "3", false, kNoNone },
    { "corvastic", "center_xo_Hz", 20, 24000, "1", false, kNoNone },          // audio band
    { "noise", "gain_dB", -20, 20, "40", true, kNoNone },                     // Testing page
    { "noise", "spk_gain_1", -20, 6, "10", false, kNoNone },                  // Testing page
    { "noise", "hp_immersive_on_gain", -20, 20, "30", false, kNoNone },       // as the Testing page's gain
    { "preset_1", "gain_trim_ch1", -120, 12, "20", false, kNoNone },
    { "preset_1", "freq_ch2_eq1", 20, 24000, "1e5", false, kNoNone },
    { "preset_1", "bass_freq", 40, 1000, "10", true, kNoNone },
    { "preset_1", "center", 0, 1, "7", true, kNoNone },
    { "preset_1", "spk_gain_2", -20, 6, "-40", true, kNoNone },
    { "preset_1", "sub_overhead_dB", -20, 20, "-21", true, 96 },
};

} // namespace

// A mixer value that is not finite or out of its range is replaced (a value
// that is no number by the key's own value, or in a preset the main mixer's,
// one out of range by the nearer end) and listed, or refused where the
// project's key is required and has no value of its own; what is read and saved again is finite and in range. Before, nan
// and inf were kept, reached the device and were saved again, and values out
// of range were clamped without a word. -1000, the readers' mark for a
// missing key, is out of range for every key here: it was taken for a
// missing key, which refused the project or reset the presets.
TEST(MixerSerialisation, ValuesNotFiniteOrOutOfRangeAreReplacedAndListed)
{
    ScratchFolder dir;
    const std::string text = slotProjectText(dir);
    for (const MixerFloatKey& k : kMixerFloatKeys) {
        const std::string sectionKey = std::string(k.section) + ":" + k.key;
        for (const char* value : { "nan", "inf", "-inf", "1e400", k.outside, "-1000" }) {
            SCOPED_TRACE(sectionKey + " = " + value);
            const bool number = value == k.outside || strcmp(value, "-1000") == 0;
            if (number && value[0] == '-' && k.negativeDefers)
                continue;
            const auto read = readEdited(dir, text, k.section, k.key, value);
            // A preset's value that is no number keeps the main mixer's.
            const bool preset = strncmp(k.section, "preset_", 7) == 0;
            if (k.required && !preset && !number) {
                EXPECT_FALSE(listsKey(read->replaced, sectionKey));
                EXPECT_EQ(read->failed, 1);
                EXPECT_EQ(read->problem, "In [" + std::string(k.section) + "], " + k.key + " = " + value
                                             + ": it is not a number.");
                continue;
            }
            EXPECT_EQ(read->failed, 0) << read->problem;
            EXPECT_EQ(read->presets, kDspPresets);
            EXPECT_TRUE(listsKey(read->replaced, sectionKey));

            writeProject(*read->project, dir.file("saved.zeqc"));
            expectOnlyFiniteNumbers(dir.file("saved.zeqc"), sectionKey);
            dictionary* d = iniparser_load(dir.file("saved.zeqc").c_str());
            ASSERT_NE(d, nullptr);
            double saved = 0;
            ASSERT_TRUE(storedNumber(d, sectionKey, saved));
            EXPECT_TRUE((saved >= k.lo && saved <= k.hi) || saved > k.noneAbove) << saved;
            iniparser_freedict(d);
        }
    }
}

// Whole-number keys of the mixer beyond their ranges are brought into them
// and listed with the value used.
TEST(MixerSerialisation, WholeNumbersOutOfRangeAreReplacedAndListed)
{
    struct Case {
        const char *section, *key, *value;
        const char* used;
    };
    const Case cases[] = {
        { "mixer", "apply_trim", "5", "1" },            // a switch that is not 0 is on
        { "mixer", "polarity_ch3", "7", "1" },
        { "mixer", "neq", "4", "6" },                   // the device holds six per output
        { "mixer", "type_ch1_eq1", "99", "0" },         // equaliser types 0..36
        { "bmgt", "spk_size_ch1", "7", "2" },           // "Large", "Small 1", "Small 2"
        { "bmgt", "limiter", "9", "2" },                // off, subwoofers, all
        { "bmgt", "cross_over_1_order", "9", "5" },     // none and the five orders
        { "bmgt", "cross_over_2_order", "-1", "0" },
        { "bmgt", "cross_over_2_lp_inv", "3", "1" },
        { "bmgt", "ignore_sub", "2", "1" },
        { "clarity", "clarity_tuning", "5", "1" },
        { "corvastic", "trm_on", "-2", "1" },
        { "corvastic", "center_xo", "9", "4" },         // the renderer's five crossover choices
        { "preset_2", "apply_bm", "3", "1" },
        { "preset_2", "type_ch1_eq2", "37", "0" },
        { "preset_2", "cross_over_1_order", "6", "5" },
        // -1000, the readers' mark for a missing key, is a number like any
        // other. Before, it was taken for a missing key: read as the key's
        // value for one without a word, or, where the key is required,
        // refusing the project or resetting the presets from there on.
        { "mixer", "polarity_ch2", "-1000", "1" },
        { "mixer", "type_ch1_eq3", "-1000", "0" },
        { "mixer", "neq", "-1000", "6" },
        { "bmgt", "spk_size_ch2", "-1000", "0" },
        { "bmgt", "limiter", "-1000", "0" },
        { "bmgt", "cross_over_1_order", "-1000", "0" },
        { "bmgt", "ignore_sub", "-1000", "1" },
        { "gui", "selected_tab_1", "-1000", "0" },
        { "measurement", "spk_test_sweep", "-1000", "0" },
        { "corvastic", "trm_on", "-1000", "1" },
        { "corvastic", "center_xo", "-1000", "0" },
        { "preset_2", "polarity_ch1", "-1000", "1" },
        { "preset_2", "spk_size_ch1", "-1000", "0" },
        { "preset_2", "center_in_dmx", "-1000", "1" },
    };
    ScratchFolder dir;
    const std::string text = slotProjectText(dir);
    for (const Case& c : cases) {
        const std::string sectionKey = std::string(c.section) + ":" + c.key;
        SCOPED_TRACE(sectionKey + " = " + c.value);
        const auto read = readEdited(dir, text, c.section, c.key, c.value);
        EXPECT_EQ(read->failed, 0) << read->problem;
        EXPECT_EQ(read->presets, kDspPresets);
        ASSERT_EQ(read->replaced.replaced_total, 1);
        EXPECT_EQ(sectionKey, read->replaced.replaced[0].key);
        EXPECT_STREQ(read->replaced.replaced[0].file_value, c.value);
        EXPECT_STREQ(read->replaced.replaced[0].used_value, c.used);
    }
}

namespace {

// A value of a preset section whose damage keeps the main mixer's value: its
// key, the member that holds it, and what -1000 (out of range for each)
// reads as: the low end of the key's range, as the page or the device keeps
// it (a switch: on, as any number but 0 is).
struct PresetKey {
    const char* key;
    long double (*value)(const MixerState&); // wide enough for a mask
    double atMinus1000;                      // NaN: no number (a mask is digits only)
};

constexpr double kNoNumber = NAN;

#define PRESET_KEY(key, member, low) { key, [](const MixerState& m) { return (long double)m.member; }, low }
// The preset's float keys that have no value of their own or one only for a
// missing key (32 for a project of 2 loudspeakers), and its whole-number keys.
const PresetKey kPresetFloatKeys[] = {
    PRESET_KEY("bass_freq", bass_freq, 40), PRESET_KEY("bass_gain", bass_gain, -12),
    PRESET_KEY("treble_freq", treble_freq, 1000), PRESET_KEY("treble_gain", treble_gain, -12),
    PRESET_KEY("apply_eq_gain", apply_eq_gain, -6), PRESET_KEY("bass_gain_dB", bass_gain_dB, -10),
    PRESET_KEY("sub_overhead_dB", sub_overhead_dB, -20),
    PRESET_KEY("er_ms_1", er_ms[0], 0), PRESET_KEY("er_ms_2", er_ms[1], 0),
    PRESET_KEY("er_ms_3", er_ms[2], 0), PRESET_KEY("er_ms_4", er_ms[3], 0),
    PRESET_KEY("r_gain_dB_1", r_gain_dB[0], -25.5f), PRESET_KEY("r_gain_dB_2", r_gain_dB[1], -25.5f),
    PRESET_KEY("r_gain_dB_3", r_gain_dB[2], -25.5f), PRESET_KEY("r_gain_dB_4", r_gain_dB[3], -25.5f),
    PRESET_KEY("r_rt60_ms_1", r_rt60_ms[0], 0), PRESET_KEY("r_rt60_ms_2", r_rt60_ms[1], 0),
    PRESET_KEY("r_rt60_ms_3", r_rt60_ms[2], 0), PRESET_KEY("r_rt60_ms_4", r_rt60_ms[3], 0),
    PRESET_KEY("center", center, 0), PRESET_KEY("depth", depth, 0), PRESET_KEY("immersion", immersion, 0),
    PRESET_KEY("immersion_high", immersion_high, 0), PRESET_KEY("immersion_size", immersion_size, 0),
    PRESET_KEY("clarity", clarity, 0), PRESET_KEY("gain_dB", gain_dB, -20),
    PRESET_KEY("spk_gain_1", spk_gain[0], -20), PRESET_KEY("spk_gain_2", spk_gain[1], -20),
    PRESET_KEY("hp_immersive_on_gain", hp_immersive_on_gain, -20),
    // Upmix keys with a start-up value for a missing key; a damaged one kept
    // that start-up value before, not the main mixer's.
    PRESET_KEY("center_gain_dB", center_gain_dB, -10), PRESET_KEY("lfe_gain_dB", lfe_gain_dB, -96),
    PRESET_KEY("center_xo_Hz", center_xo_Hz, 20),
};
const PresetKey kPresetWholeKeys[] = {
    PRESET_KEY("apply_trim", apply_trim, 1), PRESET_KEY("ch2_uses_ch1_del", ch2_uses_ch1_del, 1),
    PRESET_KEY("polarity_ch2", polarity[1], 1), PRESET_KEY("apply_bm", apply_bm, 1),
    PRESET_KEY("spk_size_ch1", spk_size[0], 0), PRESET_KEY("cross_over_1_order", cross_over_1.order, 0),
    PRESET_KEY("cross_over_2_hp_off", cross_over_2.hp_off, 1), PRESET_KEY("clarity_tuning", clarity_tuning, 1),
    PRESET_KEY("apply_corvastic", apply_corvastic, 1), PRESET_KEY("spk_L", spk_L, kNoNumber),
    PRESET_KEY("spk_R", spk_R, kNoNumber),
    // As the upmix floats above.
    PRESET_KEY("trm_on", trm_on, 1), PRESET_KEY("center_in_dmx", center_in_dmx, 1),
    PRESET_KEY("mono_upmix", mono_upmix, 1), PRESET_KEY("center_eq", center_eq, 1),
    PRESET_KEY("broadcast_upmix", broadcast_upmix, 1), PRESET_KEY("center_xo", center_xo, 0),
};
#undef PRESET_KEY

// The replacement the report lists for "section:key", or null.
const zeq_file_replacement* listed(const zeq_file_report& report, const std::string& sectionKey)
{
    for (int i = 0; i < report.replaced_count; i++)
        if (sectionKey == report.replaced[i].key)
            return &report.replaced[i];
    return nullptr;
}

} // namespace

// A damaged value in a preset costs that value alone: it keeps the main
// mixer's value and is listed with its section, key and text; that preset's
// other values and every later preset load as written. Before, it reset that
// preset and every later one to the main mixer, with a box that named
// neither key nor value; and nine upmix keys took their start-up values. A
// value of -1000, the readers' mark for a missing key, is present and out of
// range: it is brought into the range and listed like any other (before, it
// was taken for a missing key and reset the presets from there on). A preset
// section that is missing still ends the presets there.
TEST(MixerSerialisation, DamagedPresetValueCostsThatValueAlone)
{
    ScratchFolder dir;
    std::unique_ptr<ProjectState> base(slotProject());
    base->measurement.nchan_spk = 2;
    Random r(102);
    randomMixerValues(r, base->mixer, 2, base->mixer.neq);
    // The main mixer's upmix values differ from the start-up ones, so that
    // a fallback to those shows.
    MixerState& m = base->mixer;
    m.trm_on = 0;
    m.center_in_dmx = 0;
    m.mono_upmix = 1;
    m.center_eq = 1;
    m.broadcast_upmix = 1;
    m.center_xo = 3;
    m.center_xo_Hz = 150.0f;
    m.center_gain_dB = -4.5f;
    m.lfe_gain_dB = -7.0f;
    for (int q = 0; q < kDspPresets; q++) {
        base->dsp_presets[q] = base->mixer;
        randomMixerValues(r, base->dsp_presets[q], 2, base->mixer.neq);
    }
    writeProject(*base, dir.file("base.zeqc"));
    const std::string text = readText(dir.file("base.zeqc"));
    const auto asWritten = readAsLoaded(dir, text);
    ASSERT_EQ(asWritten->failed, 0) << asWritten->problem;
    ASSERT_EQ(asWritten->presets, kDspPresets);
    ASSERT_EQ(asWritten->replaced.replaced_total, 0);
    const MixerState& mainMixer = asWritten->project->mixer;

    const std::vector<PresetKey> floatKeys(std::begin(kPresetFloatKeys), std::end(kPresetFloatKeys));
    const std::vector<PresetKey> wholeKeys(std::begin(kPresetWholeKeys), std::end(kPresetWholeKeys));
    // `expected`: what the value reads as; NaN for the main mixer's.
    auto check = [&](const PresetKey& k, const char* value, double expected = kNoNumber) {
        const std::string sectionKey = std::string("preset_3:") + k.key;
        SCOPED_TRACE(sectionKey + " = \"" + value + "\"");
        const auto read = readEdited(dir, text, "preset_3", k.key, value);
        ASSERT_EQ(read->failed, 0) << read->problem;
        EXPECT_EQ(read->presets, kDspPresets);
        ASSERT_EQ(read->replaced.replaced_total, 1);
        const zeq_file_replacement* entry = listed(read->replaced, sectionKey);
        ASSERT_NE(entry, nullptr);
        EXPECT_STREQ(entry->file_value, value);
        EXPECT_EQ(entry->in_file, 1); // an empty value is quoted, not called missing
        if (std::isnan(expected))
            EXPECT_EQ(k.value(read->project->dsp_presets[2]), k.value(mainMixer));
        else
            EXPECT_EQ(k.value(read->project->dsp_presets[2]), (long double)(float)expected);
        for (int q = 0; q < kDspPresets; q++)
            for (const std::vector<PresetKey>* table : { &floatKeys, &wholeKeys })
                for (const PresetKey& other : *table)
                    if (q != 2 || strcmp(other.key, k.key) != 0)
                        EXPECT_EQ(other.value(read->project->dsp_presets[q]), other.value(asWritten->project->dsp_presets[q]))
                            << "preset " << q + 1 << ", " << other.key;
    };
    for (const PresetKey& k : kPresetFloatKeys)
        for (const char* value : { "nan", "inf", "-inf", "1e400", "-1e400", "0x1p200", "", "12abc" })
            check(k, value);
    for (const PresetKey& k : kPresetWholeKeys)
        for (const char* value : { "", "12abc", "1.5", "x" })
            check(k, value);
    for (const std::vector<PresetKey>* table : { &floatKeys, &wholeKeys })
        for (const PresetKey& k : *table)
            check(k, "-1000", k.atMinus1000);

    // A section or a key missing: the presets end there, as in older files.
    for (const char* key : { "bass_freq", "spk_L" }) {
        const auto read = readEdited(dir, text, "preset_3", key, nullptr);
        EXPECT_EQ(read->presets, 2) << key;
        EXPECT_EQ(read->replaced.replaced_total, 0) << key;
    }
    std::string cut = text.substr(0, text.find("[preset_3]"));
    EXPECT_EQ(readAsLoaded(dir, cut)->presets, 2);
}

TEST(MixerSerialisation, FailedEntryWritesNothing)
{
    ScratchFolder dir;
    std::unique_ptr<ProjectState> p(newProject());
    const std::string longName(300, 's');
    FILE* f = fopen(dir.file("p.zeqc").c_str(), "w");
    EXPECT_EQ(writePresetSection(*p, 0, longName.c_str(), f), 1);
    EXPECT_EQ(writePresetSection(*p, 10, "preset_11", f), 1);
    fclose(f);
    EXPECT_EQ(readText(dir.file("p.zeqc")), "");
}

TEST(MixerSerialisation, IndependentReaderOfTheExchangeSection)
{
    ScratchFolder dir;
    Random r(5);
    std::unique_ptr<ProjectState> p(newProject());
    randomProject(r, *p);
    FILE* f = fopen(dir.file("x.txt").c_str(), "w");
    ASSERT_EQ(writeDspParamsSection(p->mixer, f), 0);
    fclose(f);
    const char* python = getenv("ZEQ_PYTHON");
    const char* source = getenv("ZEQ_SOURCE_DIR");
    ASSERT_TRUE(python && source);
    std::string cmd = std::string(python) + " " + source + "/tests/roomwright/project/project_file_oracle.py '" +
                      dir.file("x.txt") + "' dsp > '" + dir.file("out.txt") + "' 2>&1";
    EXPECT_EQ(system(cmd.c_str()), 0) << readText(dir.file("out.txt")).substr(0, 3000);
    const std::string out = readText(dir.file("out.txt"));
    char line[128];
    snprintf(line, sizeof line, "dsp_params:spk_L\t%llu\n", (unsigned long long)p->mixer.spk_L);
    EXPECT_NE(out.find(line), std::string::npos) << line;
}
