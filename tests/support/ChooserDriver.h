// Drives the programs' real file chooser (the toolkit's browser in its box)
// as a user does: the browser of the box in front, its list once the folder
// is read, the row of a file, a mouse click on that row through the box's
// window, a press of the box's action button; and a row's image, to compare
// what two rows show. Real choosers can stand in a program's scripted boxes.
#pragma once

#include "support/Screens.h"
#include "ui/Dialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace chooserdriver {

// For its lifetime, file choosers are the programs' real ones, and every
// other box and menu goes to `answers` (scripted dialogs), installed again at
// its end.
class RealChoosers final : public Dialogs
{
public:
    explicit RealChoosers(Dialogs& others) : answers(others)
    {
        Dialogs::set(nullptr);
        real = &Dialogs::get();
        Dialogs::set(this);
    }
    ~RealChoosers() override { Dialogs::set(&answers); }

    int alert(const AlertRequest& request) override { return answers.alert(request); }
    juce::File chooseFile(const FileRequest& request) override { return real->chooseFile(request); }
    int showMenu(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options) override
    {
        return answers.showMenu(menu, options);
    }
    void showMenuAsync(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                       std::function<void(int)> callback) override
    {
        answers.showMenuAsync(menu, options, std::move(callback));
    }

private:
    Dialogs& answers;
    Dialogs* real = nullptr;
};

// A folder of projects, removed at its end: two of the choosers' type
// ("alpha.zeqc" holding "a", "beta.zeqc" holding "b"), a text file
// ("notes.txt"), and a subfolder "rooms" with a project of its own
// ("gamma.zeqc").
struct ProjectFolder
{
    ProjectFolder()
    {
        folder.createDirectory();
        folder.getChildFile("alpha.zeqc").replaceWithText("a");
        folder.getChildFile("beta.zeqc").replaceWithText("b");
        folder.getChildFile("notes.txt").replaceWithText("n");
        folder.getChildFile("rooms").createDirectory();
        folder.getChildFile("rooms/gamma.zeqc").replaceWithText("g");
    }
    ~ProjectFolder() { folder.deleteRecursively(); }

    // The path of a file in it, spelt out.
    juce::String path(const char* relative) const { return folder.getFullPathName() + "/" + relative; }

    juce::File folder = juce::File::createTempFile("chooser");
};

// A chooser of measurement projects ("*.zeqc") in the folder, opening or saving.
inline FileRequest projectRequest(const juce::File& folder, FileRequest::Kind kind)
{
    FileRequest request;
    request.title = kind == FileRequest::Kind::open ? "Please select measurement data..." : "Save measurement data as...";
    request.start = folder;
    request.pattern = "*.zeqc";
    request.kind = kind;
    return request;
}

// The browser of the chooser box in front; null while none shows.
inline juce::FileBrowserComponent* frontBrowser(juce::Component& modal)
{
    auto* box = dynamic_cast<juce::FileChooserDialogBox*>(modal.getTopLevelComponent());
    if (box == nullptr || !box->isShowing())
        return nullptr;
    std::function<juce::FileBrowserComponent*(juce::Component&)> find = [&](juce::Component& c) {
        if (auto* b = dynamic_cast<juce::FileBrowserComponent*>(&c))
            return b;
        for (juce::Component* child : c.getChildren())
            if (auto* b = find(*child))
                return b;
        return static_cast<juce::FileBrowserComponent*>(nullptr);
    };
    return find(*box);
}

// The browser's list once its folder has been read; null before.
inline juce::FileListComponent* readList(juce::FileBrowserComponent& browser)
{
    auto* list = dynamic_cast<juce::FileListComponent*>(browser.getDisplayComponent());
    return list != nullptr && !list->directoryContentsList.isStillLoading() ? list : nullptr;
}

// The list's row of the file (Files compare by their bytes); -1 when not listed.
inline int rowOf(juce::FileListComponent& list, const juce::File& file)
{
    for (int i = 0; i < list.directoryContentsList.getNumFiles(); ++i)
        if (list.directoryContentsList.getFile(i) == file)
            return i;
    return -1;
}

// The list's row whose entry has that name, as the folder holds it (what a
// user reads on the row); -1 when not listed.
inline int rowNamed(juce::FileListComponent& list, const juce::String& name)
{
    juce::DirectoryContentsList::FileInfo info;
    for (int i = 0; i < list.directoryContentsList.getNumFiles(); ++i)
        if (list.directoryContentsList.getFileInfo(i, info) && info.filename == name)
            return i;
    return -1;
}

// The browser's file-name box; null when it has none.
inline juce::TextEditor* nameBox(juce::FileBrowserComponent& browser)
{
    for (juce::Component* child : browser.getChildren())
        if (auto* editor = dynamic_cast<juce::TextEditor*>(child))
            return editor;
    return nullptr;
}

// Types the text key by key into the window, as the keyboard sends it to
// whatever has the focus; false when the window has no peer.
inline bool typeKeys(juce::Component& window, const juce::String& text)
{
    juce::ComponentPeer* peer = window.getPeer();
    if (peer == nullptr)
        return false;
    for (const juce::juce_wchar c : text)
        peer->handleKeyPress(juce::KeyPress((int)c, juce::ModifierKeys(), c));
    return true;
}

// What the row shows, drawn as the list draws it.
inline juce::Image rowImage(juce::FileListComponent& list, int row)
{
    list.scrollToEnsureRowIsOnscreen(row);
    return list.createComponentSnapshot(list.getRowPosition(row, true), true, 1.0f);
}

// Whether two images are the same, pixel for pixel.
inline bool samePixels(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

// Clicks the middle of the row with the mouse `clicks` times in quick
// succession, through the box's window. The clicks of one call are 1 ms
// apart, those of two calls a second: one call is a single or a double
// click, never two calls.
inline bool clickRow(juce::FileListComponent& list, int row, int clicks = 1)
{
    juce::Component* top = list.getTopLevelComponent();
    juce::ComponentPeer* peer = top != nullptr ? top->getPeer() : nullptr;
    if (peer == nullptr || row < 0)
        return false;
    list.scrollToEnsureRowIsOnscreen(row);
    const auto at = top->getLocalPoint(&list, list.getRowPosition(row, true).getCentre()).toFloat();
    static juce::int64 time = juce::Time::currentTimeMillis();
    time += 1000;
    for (int click = 0; click < clicks; ++click)
        for (const auto& buttons : {juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys()})
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, buttons,
                                   juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                   ++time);
    return true;
}

// Saves a picture of the chooser box in front (build/screens/<name>.png).
inline void saveScreen(juce::Component& modal, const juce::String& name)
{
    juce::Component* box = modal.getTopLevelComponent();
    screens::save(box->createComponentSnapshot(box->getLocalBounds(), true, 1.0f), name);
}

// The button with that text anywhere in the component; null when none.
inline juce::Button* findButton(juce::Component& component, const juce::String& text)
{
    for (juce::Component* child : component.getChildren()) {
        if (auto* b = dynamic_cast<juce::TextButton*>(child); b != nullptr && b->getButtonText() == text)
            return b;
        if (auto* b = findButton(*child, text))
            return b;
    }
    return nullptr;
}

// Presses the box's button of the browser's action ("Open", "Save") when it
// is enabled; false when it is not there or not enabled.
inline bool pressAction(juce::FileBrowserComponent& browser)
{
    juce::Component* top = browser.getTopLevelComponent();
    juce::Button* button = top != nullptr ? findButton(*top, browser.getActionVerb()) : nullptr;
    if (button == nullptr || !button->isEnabled())
        return false;
    button->triggerClick();
    return true;
}

// What a chooser step did.
struct Choice
{
    bool clicked = false, pressed = false;
};

// A WhenModal step that chooses the file in the chooser box in front as a
// user does: once the list of its folder is read and holds a row of its
// name, `look` (when given) sees the list first; then that row is clicked,
// and once the box names the file the box's action button is pressed, which
// ends the step. A click that the list took while it was being refilled (a
// loaded machine reads the folder late, and the browser reads it again when
// the program comes to the front) chose nothing: the row is clicked again,
// as a user would.
inline std::function<bool(juce::Component&)> choose(
    const juce::File& file, Choice& choice,
    std::function<void(juce::FileListComponent& list, juce::Component& modal)> look = {})
{
    return [file, &choice, look](juce::Component& modal) {
        juce::FileBrowserComponent* browser = frontBrowser(modal);
        juce::FileListComponent* list = browser != nullptr ? readList(*browser) : nullptr;
        if (list == nullptr || choice.pressed)
            return false;
        if (!choice.clicked) {
            const int row = list->directoryContentsList.getDirectory() == file.getParentDirectory()
                                ? rowNamed(*list, file.getFileName())
                                : -1;
            if (row < 0)
                return false;
            if (look)
                look(*list, modal);
            choice.clicked = clickRow(*list, row);
            return false;
        }
        choice.pressed = browser->getSelectedFile(0) == file && pressAction(*browser);
        if (!choice.pressed)
            choice.clicked = false;
        return choice.pressed;
    };
}

} // namespace chooserdriver
