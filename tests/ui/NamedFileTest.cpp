// A folder and a name give the file of that name in the folder, whatever
// the name starts with; the toolkit's getChildFile read "~" as the home
// folder and "~x" as a relative path.
#include "ui/NamedFile.h"

#include <gtest/gtest.h>

TEST(NamedFile, TheNameStandsAsItIs)
{
    const juce::File folder("/data/rooms");
    for (const char* name : {"~", "~root", "~x.zeqc", "..x", ".hidden", "a b.zeqc", "\\back"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fileNamed(folder, name).getFullPathName(), juce::String("/data/rooms/") + name);
        EXPECT_EQ(siblingNamed(folder.getChildFile("room.zeqc"), name).getFullPathName(),
                  juce::String("/data/rooms/") + name);
        EXPECT_EQ(fileNamed(folder, name).getFileName(), juce::String(name));
        EXPECT_EQ(fileNamed(folder, name).getParentDirectory(), folder);
    }
    EXPECT_EQ(fileNamed(juce::File("/"), "~").getFullPathName(), "/~");
}
