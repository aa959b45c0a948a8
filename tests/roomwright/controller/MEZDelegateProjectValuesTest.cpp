// Values of an opened project that are not finite or out of range: the box
// that lists replaced values names them before the project is used, and the
// next save writes only finite values in range.
#include "projects_fixture.h"
#include "project_file_support.h"

#include <gtest/gtest.h>

#include <string>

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
};
} // namespace

TEST_F(ProjectValuesTest, MixerValuesNotFiniteOrOutOfRangeAreListedAndSavedInRange)
{
    currentMixer.eq[0][0] = {5, 1000.0f, -4.0f, 2.0f};
    delegate.project = currentProject;
    ASSERT_TRUE(saveAs(file("good.zeqc")));
    const std::string good = file("good.zeqc").loadFileAsString().toStdString();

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
