// Values whose bytes are not UTF-8 in a project opened and a settings file
// imported: the refusal quotes the value with U+FFFD in place of each broken
// piece and goes on to its end, and nothing is written past a buffer (the
// sanitizers watch). Before, the box was cut at the first such byte and the
// program's heap was overrun.
#include "transfer_support.h"

#include "support/ByteShapes.h"
#include "support/TextLines.h"

#include <fstream>
#include <iterator>

using namespace transfertest;

namespace
{
const std::string tail(40, 'x');

std::string bytesOf(const juce::File& file)
{
    std::ifstream in(file.getFullPathName().toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const juce::File& file, const std::string& bytes)
{
    std::ofstream out(file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}

class ExternalBytesTest : public ControllerTest
{
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        ASSERT_TRUE(folder.getFile().createDirectory());
    }
    void TearDown() override
    {
        folder.getFile().deleteRecursively();
        ControllerTest::TearDown();
    }
    juce::File file(const char* name) const { return folder.getFile().getChildFile(name); }

    const juce::TemporaryFile folder;
};
} // namespace

TEST_F(ExternalBytesTest, AProjectValueIsQuotedWholeWithReplacementCharacters)
{
    dialogs.expectFile("Save measurement data as...", file("good.zeqc"));
    ASSERT_TRUE(delegate->saveMeasurementAs());
    const std::string good = bytesOf(file("good.zeqc"));
    ASSERT_NE(good.find("\nsfreq_Hz "), std::string::npos);

    for (const byteshapes::Shape& shape : byteshapes::all()) {
        SCOPED_TRACE(shape.what);
        writeBytes(file("bad.zeqc"), byteshapes::withValue(good, "sfreq_Hz", "44000" + shape.bytes + tail));
        dialogs.expectAlert("ERROR!", 1);
        EXPECT_FALSE(delegate->loadMeasurement(file("bad.zeqc").getFullPathName()));
        const juce::String message = dialogs.last().message;
        EXPECT_TRUE(byteshapes::isValidText(message));
        // A line with a NUL is refused as such; any other stray byte makes the
        // rate no number, never 44000 read up to it.
        if (shape.endsValue)
            EXPECT_EQ(message, "Could not open measurement project.\n" + file("bad.zeqc").getFullPathName()
                                   + ": Line " + juce::String(textlines::lineOf(good, "sfreq_Hz ")) + ": The line holds a NUL byte.");
        else
            EXPECT_EQ(message.toStdString(), "Could not open measurement project.\nIn [measurement], sfreq_Hz = "
                                                 + byteshapes::textOf(shape, "44000", tail) + ": it is not a number.");
    }
}

TEST_F(ExternalBytesTest, AnImportedSettingsValueIsQuotedWholeWithReplacementCharacters)
{
    const char* root = std::getenv("ZEQ_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    const std::string good = bytesOf(juce::File(root).getChildFile("tests/device/fixtures/default_4096.zeq"));
    ASSERT_NE(good.find("\neq_6_gain_dB "), std::string::npos);
    int line = 1;
    for (size_t i = 0; i < good.find("\neq_6_gain_dB "); ++i)
        line += good[i] == '\n';

    for (const byteshapes::Shape& shape : byteshapes::all()) {
        SCOPED_TRACE(shape.what);
        writeBytes(file("bad.zeq"), byteshapes::withValue(good, "eq_6_gain_dB", "+0.00" + shape.bytes + " " + tail));
        const MixerState before = currentMixer;
        dialogs.expectFile("Please select a .zeq settings file...", file("bad.zeq"));
        dialogs.expectAlert("ERROR!", 1);
        delegate->importZEQFile();
        const juce::String message = dialogs.last().message;
        EXPECT_TRUE(byteshapes::isValidText(message));
        if (shape.endsValue)
            EXPECT_EQ(message, "Could not read .zeq file.\nLine " + juce::String(line + 1)
                                   + ": The line holds a NUL byte.");
        else
            EXPECT_EQ(message.toStdString(), "Could not read .zeq file.\nLine " + std::to_string(line + 1)
                                                 + ", calibration:eq_6_gain_dB: \""
                                                 + byteshapes::textOf(shape, "+0.00", " " + tail)
                                                 + "\" is not a valid value.");
        EXPECT_EQ(std::memcmp(&currentMixer, &before, sizeof before), 0);
    }
}

// A binary file given to the loaders: refused in boxes, with nothing on
// standard output and none of its bytes on standard error.
TEST_F(ExternalBytesTest, ARefusedBinaryFileLeavesTheTerminalAlone)
{
    std::string binary = "\x7f" "ELF\x02\x01\x01 MARKER-OF-THE-FILE \xff\xfe\x80\n[measurement\n= MARKER-TOO\n";
    for (int i = 0; i < 300; ++i)
        binary += std::to_string(20 + i) + " -0.5\n"; // rows a microphone calibration reads
    writeBytes(file("binary.zeqc"), binary);
    writeBytes(file("binary.zeq"), binary);
    writeBytes(file("binary.txt"), binary);

    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    dialogs.expectAlert("ERROR!", 1);
    EXPECT_FALSE(delegate->loadMeasurement(file("binary.zeqc").getFullPathName()));
    dialogs.expectFile("Please select a .zeq settings file...", file("binary.zeq"));
    dialogs.expectAlert("ERROR!", 1);
    delegate->importZEQFile();
    delegate->readMicCalibrationFile(file("binary.txt").getFullPathName().toRawUTF8());
    std::fflush(stdout);
    std::fflush(stderr);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(err.find("MARKER"), std::string::npos) << err;
    EXPECT_EQ(dialogs.pending(), 0);
}
