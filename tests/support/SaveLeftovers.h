// What saves cut short leave beside a file, for the tests of the saves that
// must remove them: temporary files of the safe writer, named as it names
// them, and files of the user's whose names look alike but are no leftovers.
#pragma once

#include "device/zeq_safe_file.h"
#include "ui/SaveLock.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdio>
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

// Writes `text` into the file itself (the same inode), as a save's writer
// writes its temporary file: a half-written leftover stays the file its save
// lock lists.
inline void writeInPlace(const juce::File& file, const juce::String& text)
{
    juce::FileOutputStream out(file);
    EXPECT_TRUE(out.openedOk() && out.setPosition(0) && out.truncate().wasOk()
                && out.writeText(text, false, false, nullptr))
        << file.getFullPathName();
}

// Moves `from` to a temporary name of `target`, as a save moves a file aside
// there: listed with its stamp in the target's save lock, taken for it unless
// this process holds it already. Returns where it went.
inline juce::File moveToSaveLeftover(const juce::File& from, const juce::File& target)
{
    const SaveLock lock(target, 0);
    char* temp = zeq_safe_move_to_temp(from.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8());
    EXPECT_NE(temp, nullptr) << from.getFullPathName();
    const juce::File moved(temp != nullptr ? juce::String::fromUTF8(temp) : juce::String());
    std::free(temp);
    return moved;
}

// A temporary file of `target` holding `bytes`, written as a save writes one
// and proven whole in the target's save lock: what a save cut short just
// before that file took the target's place leaves.
inline juce::File wholeSaveLeftoverOf(const juce::File& target, const juce::MemoryBlock& bytes)
{
    const SaveLock lock(target, 0);
    char* temp = nullptr;
    const zeq_file_writer copy = [](FILE* file, void* context) {
        const auto* block = static_cast<const juce::MemoryBlock*>(context);
        return std::fwrite(block->getData(), 1, block->getSize(), file) == block->getSize() ? 0 : 1;
    };
    auto* context = const_cast<juce::MemoryBlock*>(&bytes);
    EXPECT_EQ(zeq_safe_prepare(target.getFullPathName().toRawUTF8(), copy, context, &temp), 0);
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
        writeInPlace(leftovers[1], "[version]\nhalf");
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
