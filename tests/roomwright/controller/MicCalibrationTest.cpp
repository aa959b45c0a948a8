// The microphone calibration file: the pure parser, the 60-point curve
// against numpy's geomspace, and the controller's reading of a file.
#include "roomwright/controller/MicCalibration.h"

#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/MEZDelegate.h"
#include "support/AppServices.h"
#include "support/PythonOracle.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

namespace
{
const char* const kMicOracle = "tests/roomwright/controller/measurement_oracle.py";
} // namespace

// Each case gives the text, the rows that must come out in order, and the positions of the lines
// that gave no row. Positions count from 0 over the lines that are not comments. In "Freq dB\n50
// 1\n\n60 2" the header is 0, "50 1" is 1, the empty line is 2 and "60 2" is 3, so the unreadable
// ones are 0 and 2. A final newline adds no empty line, and a comment starts with a double quote,
// # or ;.
TEST(MicCalibrationParser, RowsCommentsAndUnreadableLines)
{
    struct Case
    {
        const char* what;
        const char* text;
        std::vector<MicCalibrationRow> rows;
        std::vector<int> unreadable;
    } cases[] = {
        { "plain", "20 -1.5\n1000 0\n20000 2.25\n", { { 20, -1.5 }, { 1000, 0 }, { 20000, 2.25 } }, {} },
        { "comments", "\"Sens 1.2 mV/Pa\"\n# Hz dB\n; note\n100\t1\r\n", { { 100, 1 } }, {} },
        { "header and empty line", "Freq dB\n50 1\n\n60 2", { { 50, 1 }, { 60, 2 } }, { 0, 2 } },
        { "comment not counted", "# a\nx\n# b\ny\n", {}, { 0, 1 } },
        { "one number", "70\n80 3\n", { { 80, 3 } }, { 0 } },
        { "not finite", "nan 1\n90 inf\n100 -2\n0 1e40\n", { { 100, -2 } }, { 0, 1, 3 } },
        { "empty", "", {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MicCalibrationTable table = parseMicCalibration(c.text);
        // Ends the test on a wrong count, because the loop below indexes table.rows by the
        // expected size.
        ASSERT_EQ(table.rows.size(), c.rows.size());
        for (size_t k = 0; k < c.rows.size(); ++k) {
            EXPECT_EQ(table.rows[k].hz, c.rows[k].hz) << k;
            EXPECT_EQ(table.rows[k].dB, c.rows[k].dB) << k;
        }
        EXPECT_EQ(table.unreadable, c.unreadable);
    }
}

// Row k lies at 10 + k Hz, so the 1024th row read is k = 1023 at 1033 Hz. The comment line in
// front takes none of the 1024 places.
TEST(MicCalibrationParser, ReadsAtMost1024Rows)
{
    std::string text = "; 1500 rows\n";
    for (int k = 0; k < 1500; ++k)
        text += std::to_string(10 + k) + " " + std::to_string(k % 7) + "\n";
    const MicCalibrationTable table = parseMicCalibration(text);
    ASSERT_EQ(table.rows.size(), 1024u);
    EXPECT_EQ(table.rows.back().hz, 1033.0);
    // Past 1033 Hz the last row read is the nearest.
    float hz[60], dB[60];
    micCalibrationCurve(table, hz, dB, 60);
    EXPECT_EQ(dB[59], 1023 % 7);
}

// Each grid point takes the level of the row nearest in hertz, with no interpolation. The change
// from one row to the next therefore falls at the arithmetic middle: (20 + 1000) / 2 = 510 Hz and
// (1000 + 20000) / 2 = 10500 Hz.
TEST(MicCalibrationParser, GridAndNearestRows)
{
    const auto grid = oracleNumbers(runPythonOracle(kMicOracle, "geomspace"));
    ASSERT_EQ(grid.size(), 60u);
    const MicCalibrationTable table = parseMicCalibration("20 -3\n1000 1\n20000 4\n");
    float hz[60], dB[60];
    micCalibrationCurve(table, hz, dB, 60);
    for (int k = 0; k < 60; ++k) {
        // The tolerance is relative, since the grid spans three decades: 0.0001 Hz at 10 Hz and
        // 0.2 Hz at 20000 Hz.
        EXPECT_NEAR(hz[k], grid[k], grid[k] * 1e-5) << k;
        const float want = grid[k] < 510.0 ? -3.0f : grid[k] < 10500.0 ? 1.0f : 4.0f;
        EXPECT_EQ(dB[k], want) << k << " at " << grid[k] << " Hz";
    }
    // Without rows every level is 0; on a tie the earlier row wins.
    micCalibrationCurve(parseMicCalibration(""), hz, dB, 60);
    EXPECT_EQ(dB[0], 0.0f);
    // The first grid point, 10 Hz, is 5 Hz away from both rows, so this is the tie.
    micCalibrationCurve(parseMicCalibration("5 1\n15 2\n"), hz, dB, 60);
    EXPECT_EQ(dB[0], 1.0f);
}

namespace
{
class MicCalibrationFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initProjectState(currentProject, 16000);
        // Copies the bytes, padding included, so that the working copy starts identical to the
        // applied project and the memcmp checks in the tests can compare whole records.
        std::memcpy(&delegate.project, &currentProject, sizeof currentProject);
    }

    // Overwrites the same temporary file on each call, so the path stays the same within a test.
    juce::File write(const juce::String& text)
    {
        file.replaceWithText(text);
        return file;
    }

    AppServices services;
    MEZDelegate delegate;
    // A juce::File is only a path and removes nothing when it goes away, so each test deletes the
    // file itself.
    juce::File file = juce::File::createTempFile("miccal.txt");
};
} // namespace

TEST_F(MicCalibrationFileTest, ReadsIntoTheAppliedCurveAndTheWorkingCopy)
{
    // Makes the two copies differ in a field that has nothing to do with calibration. The memcmp
    // at the end then holds only if reading a file carries the whole measurement record into the
    // working copy, not just the curve.
    currentProject.measurement.gain_out_dB = -7.0f; // applied but not yet in the working copy
    delegate.readMicCalibrationFile(write("\"Mic 123\"\nHz dB\n\n20 -3\n1000 1\n20000 4\n").getFullPathName().toRawUTF8());
    const MeasurementSettings& m = currentProject.measurement;
    EXPECT_EQ(m.mic_cal_loaded, 1);
    // Neither the header nor the empty line became a 0 Hz row for the 10 Hz point.
    EXPECT_EQ(m.mic_cal_dB[0], -3.0f);
    EXPECT_EQ(m.mic_cal_dB[59], 4.0f);
    EXPECT_NEAR(m.mic_cal_Hz[59], 20000.0f, 0.1f);
    EXPECT_EQ(std::memcmp(&delegate.project.measurement, &m, sizeof m), 0);
    file.deleteFile();
}

TEST_F(MicCalibrationFileTest, AnUnreadableFileKeepsTheLoadedCurve)
{
    delegate.readMicCalibrationFile(write("100 2\n").getFullPathName().toRawUTF8());
    ASSERT_EQ(currentProject.measurement.mic_cal_loaded, 1);
    // A snapshot of the loaded state. The later reads must leave the applied record equal to it
    // byte for byte.
    const MeasurementSettings before = currentProject.measurement;
    // With the file gone, the same path can no longer be read. The null path further down must be
    // turned away in the same manner, with the curve still marked as loaded.
    file.deleteFile();
    delegate.readMicCalibrationFile(file.getFullPathName().toRawUTF8());
    EXPECT_EQ(std::memcmp(&currentProject.measurement, &before, sizeof before), 0);
    EXPECT_EQ(delegate.project.measurement.mic_cal_loaded, 1);
    delegate.readMicCalibrationFile(nullptr);
    EXPECT_EQ(currentProject.measurement.mic_cal_loaded, 1);
}

// A file in which no row reads (empty, a picture, a binary file) is refused
// with a box, and the curve that was loaded stays.
TEST_F(MicCalibrationFileTest, AFileWithoutARowIsRefusedAndKeepsTheCurve)
{
    ScriptedDialogs dialogs;
    delegate.readMicCalibrationFile(write("20 -3\n1000 1\n20000 4\n").getFullPathName().toRawUTF8());
    ASSERT_EQ(currentProject.measurement.mic_cal_loaded, 1);
    const MeasurementSettings before = currentProject.measurement;

    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream(juce::Image(juce::Image::RGB, 8, 8, true), png);
    // Two comment lines and a header that is no comment but has no numbers, so the text holds
    // lines and still gives no row.
    const char* const header = "; mic\n\"Hz dB\"\nHz dB\n";
    juce::MemoryBlock binary(600);
    // 37 and 251 share no factor, so the values run through 0 to 250 before they repeat. The 600
    // bytes hold each of them at least twice, line ends and digits among them.
    for (size_t k = 0; k < binary.getSize(); ++k)
        binary[k] = (char)(k * 37 % 251);
    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
    } cases[] = {
        {"an empty file", {}},
        {"only comments and a header", juce::MemoryBlock(header, std::strlen(header))},
        {"a picture", png.getMemoryBlock()},
        {"a binary file", binary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Written as they are: the framework deletes a file given no bytes.
        std::ofstream(file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc)
            .write(static_cast<const char*>(c.bytes.getData()), (std::streamsize)c.bytes.getSize());
        // The temporary stream above closes at the end of its statement, so all its bytes are in
        // the file before the size is taken.
        ASSERT_EQ(file.getSize(), (juce::int64)c.bytes.getSize());
        // Has to be announced before the read, because the box opens during that call.
        dialogs.expectAlert("Microphone calibration", 1);
        delegate.readMicCalibrationFile(file.getFullPathName().toRawUTF8());
        EXPECT_TRUE(dialogs.last().message.contains(file.getFullPathName())) << dialogs.last().message;
        EXPECT_EQ(std::memcmp(&currentProject.measurement, &before, sizeof before), 0);
        EXPECT_EQ(delegate.project.measurement.mic_cal_loaded, 1);
    }
    file.deleteFile();
}
