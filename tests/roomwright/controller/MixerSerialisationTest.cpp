// The mixer in INI text: the project's mixer sections, the preset sections
// and the parameter-exchange section; their edge cases and hostile values.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "project_file_support.h"

using namespace projectfile;

namespace {

// The raw text of one value in a written file, "" when absent.
std::string storedValue(const std::string& path, const char* sectionKey)
{
    // iniparser keeps section and key names in lower case, so callers ask for "bmgt:bass_hp_hz"
    // although the key is edited as bass_hp_Hz elsewhere. A file that does not load gives its own
    // marker, so it cannot pass for an absent value.
    dictionary* d = iniparser_load(path.c_str());
    if (d == nullptr)
        return "<unloadable>";
    // The returned pointer belongs to the dictionary, so the text is copied before the dictionary
    // is freed.
    std::string v = iniparser_getstring(d, sectionKey, "");
    iniparser_freedict(d);
    return v;
}

// A project of 3 loudspeakers with 8 slots in use and a bell in every slot.
ProjectState* slotProject()
{
    // The caller owns the returned project; the tests here hold it in a unique_ptr.
    ProjectState* p = newProject();
    p->measurement.nchan_spk = 3;
    p->mixer.neq = 8;
    for (int c = 0; c < 3; c++)
        for (int e = 0; e < 8; e++)
            p->mixer.eq[c][e] = { 5, 100.0f + (float)e, 3.0f, 2.0f };
    // The presets are copied once the slots are filled, so they start equal to the main mixer. A
    // test that changes p->mixer afterwards changes the main mixer alone, unless it copies the
    // preset again.
    for (int q = 0; q < kDspPresets; q++)
        p->dsp_presets[q] = p->mixer;
    return p;
}

void runMixerCases(const std::vector<EditCase>& cases)
{
    std::unique_ptr<ProjectState> base(slotProject());
    // The project sections hold keys for nchan_spk loudspeakers only, so the project that reads
    // them is given the same count of 3 first.
    runEditCases(*base, cases, readMixerSections, [](ProjectState& p) { p.measurement.nchan_spk = 3; });
}

// An unused slot is not all zeros: it holds the start-up values, 2000 Hz and a Q of 1, with type 0
// marking it as off.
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
    // Copied again because slotProject() filled the presets before the two frequencies were
    // changed.
    p->dsp_presets[0] = p->mixer;
    writeProject(*p, dir.file("p.zeqc"));
    EXPECT_EQ(storedValue(dir.file("p.zeqc"), "bmgt:cross_over_1_f_hz"), "80");
    EXPECT_EQ(storedValue(dir.file("p.zeqc"), "preset_1:cross_over_1_f_hz"), "80");
    EXPECT_EQ(storedValue(dir.file("p.zeqc"), "bmgt:bass_hp_hz"), "35");
    EXPECT_EQ(storedValue(dir.file("p.zeqc"), "bmgt:bass_hp"), "1");
    EXPECT_EQ(storedValue(dir.file("p.zeqc"), "preset_1:bass_hp_hz"), "35");

    FILE* f = fopen(dir.file("x.txt").c_str(), "w");
    ASSERT_EQ(writeDspParamsSection(p->mixer, f), 0);
    // Closing the file writes out what stdio still buffers; storedValue() opens it by name and
    // would otherwise miss text.
    fclose(f);
    EXPECT_EQ(storedValue(dir.file("x.txt"), "dsp_params:cross_over_1_f_hz"), "80.700000");
    EXPECT_EQ(storedValue(dir.file("x.txt"), "dsp_params:bass_hp_hz"), "34.600000");

    std::unique_ptr<ProjectState> back(newProject());
    back->measurement.nchan_spk = 3;
    ASSERT_EQ(readMixerSections(*back, dir.file("p.zeqc").c_str()), 0);
    EXPECT_EQ(back->mixer.cross_over_1.f_Hz, 80.0f);
    EXPECT_EQ(back->mixer.bass_hp_Hz, 35.0f);
}

// The section ignores nchan_spk and neq. With 3 loudspeakers and 8 slots in use it still holds
// channels 0 to 15 and slots 0 to 21. Its indices count from 0, while the project's keys count
// from 1 (type_ch1_eq1). The test fills the last corner, [15][21], and checks that nothing is
// written one step beyond.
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
    // The key is spelled eq_qcft here and qfct in the project sections, and ignore_subs further
    // down stands against ignore_sub. The names are part of the text format, so they must match
    // letter for letter.
    EXPECT_EQ(storedValue(x, "dsp_params:eq_qcft_15_21"), "0.500000");
    EXPECT_EQ(storedValue(x, "dsp_params:eq_grps_15_21"), "9");
    EXPECT_EQ(storedValue(x, "dsp_params:eq_type_0_22"), "");
    EXPECT_EQ(storedValue(x, "dsp_params:ignore_subs"), "0");
}

// A missing type turns its slot off, but a typed slot without a frequency makes the read fail, as
// does a missing gain trim or crossover order. For the subsonic filter a bass_hp_Hz that is
// present and not negative is used. Otherwise bass_hp decides: 0 gives 0 Hz, 1 or 2 gives 35 Hz,
// and a negative value or no key at all makes the read fail.
TEST(MixerSerialisation, MixerEdgeCases)
{
    // A case holds a label, the edits as section, key and new value (nullptr takes the key out),
    // the result the read must return, and a check of the project. Cases that must be refused,
    // with result 1, have no check.
    runMixerCases({
        { "neq 4 reads as 6", { { "mixer", "neq", "4" } }, 0,
          [](const ProjectState& p) { EXPECT_EQ(p.mixer.neq, 6); } },
        { "no neq reads as 6", { { "mixer", "neq", nullptr } }, 0,
          [](const ProjectState& p) { EXPECT_EQ(p.mixer.neq, 6); } },
        // The calibration library takes two slots of its own beyond the
        // mixer's, 22 in all: more than 20 would end the program there.
        { "neq 20, the most the library takes", { { "mixer", "neq", "20" } }, 0,
          [](const ProjectState& p) {
              // The file was written with 8 slots. Raising neq to 20 leaves the eighth slot (index
              // 7) as it was, and slots without keys, such as the twentieth (index 19), read as
              // off.
              EXPECT_EQ(p.mixer.neq, 20);
              EXPECT_EQ(p.mixer.eq[2][7].type, 5);
              expectOffSlot(p.mixer.eq[2][19], "slot 20 has no keys");
          } },
        { "neq 21 is refused", { { "mixer", "neq", "21" } }, 1, nullptr },
        { "neq 22 is refused", { { "mixer", "neq", "22" } }, 1, nullptr },
        { "neq 30 is refused", { { "mixer", "neq", "30" } }, 1, nullptr },
        { "missing type of slot 3 of loudspeaker 2", { { "mixer", "type_ch2_eq3", nullptr } }, 0,
          [](const ProjectState& p) {
              // Keys count from 1 and arrays from 0, so type_ch2_eq3 is eq[1][2]. The next slot
              // keeps its bell, which shows that one missing type does not end the reading of the
              // channel.
              expectOffSlot(p.mixer.eq[1][2], "slot 3");
              EXPECT_EQ(p.mixer.eq[1][3].type, 5);
          } },
        { "type -1000 counts as missing", { { "mixer", "type_ch1_eq1", "-1000" }, { "mixer", "freq_ch1_eq1", nullptr } },
          0, [](const ProjectState& p) { expectOffSlot(p.mixer.eq[0][0], "slot 1"); } },
        { "missing frequency of a typed slot", { { "mixer", "freq_ch1_eq2", nullptr } }, 1, nullptr },
        { "missing gain trim", { { "mixer", "gain_trim_ch3", nullptr } }, 1, nullptr },
        { "polarity absent and -1000",
          { { "mixer", "polarity_ch1", nullptr }, { "mixer", "polarity_ch2", "-1000" } }, 0,
          [](const ProjectState& p) {
              // Polarity is optional: an absent key and the value -1000 both give 0.
              EXPECT_EQ(p.mixer.polarity[0], 0);
              EXPECT_EQ(p.mixer.polarity[1], 0);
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
                             { "bmgt", "ignore_sub", "-1000" } }, 0,
          [](const ProjectState& p) {
              // These keys may be absent, and what they fall back to is not always zero: 2 for the
              // limiter and 1000 for sub_overhead_dB.
              EXPECT_EQ(p.mixer.limiter, 2);
              EXPECT_EQ(p.mixer.sub_overhead_dB, 1000.0f);
              EXPECT_EQ(p.mixer.ignore_sub, 0);
          } },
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
              // A type outside the known range is not moved to the nearest one, which would be a
              // different filter; 99 and -3 both give type 0.
              EXPECT_EQ(m.eq[0][0].type, 0);
              EXPECT_EQ(m.eq[0][1].type, 0);
              EXPECT_EQ(m.eq[0][2].freq, 24000.0f);
              // NaN is neither above nor below a limit, so it falls back to the start-up 2000 Hz.
              // Infinity does have a nearest limit, and the second crossover below ends at 24000
              // Hz.
              EXPECT_EQ(m.eq[0][3].freq, 2000.0f);
              EXPECT_EQ(m.eq[0][4].gain, -20.0f);
              EXPECT_EQ(m.eq[0][5].qfct, 0.1f);
              EXPECT_EQ(m.gain_trim[1], 12.0f);
              EXPECT_EQ(m.delay_trim[1], -50.0f);
              EXPECT_EQ(m.polarity[2], 1);
              EXPECT_EQ(m.cross_over_1.order, 5);
              EXPECT_EQ(m.cross_over_2.order, 0);
              EXPECT_EQ(m.cross_over_1.f_Hz, 20.0f);
              EXPECT_EQ(m.cross_over_2.f_Hz, 24000.0f);
          } },
    });
}

TEST(MixerSerialisation, PresetsFollowTheMainMixersSlotCount)
{
    ScratchFolder dir;
    std::unique_ptr<ProjectState> p(slotProject());
    // Set after the presets were copied, so limiter 1 and link group 4 exist only in the main
    // mixer. If they turn up in a preset after the read, they came from there.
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
    // Takes out 3 x 8 x 4 = 96 keys, so the section keeps its other values but describes no slot.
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
    // Set between the two reads, because a preset takes what its section lacks from the main mixer
    // as it stands when the presets are read.
    back->mixer.grps[0][0] = 4;
    // Reading stops at the first preset that fails and returns how many were read before it:
    // presets 1 and 2 here. Ten means that all were read.
    EXPECT_EQ(readPresetSections(*back, path.c_str()), 2);  // preset 3 lacks a required key
    const MixerState& q = back->dsp_presets[1];
    for (int c = 0; c < 3; c++)
        for (int e = 0; e < 8; e++)
            expectOffSlot(q.eq[c][e], "preset 2");
    EXPECT_EQ(q.grps[1][4], 6);
    EXPECT_EQ(q.grps[0][0], 4);
    EXPECT_EQ(q.limiter, 1);
    EXPECT_EQ(q.neq, 8);
    // Slot 9 lies beyond the 8 in use and has no keys, so it too matches the main mixer.
    EXPECT_EQ(q.eq[0][8].type, back->mixer.eq[0][8].type);
}

// Presets follow the same limits as the main mixer. An out-of-range value is corrected and does
// not count as a failure, so the read still returns 10. The Q is tried at its upper end here, 1000
// becoming 100.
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
    // Presets are indexed from 0, so 10 is one past preset_10 and is refused with 1.
    EXPECT_EQ(readPresetSection(*back, 10, "preset_11", nullptr), 1);
}

// A section name of 300 characters and a preset index past the end must both be refused before the
// first byte is written, so that not even a section header is left in the file.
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
    // The fixed seed gives the same project on every run, so a failure can be repeated.
    Random r(5);
    std::unique_ptr<ProjectState> p(newProject());
    randomProject(r, *p);
    FILE* f = fopen(dir.file("x.txt").c_str(), "w");
    ASSERT_EQ(writeDspParamsSection(p->mixer, f), 0);
    fclose(f);
    const char* python = getenv("ZEQ_PYTHON");
    const char* source = getenv("ZEQ_SOURCE_DIR");
    ASSERT_TRUE(python && source);
    // Both output streams go into out.txt, so when the script fails, its own message shows up in
    // the test's failure text.
    std::string cmd = std::string(python) + " " + source + "/tests/roomwright/controller/project_file_oracle.py '" +
                      dir.file("x.txt") + "' dsp > '" + dir.file("out.txt") + "' 2>&1";
    EXPECT_EQ(system(cmd.c_str()), 0) << readText(dir.file("out.txt")).substr(0, 3000);
    const std::string out = readText(dir.file("out.txt"));
    char line[128];
    // A zero exit status alone would not show which value the script read, so its output must also
    // contain spk_L exactly as the mixer holds it. The cast matches %llu whatever the width of the
    // member.
    snprintf(line, sizeof line, "dsp_params:spk_L\t%llu\n", (unsigned long long)p->mixer.spk_L);
    EXPECT_NE(out.find(line), std::string::npos) << line;
}
