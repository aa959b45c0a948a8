// Values of an opened project that are not finite or out of range: the box
// that lists replaced values names them before the project is used, and the
// next save writes only finite values in range.
#include "projects_fixture.h"
#include "roomwright/project/project_file_support.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace
{
// The float keys of the mixer section, with the range the program keeps each
// in (the pages that edit them, the device, the calibration library) and a
// value beyond it.
struct MixerKey
{
    const char* key;
    double lo, hi;
    const char* outside;
};

const MixerKey kMixerKeys[] = {
    {"gain_trim_ch2", -120, 12, "1e3"}, // -120 dB: muted
    {"delay_trim_ch2", -50, 50, "99"},
    {"freq_ch1_eq1", 20, 24000, "1e6"},
    {"gain_ch1_eq1", -20, 20, "21"},
    {"qfct_ch1_eq1", 0.1, 100, "-1"},
    {"bass_freq", 40, 1000, "1e4"},
    {"bass_gain", -12, 12, "-30"},
    {"treble_freq", 1000, 20000, "3e4"},
    {"treble_gain", -12, 12, "12.5"},
    {"apply_eq_gain", -6, 6, "-7"},
};

class ProjectValuesTest : public ProjectsTest
{
protected:
    // The text of the working project saved as "good.zeqc"; empty when the save failed.
    std::string savedText()
    {
        delegate.project = currentProject;
        if (!saveAs(file("good.zeqc")))
            return {};
        return file("good.zeqc").loadFileAsString().toStdString();
    }
};
} // namespace

TEST_F(ProjectValuesTest, MixerValuesNotFiniteOrOutOfRangeAreListedAndSavedInRange)
{
    currentMixer.eq[0][0] = {5, 1000.0f, -4.0f, 2.0f};
    const std::string good = savedText();
    ASSERT_FALSE(good.empty());

    for (const MixerKey& k : kMixerKeys) {
        for (const char* value : {"nan", "inf", "-inf", "1e400", k.outside}) {
            const std::string sectionKey = std::string("mixer:") + k.key;
            SCOPED_TRACE(sectionKey + " = " + value);
            projectfile::writeText(file("odd.zeqc").getFullPathName().toStdString(),
                                   projectfile::editKey(good, "mixer", k.key, value));
            dialogs.expectAlert("Invalid settings found", 1); // Continue
            ASSERT_TRUE(loadFresh(file("odd.zeqc")));
            EXPECT_EQ(dialogs.pending(), 0);
            EXPECT_TRUE(dialogs.last().message.contains(sectionKey)) << dialogs.last().message;

            ASSERT_TRUE(delegate.saveMeasurement());
            const std::string saved = file("odd.zeqc").getFullPathName().toStdString();
            projectfile::expectOnlyFiniteNumbers(saved, sectionKey);
            dictionary* d = iniparser_load(saved.c_str());
            ASSERT_NE(d, nullptr);
            double v = 0;
            EXPECT_TRUE(projectfile::storedNumber(d, sectionKey, v));
            EXPECT_GE(v, k.lo);
            EXPECT_LE(v, k.hi);
            iniparser_freedict(d);
        }
    }
}

// A damaged value in a preset is listed with its section, key and text and
// keeps the main mixer's value; that preset and every later one stay as
// saved and switched on, with no box about presets reset. Before, the preset
// and every later one were reset to the main mixer and switched off, and the
// only box said "Less presets were in the file, reset additional presets."
// -1000, the readers' mark for a missing key, did the same; it is a value out
// of range like any other. A damaged `trm_on` took its start-up value (1),
// not the main mixer's.
TEST_F(ProjectValuesTest, ADamagedPresetValueIsListedAndThePresetsStay)
{
    currentMixer.bass_freq = 120.0f;
    currentMixer.trm_on = 0;
    for (int p = 0; p < kDspPresets; ++p) {
        dspPresets[p] = currentMixer;
        dspPresets[p].bass_freq = 200.0f + 10.0f * (float)p;
        dspPresets[p].gain_trim[0] = -1.0f - (float)p;
        currentProject.display.preset_on[p] = 1;
    }
    const std::vector<MixerState> saved(std::begin(dspPresets), std::end(dspPresets));
    const std::string good = savedText();
    ASSERT_FALSE(good.empty());

    using Member = float (*)(const MixerState&);
    struct Case
    {
        const char *key, *value;
        const char* used; // as the box lists it
        Member member;
        float read; // preset 3's value
    };
    const Case cases[] = {
        // No number: the main mixer's.
        {"bass_freq", "12abc", "120.000000", [](const MixerState& m) { return m.bass_freq; }, 120.0f},
        // Below the channel strip's off: muted.
        {"gain_trim_ch1", "-1000", "-120.000000", [](const MixerState& m) { return m.gain_trim[0]; }, -120.0f},
        {"trm_on", "nan", "0", [](const MixerState& m) { return (float)m.trm_on; }, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("preset_3:") + c.key + " = " + c.value);
        projectfile::writeText(file("odd.zeqc").getFullPathName().toStdString(),
                               projectfile::editKey(good, "preset_3", c.key, c.value));
        dialogs.expectAlert("Invalid settings found", 1); // Continue
        ASSERT_TRUE(loadFresh(file("odd.zeqc")));
        EXPECT_EQ(dialogs.pending(), 0);
        const juce::String line = juce::String("\npreset_3:") + c.key + ": \"" + c.value + "\" -> " + c.used + "\n";
        EXPECT_TRUE(dialogs.last().message.contains(line)) << dialogs.last().message;
        for (int p = 0; p < kDspPresets; ++p) {
            SCOPED_TRACE(p);
            EXPECT_EQ(currentProject.display.preset_on[p], 1);
            for (const Case& other : cases)
                EXPECT_EQ(other.member(dspPresets[p]), p == 2 && &other == &c ? c.read : other.member(saved[p]))
                    << other.key;
        }
    }
}

// The box names the value a damaged key really gets: a loudspeaker's angle
// that is no number keeps the layout's (before, the box said 0 where the
// layout's -30 or 30 was used), and a sub overhead that is no number takes
// the measurement settings' (before, the box said 1000 where that was used).
TEST_F(ProjectValuesTest, TheBoxNamesTheValueReallyUsed)
{
    currentProject.measurement.sub_overhead_dB = 3.5f;
    currentMixer.sub_overhead_dB = 1.0f;
    const std::string good = savedText();
    ASSERT_FALSE(good.empty());
    struct Case
    {
        const char *section, *key;
        float (*used)();
    };
    const Case cases[] = {
        {"noise", "spk_azi_1_1", [] { return currentProject.noise.spk_azi[0][0]; }},
        {"noise", "spk_azi_2_1", [] { return currentProject.noise.spk_azi[1][0]; }},
        {"bmgt", "sub_overhead_dB", [] { return currentMixer.sub_overhead_dB; }},
    };
    for (const Case& c : cases) {
        const std::string sectionKey = std::string(c.section) + ":" + c.key;
        SCOPED_TRACE(sectionKey);
        projectfile::writeText(file("odd.zeqc").getFullPathName().toStdString(),
                               projectfile::editKey(good, c.section, c.key, "12abc"));
        dialogs.expectAlert("Invalid settings found", 1); // Continue
        ASSERT_TRUE(loadFresh(file("odd.zeqc")));
        const float used = c.used();
        EXPECT_NE(used, 0.0f);
        char line[128];
        std::snprintf(line, sizeof line, "\n%s: \"12abc\" -> %f\n", sectionKey.c_str(), (double)used);
        EXPECT_TRUE(dialogs.last().message.contains(line)) << dialogs.last().message;
    }
    EXPECT_EQ(currentMixer.sub_overhead_dB, 3.5f);
}

// The mixer's sub overhead, when the file has none, is the measurement
// settings'; a "none" (above 96) that the file holds is a value and stays
// none, with nothing to list. Before, a saved none of 1000 read as a file
// without one and took the measurement settings' value.
TEST_F(ProjectValuesTest, ASavedNoSubOverheadStaysNone)
{
    currentProject.measurement.sub_overhead_dB = 3.5f;
    currentMixer.sub_overhead_dB = 1000.0f;
    const std::string good = savedText();
    ASSERT_FALSE(good.empty());
    struct Case
    {
        const char* value; // null: no key
        bool none;         // else the measurement settings' 3.5
    };
    for (const Case& c : {Case {nullptr, false}, Case {"1000.000000", true}, Case {"500", true}, Case {"98", true}}) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "no key");
        projectfile::writeText(file("odd.zeqc").getFullPathName().toStdString(),
                               projectfile::editKey(good, "bmgt", "sub_overhead_dB", c.value));
        const size_t boxes = dialogs.requests().size();
        ASSERT_TRUE(loadFresh(file("odd.zeqc")));
        EXPECT_EQ(dialogs.requests().size(), boxes) << dialogs.last().message;
        if (c.none)
            EXPECT_FALSE(subOverheadChosen(currentMixer.sub_overhead_dB)) << currentMixer.sub_overhead_dB;
        else
            EXPECT_EQ(currentMixer.sub_overhead_dB, 3.5f);
    }
}
