// The text report: its words against a golden file, its coefficients read
// back by scipy against the slot's response, and the file it is saved into.
#include "mixer_support.h"

#include "support/PythonOracle.h"
#include "support/ScriptedDialogs.h"
#include "support/WithoutPermissionOverride.h"

#include <cmath>
#include <complex>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using mixertest::MixerFixture;

namespace
{
const char* const kReportOracle = "tests/roomwright/controller/report_oracle.py";
const char* const kGolden = "tests/roomwright/controller/report_golden.txt";
constexpr int kBell = 5, kOff = 0;
constexpr float kRate = 48000.0f;
// The report's six decimals blur a high pass's zeros at DC: probes stay
// above the frequencies where that rounding shows.
const std::vector<double> kProbeHz = {300.0, 700.0, 1000.0, 2000.0, 4000.0, 9000.0, 16000.0};

juce::File sourceFile(const char* path)
{
    return juce::File(juce::String::fromUTF8(std::getenv("ZEQ_SOURCE_DIR"))).getChildFile(path);
}

// A bell's level in dB at f: the analog prototype (s^2 + bz s + 1) /
// (s^2 + bp s + 1) with the frequency mapped by the bilinear transform
// prewarped at the bell's own frequency; a cut swaps bz and bp.
double bellLevelDb(double f, double f0, double gainDb, double q)
{
    const double a = std::pow(10.0, std::fabs(gainDb) / 20.0);
    const double bz = gainDb > 0 ? a / q : 1.0 / q;
    const double bp = gainDb > 0 ? 1.0 / q : a / q;
    const double w = std::tan(M_PI * f / kRate) / std::tan(M_PI * f0 / kRate);
    const std::complex<double> s(0.0, w);
    return 20.0 * std::log10(std::abs((s * s + bz * s + 1.0) / (s * s + bp * s + 1.0)));
}

class ReportTest : public MixerFixture
{
protected:
    void SetUp() override
    {
        MixerFixture::SetUp();
        ASSERT_TRUE(folder.createDirectory());
    }

    void TearDown() override
    {
        folder.setReadOnly(false, true);
        folder.deleteRecursively();
        MixerFixture::TearDown();
    }

    void name(int c, const char* text) { std::snprintf(currentProject.measurement.names_spk[c], kNameSize, "%s", text); }

    // Four loudspeakers: two bells around an empty slot, a two-section
    // shelving and an all pass, a high pass beside a type the report does
    // not know, and one without equalisers.
    void makeProject()
    {
        MeasurementSettings& m = currentProject.measurement;
        m.nchan_spk = 4;
        name(0, "FL");
        name(1, "FR");
        name(2, "C");
        name(3, "SUB");
        MixerState& x = currentMixer;
        x.neq = 8;
        x.apply_tc = 0;
        x.bass_hp_Hz = 0.0f;
        for (int c = 0; c < kMixerChannels; ++c)
            for (int s = 0; s < kMixerEqSlots; ++s)
                x.eq[c][s] = {kOff, 1000.0f, 0.0f, 1.0f};
        x.gain_trim[0] = -2.5f;
        x.delay_trim[0] = 1.25f;
        x.polarity[0] = 1;
        x.eq[0][0] = {kBell, 1000.0f, -3.0f, 2.0f};
        x.eq[0][2] = {kBell, 4000.0f, 2.0f, 1.0f};
        x.gain_trim[1] = 3.0f;
        x.delay_trim[1] = -0.05f;
        x.eq[1][0] = {9, 200.0f, 4.0f, 1.0f}; // a two-section low shelving
        x.eq[1][1] = {10, 200.0f, 4.0f, 1.0f};
        x.eq[1][3] = {6, 2500.0f, 0.0f, 0.7f}; // an all pass with Q
        x.eq[2][1] = {27, 80.0f, 0.0f, 1.0f};  // a high pass
        x.eq[2][4] = {40, 500.0f, 3.0f, 1.0f}; // no such type: left out
        x.eq[2][kMixerEqSlots - 1] = {kBell, 300.0f, 3.0f, 1.0f}; // beyond neq
        delegate.project = currentProject;
    }

    std::string report(const juce::File& file)
    {
        FILE* f = std::fopen(file.getFullPathName().toRawUTF8(), "w");
        delegate.writeReport(f);
        std::fclose(f);
        return file.loadFileAsString().toStdString();
    }

    ScriptedDialogs dialogs;
    const juce::File folder = juce::File::createTempFile("report");
};
} // namespace

TEST_F(ReportTest, WordsMatchTheGoldenFile)
{
    makeProject();
    const std::string text = report(folder.getChildFile("r.txt"));
    EXPECT_EQ(text, sourceFile(kGolden).loadFileAsString().toStdString());
}

TEST_F(ReportTest, CoefficientsReadBackByScipyGiveTheSlotsResponse)
{
    makeProject();
    initLibrary(4);
    delegate.updateCalibrationParams(false);
    const juce::File file = folder.getChildFile("r.txt");
    report(file);

    std::string args = "'" + file.getFullPathName().toStdString() + "'";
    for (double f : kProbeHz)
        args += " " + std::to_string(f);
    std::istringstream out(runPythonOracle(kReportOracle, args));
    const int counts[] = {2, 3, 1, 0};
    for (int c = 0; c < 4; ++c) {
        std::string speaker;
        int count = -1;
        out >> speaker >> count;
        EXPECT_EQ(speaker, currentProject.measurement.names_spk[c]);
        EXPECT_EQ(count, counts[c]) << speaker;
        for (double f : kProbeHz) {
            double level = NAN;
            out >> level;
            // The library's model of the loudspeaker's slots at 48 kHz.
            float power = 0.0f;
            ASSERT_EQ(mez_freqplotspkeq(&mezState, c, (int)f, 0, &power), 0);
            EXPECT_NEAR(level, 10.0 * std::log10(power), 0.01) << speaker << " at " << f << " Hz";
            if (c == 0) {
                const double truth = bellLevelDb(f, 1000.0, -3.0, 2.0) + bellLevelDb(f, 4000.0, 2.0, 1.0);
                EXPECT_NEAR(level, truth, 0.01) << "two bells at " << f << " Hz";
            }
        }
    }
    EXPECT_TRUE(out >> std::ws && out.eof()) << "four loudspeakers only";
}

TEST_F(ReportTest, EdgeProjects)
{
    const std::string rule(50, '=');
    const std::string banners = rule + "\n          Signal Processing Per Channel\n" + rule + "\n\n" + rule
                                + "\n         Biquad Coefficients 48000 Hz\n" + rule + "\n\n";
    currentProject.measurement.nchan_spk = 0;
    EXPECT_EQ(report(folder.getChildFile("none.txt")), banners) << "no loudspeakers: the banners only";

    makeProject();
    currentMixer.neq = 0;
    const std::string text = report(folder.getChildFile("neq0.txt"));
    const std::string none = "No Equalizers\n\n";
    size_t found = 0;
    for (size_t at = text.find(none); at != std::string::npos; at = text.find(none, at + 1))
        ++found;
    EXPECT_EQ(found, 8u) << "every loudspeaker in both parts\n" << text;
    EXPECT_EQ(text.find("Equalizers:"), std::string::npos);
}

TEST_F(ReportTest, SavedThroughTheChooserIntoTheLastDataFolder)
{
    makeProject();
    const juce::File target = folder.getChildFile("room report.txt");
    ASSERT_TRUE(target.replaceWithText("an older report\n"));
    const juce::File start = services.getPreferences().getLastDataFileDirectory();

    dialogs.expectFile("Save report as...", juce::File());
    EXPECT_FALSE(delegate.saveReport()) << "cancelled";
    dialogs.expectFile("Save report as...", target);
    EXPECT_TRUE(delegate.saveReport());
    const std::vector<ScriptedDialogs::Request> requests = dialogs.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].file.start, start);
    EXPECT_EQ(requests[0].file.pattern, "*.txt");
    EXPECT_EQ(requests[0].file.kind, FileRequest::Kind::save);
    EXPECT_TRUE(requests[0].file.warnAboutOverwriting);
    EXPECT_EQ(services.getPreferences().getLastDataFileDirectory(), folder);
    EXPECT_EQ(target.loadFileAsString().toStdString(), report(folder.getChildFile("direct.txt")));
}

TEST_F(ReportTest, AFailedWriteSaysSoAndKeepsTheOlderReport)
{
    makeProject();
    const juce::File target = folder.getChildFile("kept.txt");
    ASSERT_TRUE(target.replaceWithText("an older report\n"));
    const juce::String older = target.loadFileAsString();
    ASSERT_TRUE(folder.setReadOnly(true, false));
    dialogs.expectFile("Save report as...", target);
    dialogs.expectAlert("An error occurred while saving the report.\n", 1);
    {
        WithoutPermissionOverride asUser;
        EXPECT_TRUE(delegate.saveReport()) << "not cancelled";
    }
    EXPECT_EQ(dialogs.last().message, "Please try to save again in a different directory.");
    EXPECT_EQ(target.loadFileAsString(), older);
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

// A name typed without an extension becomes "<name>.txt"; an existing report
// of that name is replaced only after the user agreed.
TEST_F(ReportTest, ANameWithoutExtensionGetsTxtAndOverwritingAsks)
{
    makeProject();
    const juce::File typed = folder.getChildFile("report1");
    const juce::File named = folder.getChildFile("report1.txt");
    dialogs.expectFile("Save report as...", typed);
    EXPECT_TRUE(delegate.saveReport());
    EXPECT_FALSE(typed.exists());
    const std::string expected = report(folder.getChildFile("direct.txt"));
    EXPECT_EQ(named.loadFileAsString().toStdString(), expected);

    for (const bool overwrite : {false, true}) {
        ASSERT_TRUE(named.replaceWithText("an older report\n", false, false, "\n"));
        dialogs.expectFile("Save report as...", typed);
        dialogs.expectAlert("File already exists", overwrite ? 1 : 0);
        EXPECT_EQ(delegate.saveReport(), overwrite) << "false: cancelled";
        EXPECT_EQ(named.loadFileAsString().toStdString(), overwrite ? expected : "an older report\n");
    }
}

// A value the report rounds to zero reads "0.0", whatever its sign; a true
// negative keeps its minus.
TEST_F(ReportTest, NoNegativeZeros)
{
    makeProject();
    currentMixer.gain_trim[2] = -0.0f;   // as "Compute Gains & Delays" leaves a 0 dB gain
    currentMixer.delay_trim[2] = -0.04f;
    currentMixer.eq[3][0] = {kBell, 1000.0f, -0.0f, 2.0f};
    const std::string text = report(folder.getChildFile("zeros.txt"));
    EXPECT_NE(text.find("============= C =============\nGain: 0.0 dB\nDelay: 0.0 ms\n"), std::string::npos) << text;
    EXPECT_NE(text.find("1000Hz 0.0dB Q2.0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Delay: -0.1 ms\n"), std::string::npos) << "FR's -0.05 ms";
    EXPECT_NE(text.find("Gain: -2.5 dB\n"), std::string::npos);
    EXPECT_EQ(text.find("-0.0 "), std::string::npos) << text;
    EXPECT_EQ(text.find("-0.0d"), std::string::npos) << text;
    EXPECT_EQ(text.find("-0.000000"), std::string::npos) << text;
}
