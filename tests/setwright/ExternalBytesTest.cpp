// Bytes that are not UTF-8 in a settings file opened and in an input name
// read from the device: the box quotes the value whole with U+FFFD in place
// of each broken piece, the page shows the name the same way, and nothing is
// written past a buffer (the sanitizers watch). Before, the box was cut at
// the first such byte and the heap was overrun.
#include "SetwrightSimTest.h"

#include "support/ByteShapes.h"
#include "support/PageDriver.h"

#include <unistd.h>

#include <fstream>
#include <iterator>

using namespace setwrighttest;
namespace pd = pagedriver;

namespace {

const std::string longTail(40, 'x');

std::string fixtureBytes(const char* name)
{
    const char* root = std::getenv("ZEQ_SOURCE_DIR");
    std::ifstream in(std::string(root != nullptr ? root : "") + "/tests/device/fixtures/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ExternalBytesTest : public SetwrightSimTest
{
protected:
    void TearDown() override
    {
        SetwrightSimTest::TearDown();
        folder.deleteRecursively();
    }
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("setwright-bytes-" + juce::String(getpid()));
};

} // namespace

TEST_F(ExternalBytesTest, AnOpenedValueIsQuotedWholeWithReplacementCharacters)
{
    startOnline();
    ASSERT_TRUE(folder.createDirectory());
    const std::string good = fixtureBytes("default_4096.zeq");
    ASSERT_NE(good.find("\nvolume_dB "), std::string::npos);
    const juce::File file = folder.getChildFile("bad.zeq");
    for (const byteshapes::Shape& shape : byteshapes::all()) {
        SCOPED_TRACE(shape.what);
        const std::string bytes = byteshapes::withValue(good, "volume_dB", shape.bytes + longTail);
        std::ofstream(file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc)
            .write(bytes.data(), (std::streamsize)bytes.size());
        dialogs.expectFile("Please select Setwright settings...", file);
        // The parser takes a line with a NUL for one too long: the file is refused.
        dialogs.expectAlert(shape.endsValue ? "Error" : "Invalid settings found", shape.endsValue ? 1 : 2);
        delegate().openSettings();
        EXPECT_EQ(dialogs.pending(), 0);
        const juce::String message = dialogs.last().message;
        EXPECT_TRUE(byteshapes::isValidText(message));
        if (shape.endsValue) {
            EXPECT_TRUE(message.startsWith("Unable to load the file.\n" + file.getFullPathName() + "\n\nLine "))
                << message;
            continue;
        }
        const std::string quoted = "control:volume_dB: \"" + byteshapes::textOf(shape, "", longTail) + "\" -> ";
        EXPECT_NE(message.toStdString().find(quoted), std::string::npos) << message;
        EXPECT_TRUE(message.endsWith("\nCancel leaves ZEQ and the open file as they are.")) << message;
        EXPECT_TRUE(takeRequests().empty());
    }
}

// The names are read from the device at start-up as the bytes it holds: one
// shape per input.
TEST_F(ExternalBytesTest, InputNamesFromTheDeviceShowReplacementCharacters)
{
    const auto& shapes = byteshapes::all();
    startDevice(10, 1);
    sim_.withDevice([&](zeqtest::ZeqSimDevice& d) {
        for (size_t i = 0; i < shapes.size(); ++i) {
            std::string name = "In" + shapes[i].bytes + "xx";
            name.resize(13, '\0'); // 12 characters and the terminator on the wire
            d.params.set(3, 0, {(uint8_t)i}, bytes(name.begin(), name.end()));
        }
    });
    startUp();
    ASSERT_TRUE(delegate().isOnline());
    auto& main = mainComponent();
    main.setCurrentTabIndex(ZEQMainComponent::inputsTab);
    pd::settle();
    for (size_t i = 0; i < shapes.size(); ++i) {
        SCOPED_TRACE(shapes[i].what);
        auto* cell = dynamic_cast<ZEQInputsComponent::LabelComponent*>(
            main.getInputsPage().getTable().getCellComponent(ZEQInputsComponent::nameColumn, (int)i));
        ASSERT_NE(cell, nullptr);
        const juce::String shown = cell->getLabel().getText();
        EXPECT_TRUE(byteshapes::isValidText(shown));
        EXPECT_EQ(shown.toStdString(), byteshapes::textOf(shapes[i], "In", "xx"));
    }
}
