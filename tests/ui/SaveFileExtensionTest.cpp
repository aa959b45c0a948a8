// The name a save writes to: the type's extension unless the name already
// ends in it, after whatever dots the name has; an existing file of the new
// name only after the user agreed.
#include "support/ScriptedDialogs.h"
#include "ui/SaveFileExtension.h"

#include <gtest/gtest.h>

TEST(SaveFileExtension, AppendsTheExtensionUnlessTheNameEndsInIt)
{
    ScriptedDialogs dialogs;
    const juce::File folder = juce::File::createTempFile("save-names");
    ASSERT_TRUE(folder.createDirectory());
    struct Case
    {
        const char* chosen;
        const char* extension;
        const char* written;
    };
    const Case cases[] = {
        {"measured", ".zeqc", "measured.zeqc"},
        {"measured.zeqc", ".zeqc", "measured.zeqc"},
        {"measured.v2", ".zeqc", "measured.v2.zeqc"},
        {"measured.v2.zeqc", ".zeqc", "measured.v2.zeqc"},
        {"room.zeq", ".zeqc", "room.zeq.zeqc"},     // another type's extension is part of the name
        {"room.zeqc.bak", ".zeqc", "room.zeqc.bak.zeqc"},
        {".zeqc", ".zeqc", ".zeqc.zeqc"},           // an extension alone is no name
        {"night.v2", ".zeq", "night.v2.zeq"},
        {"report 1.2", ".txt", "report 1.2.txt"},
        {"take.aif", ".wav", "take.aif.wav"},
        {"plot.PNG", ".png", "plot.PNG.png"},       // the open chooser's pattern tells cases apart here
        {"plot.png", ".png", "plot.png"},
        {"~", ".zeqc", "~.zeqc"},                   // names, not the home folder or a relative path
        {"~root", ".zeq", "~root.zeq"},
        {"~x", ".zeqc", "~x.zeqc"},
    };
    // Paths spelt out: the names as they stand in the folder.
    const juce::String in = folder.getFullPathName() + "/";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        EXPECT_EQ(withSaveExtension(juce::File(in + c.chosen), c.extension).getFullPathName(), in + c.written);
    }
    EXPECT_EQ(withSaveExtension(juce::File(), ".zeq"), juce::File());
    EXPECT_EQ(dialogs.requests().size(), 0u);
    folder.deleteRecursively();
}

// The chooser warned about the name as typed; a file of the name with the
// extension appended is only replaced when the user says so.
TEST(SaveFileExtension, AnExistingFileOfTheNewNameIsReplacedOnlyWhenTheUserAgrees)
{
    ScriptedDialogs dialogs;
    const juce::File folder = juce::File::createTempFile("save-names");
    ASSERT_TRUE(folder.createDirectory());
    const juce::File taken = folder.getChildFile("measured.v2.zeqc");
    ASSERT_TRUE(taken.replaceWithText("another project"));
    dialogs.expectAlert("File already exists", 0);
    EXPECT_EQ(withSaveExtension(folder.getChildFile("measured.v2"), ".zeqc"), juce::File());
    EXPECT_TRUE(dialogs.last().message.contains(taken.getFullPathName())) << dialogs.last().message;
    dialogs.expectAlert("File already exists", 1);
    EXPECT_EQ(withSaveExtension(folder.getChildFile("measured.v2"), ".zeqc"), taken);
    EXPECT_EQ(taken.loadFileAsString(), "another project"); // asking writes nothing
    folder.deleteRecursively();
}
