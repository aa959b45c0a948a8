// Settings files whose names are not UTF-8, opened through Setwright's real
// "Open Settings ..." chooser against the simulated device: the list shows
// each name with U+FFFD for its broken bytes, a click and "Open" apply that
// very file, and the window's title shows the name as valid text. Before,
// the toolkit overran its heap while it listed the folder (the guarded arrays
// linked into this program and the sanitizer catch the toolkit's writes), and
// the names showed cut at their first broken byte.
#include "SetwrightSimTest.h"

#include "setwright/ZEQPreferences.h"
#include "support/ByteShapes.h"
#include "support/ChooserDriver.h"
#include "support/NonUtf8Names.h"
#include "support/TemporaryHome.h"
#include "support/WhenModal.h"

#include <unistd.h>

using namespace setwrighttest;

namespace {
namespace cd = chooserdriver;
using nonutf8::Name;

class NonUtf8NamesTest : public SetwrightSimTest
{
protected:
    void TearDown() override
    {
        SetwrightSimTest::TearDown();
        folder.deleteRecursively();
    }
    TemporaryHome home;
    juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("setwright-names-" + juce::String(getpid()));
};

} // namespace

TEST_F(NonUtf8NamesTest, TheOpenChooserShowsSuchAFileWithReplacementCharactersAndAppliesIt)
{
    startOnline();
    ASSERT_TRUE(folder.createDirectory());
    const char* root = std::getenv("ZEQ_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    const std::string good = nonutf8::read(juce::File(root).getChildFile("tests/device/fixtures/default_4096.zeq"));
    ASSERT_NE(good.find("\ninput_1_name "), std::string::npos);
    const std::vector<Name> names = nonutf8::names(".zeq");
    for (size_t k = 0; k < names.size(); ++k)
        ASSERT_TRUE(nonutf8::write(folder, names[k].bytes,
                                   byteshapes::withValue(good, "input_1_name", "FILE " + std::to_string(k + 1))));
    ZEQPreferences preferences("Setwright");
    preferences.setLastRootDirectory(folder.getFullPathName());
    delegate().setPreferences(&preferences);

    cd::RealChoosers choosers(dialogs);
    for (size_t k = 0; k < names.size(); ++k) {
        SCOPED_TRACE(names[k].what);
        std::u32string shown;
        cd::Choice choice;
        WhenModal driver(cd::choose(nonutf8::in(folder, names[k].bytes), choice,
                                    [&](juce::FileListComponent& list, juce::Component& modal) {
            const int row = cd::rowOf(list, nonutf8::in(folder, names[k].bytes));
            shown = nonutf8::charsOf(list.directoryContentsList.getFile(row).getFileName());
            if (k == 0)
                cd::saveScreen(modal, "setwright-open-chooser-names");
        }));
        dialogs.expectAlert("Open Settings", 1);
        delegate().openSettings();
        EXPECT_TRUE(driver.done());
        EXPECT_TRUE(choice.pressed);
        EXPECT_EQ(dialogs.pending(), 0);
        EXPECT_EQ(shown, nonutf8::charsOf(nonutf8::text(names[k].shown)));
        EXPECT_EQ(nonutf8::bytesOf(delegate().getFilePath()),
                  nonutf8::bytesOf(folder.getFullPathName()) + "/" + names[k].bytes);
        zeq_inputs inputs;
        delegate().getInputs(inputs);
        EXPECT_STREQ(inputs.input[0].name, ("FILE " + std::to_string(k + 1)).c_str()) << "that file was applied";
        EXPECT_EQ(nonutf8::bytesOf(window->getName()), "Setwright - " + names[k].shown);
    }
    delegate().setPreferences(nullptr);
}
