// The programs' file chooser on a folder of names that are not UTF-8, in
// both looks: every file is listed, each such name drawn exactly as a file
// whose name holds U+FFFD itself, and a click on one and "Open", or "Save"
// and "Overwrite", choose that very file, with its bytes. Before, the
// toolkit overran its heap while it read the folder, drew the names cut at
// their first broken byte, and two names alike up to it were listed once.
#include "support/ChooserDriver.h"
#include "support/NonUtf8Names.h"
#include "support/WhenModal.h"
#include "ui/Dialogs.h"
#include "default_look.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace
{
namespace cd = chooserdriver;
using nonutf8::Name;

// A folder of projects: each broken name, its twin named with the U+FFFD it
// shows, and a name that differs from the first only in its broken byte.
// Every file holds a tag of its own, all of one size; all were last changed
// at the same moment.
struct Folder
{
    Folder()
    {
        folder.createDirectory();
        for (const Name& n : nonutf8::names(".zeqc"))
            for (const std::string& name : {n.bytes, n.shown})
                add(name);
        add(sibling);
    }
    ~Folder() { folder.deleteRecursively(); }

    void add(const std::string& name)
    {
        const std::string tag = "file " + std::to_string(made.size());
        ASSERT_TRUE(nonutf8::write(folder, name, tag));
        nonutf8::in(folder, name).setLastModificationTime(juce::Time(2020, 4, 17, 12, 0));
        made.push_back(name);
        tags[name] = tag;
    }

    const std::string sibling = "caf\x81" + std::string(40, 'x') + ".zeqc";
    std::vector<std::string> made;
    std::map<std::string, std::string> tags;
    juce::File folder = juce::File::createTempFile("names");
};

FileRequest requestFor(const juce::File& folder, FileRequest::Kind kind)
{
    FileRequest request;
    request.title = kind == FileRequest::Kind::open ? "Please select measurement data..." : "Save measurement data as...";
    request.start = folder;
    request.pattern = "*.zeqc";
    request.kind = kind;
    return request;
}
} // namespace

TEST(FileChooserNames, EachNameIsListedShownWithReplacementCharactersAndOpensItsOwnFile)
{
    Folder dir;
    for (const Look& look : looks) {
        DefaultLook lf(look.variant);
        for (const std::string& wanted : {nonutf8::names(".zeqc")[0].bytes, nonutf8::names(".zeqc")[1].bytes,
                                          nonutf8::names(".zeqc")[2].bytes, dir.sibling}) {
            SCOPED_TRACE(std::string(look.name) + ": " + wanted);
            std::vector<std::string> listed;
            std::vector<std::string> drawnUnlikeTwin;
            cd::Choice choice;
            WhenModal driver(cd::choose(nonutf8::in(dir.folder, wanted), choice,
                                        [&](juce::FileListComponent& list, juce::Component& modal) {
                for (int i = 0; i < list.directoryContentsList.getNumFiles(); ++i)
                    listed.push_back(nonutf8::bytesOf(list.directoryContentsList.getFile(i).getFileName()));
                for (const Name& n : nonutf8::names(".zeqc")) {
                    const int row = cd::rowOf(list, nonutf8::in(dir.folder, n.bytes));
                    const int twin = cd::rowOf(list, nonutf8::in(dir.folder, n.shown));
                    if (row < 0 || twin < 0 || !cd::samePixels(cd::rowImage(list, row), cd::rowImage(list, twin)))
                        drawnUnlikeTwin.push_back(n.bytes);
                }
                cd::saveScreen(modal, juce::String("chooser-names-") + look.name);
            }));
            const juce::File chosen = Dialogs::get().chooseFile(requestFor(dir.folder, FileRequest::Kind::open));
            EXPECT_TRUE(driver.done());
            EXPECT_TRUE(choice.clicked);
            EXPECT_TRUE(choice.pressed) << "\"Open\" is enabled once the file is clicked";
            EXPECT_EQ(nonutf8::bytesOf(chosen.getFullPathName()),
                      nonutf8::bytesOf(dir.folder.getFullPathName()) + "/" + wanted);
            EXPECT_EQ(nonutf8::read(chosen), dir.tags[wanted]); // its own file opens
            std::sort(listed.begin(), listed.end());
            std::vector<std::string> made = dir.made;
            std::sort(made.begin(), made.end());
            EXPECT_EQ(listed, made);
            EXPECT_TRUE(drawnUnlikeTwin.empty()) << drawnUnlikeTwin.front();
        }
    }
}

// Saving over such a file asks first, as over any file, and then takes that
// file, not one rebuilt from the text shown in the name box.
TEST(FileChooserNames, SavingOverSuchAFileAsksFirstAndTakesThatFile)
{
    Folder dir;
    DefaultLook lf(CORVASTICLookAndFeel::Variant::roomwright);
    for (const Name& n : nonutf8::names(".zeqc")) {
        SCOPED_TRACE(n.what);
        cd::Choice choice;
        bool asked = false;
        auto pick = cd::choose(nonutf8::in(dir.folder, n.bytes), choice);
        WhenModal driver([&](juce::Component& modal) {
            if (auto* alert = WhenModal::alertWindow()) {
                asked = alert->getName() == "File already exists";
                return WhenModal::pressKey(modal, juce::KeyPress(juce::KeyPress::returnKey)); // "Overwrite"
            }
            pick(modal);
            return false; // the question comes next
        });
        const juce::File chosen = Dialogs::get().chooseFile(requestFor(dir.folder, FileRequest::Kind::save));
        EXPECT_TRUE(driver.done());
        EXPECT_TRUE(choice.clicked && choice.pressed);
        EXPECT_TRUE(asked) << "the overwrite question";
        EXPECT_EQ(nonutf8::bytesOf(chosen.getFullPathName()),
                  nonutf8::bytesOf(dir.folder.getFullPathName()) + "/" + n.bytes);
    }
}
