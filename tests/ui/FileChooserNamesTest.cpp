// The programs' file chooser on a folder of names that are not UTF-8, in
// both looks: every file is listed, each such name drawn exactly as a file
// whose name holds U+FFFD itself, and a click on one and "Open", or "Save"
// and "Overwrite", choose that very file, with its bytes. Before, the
// toolkit overran its heap while it read the folder, drew the names cut at
// their first broken byte, and two names alike up to it were listed once.
// Names that start with "~" are the files and folders listed too.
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
            const juce::File chosen
                = Dialogs::get().chooseFile(cd::projectRequest(dir.folder, FileRequest::Kind::open));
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
        const juce::File chosen
            = Dialogs::get().chooseFile(cd::projectRequest(dir.folder, FileRequest::Kind::save));
        EXPECT_TRUE(driver.done());
        EXPECT_TRUE(choice.clicked && choice.pressed);
        EXPECT_TRUE(asked) << "the overwrite question";
        EXPECT_EQ(nonutf8::bytesOf(chosen.getFullPathName()),
                  nonutf8::bytesOf(dir.folder.getFullPathName()) + "/" + n.bytes);
    }
}

namespace
{
// The file of that name in the folder, the name as the folder holds it.
juce::File listedFile(const juce::File& folder, const juce::String& name)
{
    return juce::File(folder.getFullPathName() + "/" + name);
}

// A folder of names that the toolkit's paths read as a home folder ("~",
// "~root": here the user's own) or a path relative to the working folder
// ("~x.zeqc"): files, each with a tag of its own.
struct TildeFiles
{
    TildeFiles()
    {
        folder.createDirectory();
        for (const char* name : names)
            EXPECT_TRUE(nonutf8::write(folder, name, std::string("tag of ") + name));
    }
    ~TildeFiles() { folder.deleteRecursively(); }

    const char* const names[3] = {"~", "~root", "~x.zeqc"};
    juce::File folder = juce::File::createTempFile("tilde");
};

// Types the name into the name box of the chooser in front once its folder
// is read, and Return.
WhenModal::Step typeName(const juce::String& name, bool& typed)
{
    return [name, &typed](juce::Component& modal) {
        juce::FileBrowserComponent* browser = cd::frontBrowser(modal);
        juce::TextEditor* box = browser != nullptr && cd::readList(*browser) ? cd::nameBox(*browser) : nullptr;
        if (box == nullptr || typed)
            return false;
        box->grabKeyboardFocus();
        typed = cd::typeKeys(modal, name) && WhenModal::pressKey(modal, juce::KeyPress(juce::KeyPress::returnKey));
        return typed;
    };
}
} // namespace

// Each entry is the file listed, whether its row is clicked or its name
// typed, for opening and for saving over it, which is asked about first.
// Before, "~" stood for the home folder, "~root" for /root and "~x.zeqc"
// for a path relative to the working folder: no click chose them, and a
// typed name opened or saved over another file.
TEST(FileChooserNames, NamesStartingWithATildeAreTheFilesListed)
{
    TildeFiles dir;
    DefaultLook lf(CORVASTICLookAndFeel::Variant::setwright);
    for (const FileRequest::Kind kind : {FileRequest::Kind::open, FileRequest::Kind::save})
        for (const char* name : dir.names)
            for (const bool typing : {false, true}) {
                const juce::File listed = listedFile(dir.folder, name);
                SCOPED_TRACE(juce::String(kind == FileRequest::Kind::open ? "open " : "save ") + name
                             + (typing ? " typed" : " clicked"));
                cd::Choice choice;
                bool typed = false;
                juce::String asked; // the title of the question before saving over it
                const WhenModal::Step pick = typing ? typeName(name, typed) : cd::choose(listed, choice);
                WhenModal driver(
                    [&](juce::Component& modal) {
                        if (auto* alert = WhenModal::alertWindow()) {
                            asked = alert->getName();
                            return WhenModal::pressKey(modal, juce::KeyPress(juce::KeyPress::returnKey)); // "Overwrite"
                        }
                        pick(modal);
                        return false; // the chooser closes, or the question comes
                    },
                    10, 3000);
                FileRequest request = cd::projectRequest(dir.folder, kind);
                request.pattern = "*";
                const juce::File chosen = Dialogs::get().chooseFile(request);
                EXPECT_EQ(chosen.getFullPathName(), listed.getFullPathName());
                if (kind == FileRequest::Kind::open)
                    EXPECT_EQ(nonutf8::read(chosen), std::string("tag of ") + name);
                else
                    EXPECT_EQ(asked, juce::String("File already exists"));
            }
}

// Folders of such names are the folders listed: a double click on "~" opens
// that folder, not the home folder; a folder chooser chooses "~root" itself,
// not /root; and "New Folder" makes "~" where it stands. Before, each went
// to the home folder or /root, and "New Folder" made nothing.
TEST(FileChooserNames, FoldersStartingWithATildeAreTheFoldersListed)
{
    const juce::File folder = juce::File::createTempFile("tilde");
    ASSERT_TRUE(listedFile(folder, "~").createDirectory());
    ASSERT_TRUE(listedFile(folder, "~root").createDirectory());
    ASSERT_TRUE(listedFile(folder, "~/inner.zeqc").replaceWithText("inner"));
    DefaultLook lf(CORVASTICLookAndFeel::Variant::roomwright);

    {
        SCOPED_TRACE("into ~");
        cd::Choice choice;
        const WhenModal::Step pick = cd::choose(listedFile(folder, "~/inner.zeqc"), choice);
        WhenModal driver(
            [&](juce::Component& modal) {
                // Double-clicked again until the list leaves the folder: a
                // list being refilled takes no click.
                juce::FileBrowserComponent* browser = cd::frontBrowser(modal);
                juce::FileListComponent* list = browser != nullptr ? cd::readList(*browser) : nullptr;
                if (list != nullptr && list->directoryContentsList.getDirectory() == folder)
                    cd::clickRow(*list, cd::rowNamed(*list, "~"), 2);
                return pick(modal);
            },
            10, 3000);
        EXPECT_EQ(Dialogs::get().chooseFile(cd::projectRequest(folder, FileRequest::Kind::open)).getFullPathName(),
                  listedFile(folder, "~/inner.zeqc").getFullPathName());
    }
    {
        SCOPED_TRACE("folder ~root");
        cd::Choice choice;
        WhenModal driver(cd::choose(listedFile(folder, "~root"), choice), 10, 3000);
        FileRequest request = cd::projectRequest(folder, FileRequest::Kind::folder);
        request.pattern = {};
        EXPECT_EQ(Dialogs::get().chooseFile(request).getFullPathName(), listedFile(folder, "~root").getFullPathName());
    }
    {
        SCOPED_TRACE("new folder ~");
        const juce::File empty = juce::File::createTempFile("tilde");
        ASSERT_TRUE(empty.createDirectory());
        bool named = false;
        WhenModal driver(
            [&](juce::Component& modal) {
                if (auto* alert = WhenModal::alertWindow()) {
                    if (auto* name = alert->getTextEditor("Folder Name"); name != nullptr && !named) {
                        name->setText("~");
                        named = true;
                        if (auto* create = WhenModal::findButton(*alert, "Create Folder"))
                            create->triggerClick();
                    }
                    return false;
                }
                juce::FileBrowserComponent* browser = cd::frontBrowser(modal);
                if (browser == nullptr || cd::readList(*browser) == nullptr)
                    return false;
                if (named)
                    return WhenModal::pressKey(modal, juce::KeyPress(juce::KeyPress::escapeKey));
                if (auto* button = cd::findButton(*modal.getTopLevelComponent(), "New Folder"))
                    button->triggerClick();
                return false;
            },
            10, 3000);
        EXPECT_EQ(Dialogs::get().chooseFile(cd::projectRequest(empty, FileRequest::Kind::save)), juce::File());
        EXPECT_TRUE(named);
        EXPECT_TRUE(listedFile(empty, "~").isDirectory());
        empty.deleteRecursively();
    }
    folder.deleteRecursively();
}
