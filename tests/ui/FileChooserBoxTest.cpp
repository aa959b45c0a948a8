// The programs' file chooser from the keyboard: Return in the name box takes
// the file named there at once (a name, a name without the type's extension,
// a full path), or says that there is no such file or folder; every chooser
// opens with the cursor in the name box, so a name typed at once is taken;
// Escape in the name box cancels. Before, a name without its extension and
// Return did nothing without a word, a full path to a file to save only
// changed the folder, the keys typed into a new chooser went elsewhere, and
// the name box kept Escape from "Cancel".
#include "support/ChooserDriver.h"
#include "support/ScriptedDialogs.h"
#include "support/WhenModal.h"
#include "ui/Dialogs.h"
#include "default_look.h"

#include <gtest/gtest.h>

namespace
{
namespace cd = chooserdriver;

// What one chooser saw while it was driven.
struct Seen
{
    bool typed = false, escaped = false;
    juce::StringArray windows; // the title of each of the toolkit's own boxes in front of it
    juce::Component::SafePointer<juce::AlertWindow> answered;
};

// Types `text` into the name box of the chooser in front once its folder is
// read, and Return; answers each of the toolkit's boxes in front of it with
// Return (its first button, "Overwrite"); presses Escape in the name box
// when the chooser is still there after a box of the seam. With `focusName` the name box is
// given the focus first, as a click into it would; without, the keys go
// where the chooser put the focus.
WhenModal::Step typeAndReturn(const juce::String& text, Seen& seen, const ScriptedDialogs& dialogs,
                              bool focusName = true)
{
    const size_t asked = dialogs.requests().size();
    return [text, &seen, &dialogs, asked, focusName](juce::Component& modal) {
        if (auto* box = WhenModal::alertWindow()) {
            if (box != seen.answered) {
                seen.answered = box;
                seen.windows.add(box->getName());
                WhenModal::pressKey(modal, juce::KeyPress(juce::KeyPress::returnKey));
            }
            return false;
        }
        juce::FileBrowserComponent* browser = cd::frontBrowser(modal);
        if (browser == nullptr || cd::readList(*browser) == nullptr)
            return false;
        if (seen.typed) {
            if (dialogs.requests().size() > asked && !seen.escaped)
                seen.escaped = WhenModal::pressKey(modal, juce::KeyPress(juce::KeyPress::escapeKey));
            return false; // Escape in the name box cancels, or the rounds run out
        }
        juce::TextEditor* name = cd::nameBox(*browser);
        if (name == nullptr)
            return false;
        if (focusName)
            name->grabKeyboardFocus();
        seen.typed = cd::typeKeys(modal, text) && WhenModal::pressKey(modal, juce::KeyPress(juce::KeyPress::returnKey));
        return false; // the chooser closes, shows a box, or the rounds run out
    };
}

} // namespace

TEST(FileChooserBox, ReturnTakesTheFileNamedAtOnceOrSaysThereIsNone)
{
    cd::ProjectFolder dir;
    DefaultLook lf(CORVASTICLookAndFeel::Variant::roomwright);
    using Kind = FileRequest::Kind;
    struct Case
    {
        Kind kind;
        juce::String typed;
        juce::String chosen; // the path chosen; empty when cancelled
        juce::String box;    // the title of the box shown, if any
        juce::String said;   // and its message
    };
    const Case cases[] = {
        {Kind::open, "beta", dir.path("beta.zeqc")}, // the type's extension added
        {Kind::open, "beta.zeqc", dir.path("beta.zeqc")},
        {Kind::open, dir.path("beta"), dir.path("beta.zeqc")},
        {Kind::open, dir.path("rooms/gamma.zeqc"), dir.path("rooms/gamma.zeqc")},
        {Kind::open, "rooms/gamma", dir.path("rooms/gamma.zeqc")},
        {Kind::open, "notes.txt", dir.path("notes.txt")}, // as "Open" takes it
        {Kind::open, "delta", {}, "File not found", "There's no file called: " + dir.path("delta")},
        {Kind::open, dir.path("nowhere/beta"), {}, "File not found",
         "There's no file called: " + dir.path("nowhere/beta")},
        {Kind::save, "fresh", dir.path("fresh")},
        {Kind::save, dir.path("rooms/fresh"), dir.path("rooms/fresh")},
        {Kind::save, dir.path("alpha.zeqc"), dir.path("alpha.zeqc"), "File already exists"}, // the toolkit's own box
        {Kind::save, dir.path("nowhere/fresh"), {}, "Folder not found",
         "There's no folder called: " + dir.path("nowhere")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.kind == Kind::open ? "open " : "save ") + c.typed);
        ScriptedDialogs dialogs;
        cd::RealChoosers choosers(dialogs);
        if (c.said.isNotEmpty())
            dialogs.expectAlert(c.box, 1);
        Seen seen;
        WhenModal driver(typeAndReturn(c.typed, seen, dialogs), 10, 3000);
        const juce::File chosen = Dialogs::get().chooseFile(cd::projectRequest(dir.folder, c.kind));
        EXPECT_TRUE(seen.typed);
        EXPECT_FALSE(driver.gaveUp()) << "Return took the file, or Escape cancelled after the box";
        EXPECT_EQ(seen.escaped, c.said.isNotEmpty());
        EXPECT_EQ(chosen.getFullPathName(), c.chosen);
        EXPECT_EQ(dialogs.requests().size(), c.said.isEmpty() ? 0u : 1u);
        if (c.said.isNotEmpty())
            EXPECT_EQ(dialogs.last().message, c.said);
        EXPECT_EQ(seen.windows.joinIntoString(", "), c.said.isEmpty() ? c.box : juce::String());
    }
    EXPECT_EQ(dir.folder.getChildFile("alpha.zeqc").loadFileAsString(), "a"); // choosing writes nothing
}

// Every chooser opens with the cursor in the name box: what is typed at once
// goes there, and Return opens or saves what it names (a folder chooser is
// left with Escape). Before, an open or folder chooser took no typing until
// the name box was clicked.
TEST(FileChooserBox, EveryChooserOpensWithTheCursorInTheNameBox)
{
    cd::ProjectFolder dir;
    ScriptedDialogs dialogs;
    cd::RealChoosers choosers(dialogs);
    using Kind = FileRequest::Kind;
    struct Case
    {
        Kind kind;
        const char* name;
        juce::String typed;
        juce::String chosen; // empty: left with Escape
    };
    const Case cases[] = {
        {Kind::open, "open", "beta", dir.path("beta.zeqc")},
        {Kind::save, "save", "fresh", dir.path("fresh")},
        {Kind::folder, "folder", "rooms", {}},
    };
    for (const Look& look : looks)
        for (const Case& c : cases) {
            SCOPED_TRACE(juce::String(c.name) + ", " + look.name);
            DefaultLook lf(look.variant);
            bool typed = false, nameFocused = false;
            juce::String inNameBox;
            WhenModal driver(
                [&](juce::Component& modal) {
                    juce::FileBrowserComponent* browser = cd::frontBrowser(modal);
                    juce::TextEditor* name = browser != nullptr && cd::readList(*browser) != nullptr
                                                 ? cd::nameBox(*browser)
                                                 : nullptr;
                    if (name == nullptr)
                        return false;
                    if (!typed) {
                        nameFocused = name->hasKeyboardFocus(false);
                        cd::saveScreen(modal, juce::String("chooser-") + c.name + "-opened-" + look.name);
                        // Where the keys go, without a click first.
                        typed = cd::typeKeys(modal, c.typed);
                        inNameBox = name->getText();
                        return false;
                    }
                    return WhenModal::pressKey(modal, juce::KeyPress(c.chosen.isEmpty() ? juce::KeyPress::escapeKey
                                                                                        : juce::KeyPress::returnKey));
                },
                10, 3000);
            const juce::File chosen = Dialogs::get().chooseFile(cd::projectRequest(dir.folder, c.kind));
            EXPECT_TRUE(driver.done());
            EXPECT_TRUE(nameFocused);
            EXPECT_EQ(inNameBox, c.typed);
            EXPECT_EQ(chosen.getFullPathName(), c.chosen);
            EXPECT_TRUE(dialogs.requests().empty());
        }
}
