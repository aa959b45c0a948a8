// What saves cut short leave beside a file, for the tests of the saves that
// must remove them: temporary files of the safe writer, named as it names
// them, and files of the user's whose names look alike but are no leftovers.
#pragma once

#include "device/zeq_safe_file.h"
#include "ui/SaveLock.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

// An empty temporary file of the safe writer beside `target`, made as a save
// makes it: listed in the target's save lock, taken for it unless this
// process holds it already.
inline juce::File saveLeftoverOf(const juce::File& target)
{
    const SaveLock lock(target, 0);
    char* temp = zeq_safe_temp_name(target.getFullPathName().toRawUTF8());
    EXPECT_NE(temp, nullptr) << target.getFullPathName();
    const juce::File made(temp != nullptr ? juce::String::fromUTF8(temp) : juce::String());
    std::free(temp);
    return made;
}

// Two leftovers of saves of `target` (one empty, one half written) and five
// files of the user's beside it, one named as a temporary file is.
class SaveLeftovers
{
public:
    explicit SaveLeftovers(const juce::File& target) : folder(target.getParentDirectory())
    {
        leftovers = {saveLeftoverOf(target), saveLeftoverOf(target)};
        EXPECT_TRUE(leftovers[1].replaceWithText("[version]\nhalf"));
        const juce::String name = target.getFileName();
        users = {folder.getChildFile(name + ".backup"), folder.getChildFile(name + ".saving-abc12"),
                 folder.getChildFile(name + ".saving-before"),
                 folder.getChildFile("other" + target.getFileExtension() + ".saving-abc123"),
                 folder.getChildFile("notes.txt")};
        for (const juce::File& f : users)
            EXPECT_TRUE(f.replaceWithText("the user's"));
    }

    // The leftovers are gone, the user's files as they were.
    void expectOnlyLeftoversRemoved() const
    {
        for (const juce::File& f : leftovers)
            EXPECT_FALSE(f.exists()) << f.getFileName();
        for (const juce::File& f : users)
            EXPECT_EQ(f.loadFileAsString(), "the user's") << f.getFileName();
    }

    int userFiles() const { return (int)users.size(); }

private:
    const juce::File folder;
    std::vector<juce::File> leftovers, users;
};
