#include "ui/FileChooserBox.h"

#include "ui/ExternalText.h"
#include "ui/ModalLoop.h"
#include "ui/NamedFile.h"
#include "ui/RegularFileFilter.h"
#include "ui/SaveFileExtension.h"

#include <optional>

namespace FileChooserBox {

namespace {

int browserFlags(const FileRequest& request)
{
    switch (request.kind)
    {
        case FileRequest::Kind::open:
            return juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
        case FileRequest::Kind::save:
            return juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                 | (request.warnAboutOverwriting ? juce::FileBrowserComponent::warnAboutOverwriting : 0);
        case FileRequest::Kind::folder:
            return juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories;
    }
    return 0;
}

juce::TextEditor* filenameBox(juce::FileBrowserComponent& browser)
{
    for (juce::Component* child : browser.getChildren())
        if (auto* editor = dynamic_cast<juce::TextEditor*>(child))
            return editor;
    return nullptr;
}

// The extensions of the request's patterns ("*.zeqc;*.zeq" gives ".zeqc",
// ".zeq"), in their order; patterns that are not "*.<extension>" give none.
juce::StringArray patternExtensions(const juce::String& pattern)
{
    juce::StringArray extensions;
    for (const juce::String& item : juce::StringArray::fromTokens(pattern, ";,", "\"'")) {
        const juce::String extension = item.trim().fromFirstOccurrenceOf("*", false, false);
        if (item.trim().startsWith("*.") && extension.length() > 1 && !extension.containsAnyOf("*?"))
            extensions.add(extension);
    }
    return extensions;
}

// The file to open for a file named in the name box: that file when the
// list would show it; else, for a name without one of the request's
// extensions, that name with the first extension whose file the list would
// show (as a save would have named it); else that file when it is some
// other regular file (the "Open" button takes it as well). None otherwise.
std::optional<juce::File> fileToOpen(const juce::File& named, const juce::FileFilter& filter,
                                     const juce::String& pattern)
{
    if (filter.isFileSuitable(named))
        return named;
    for (const juce::String& extension : patternExtensions(pattern))
        if (!endsInExtension(named, extension))
            if (const juce::File withExtension = siblingNamed(named, named.getFileName() + extension);
                filter.isFileSuitable(withExtension))
                return withExtension;
    if (RegularFileFilter::isRegularFile(named))
        return named;
    return std::nullopt;
}

// Says that Return found nothing to take; the name box keeps its text.
void sayMissing(const juce::String& what, const juce::File& file)
{
    AlertRequest request;
    request.icon = juce::MessageBoxIconType::WarningIcon;
    request.title = what + " not found";
    request.message = "There's no " + what.toLowerCase() + " called: " + externalText(file.getFullPathName());
    request.buttons = { { "OK", 1, juce::KeyPress(juce::KeyPress::returnKey) } };
    Dialogs::get().alert(request);
}

// Takes the file as a double click on its row would: the box opens it, or
// asks before saving over it.
void take(juce::FileBrowserComponent& browser, const juce::File& file)
{
    browser.setRoot(file.getParentDirectory());
    browser.setFileName(file.getFileName());
    browser.fileDoubleClicked(file);
}

// Return in the name box, for files: the text names a file as the browser
// reads it (a name as it stands, in the folder shown; a text with a
// separator as a path). A folder is opened, as the browser does. Opening
// takes the file it names at once, or with the request's extension, or says
// there is none; saving takes it at once when its folder exists, and says
// so when it does not.
void answerReturn(juce::FileBrowserComponent& browser, const juce::FileFilter& filter, const FileRequest& request)
{
    juce::TextEditor* box = filenameBox(browser);
    if (box == nullptr)
        return;
    box->onReturnKey = [&browser, &filter, box, request, own = box->onReturnKey] {
        const juce::File named = browser.getSelectedFile(0);
        if (box->getText().isEmpty() || RegularFileFilter::isFolder(named)) {
            if (own)
                own();
            return;
        }
        if (request.kind == FileRequest::Kind::save) {
            if (RegularFileFilter::isFolder(named.getParentDirectory()))
                take(browser, named);
            else
                sayMissing("Folder", named.getParentDirectory());
            return;
        }
        if (const auto file = fileToOpen(named, filter, request.pattern))
            take(browser, *file);
        else
            sayMissing("File", named);
    };
}

} // namespace

juce::File run(const FileRequest& request)
{
    const int flags = browserFlags(request);
    const bool folders = request.kind == FileRequest::Kind::folder;
    RegularFileFilter filter(request.pattern, !folders);
    juce::FileBrowserComponent browser(flags, request.start, &filter, nullptr);
    // The browser lists every folder the toolkit's listing believes is one,
    // sockets among them: the list asks this filter itself.
    juce::DirectoryContentsDisplayComponent* list = browser.getDisplayComponent();
    if (list != nullptr) {
        list->directoryContentsList.setFileFilter(&filter);
        browser.refresh(); // what the browser's own filter let in is listed again
    }
    // The list lies on the box's own background.
    if (auto* listBox = dynamic_cast<juce::ListBox*>(list))
        listBox->setColour(juce::ListBox::backgroundColourId, browser.findColour(juce::AlertWindow::backgroundColourId));
    if (!folders)
        answerReturn(browser, filter, request);
    if (juce::TextEditor* name = filenameBox(browser)) {
        // Every chooser starts with the cursor in the name box (see below):
        // a name or path typed at once is taken.
        name->setExplicitFocusOrder(1);
        // The name box keeps Escape from the box's "Cancel": it cancels here too.
        name->onEscapeKey = [&browser] {
            if (juce::Component* box = browser.getTopLevelComponent(); box != nullptr && box->isCurrentlyModal(false))
                box->exitModalState(0);
        };
    }

    juce::FileChooserDialogBox box(request.title, {}, browser,
                                   (flags & juce::FileBrowserComponent::warnAboutOverwriting) != 0,
                                   browser.findColour(juce::AlertWindow::backgroundColourId), nullptr);
    box.centreWithDefaultSize(nullptr);
    // A window takes the keyboard focus itself when it opens; without it,
    // the focus goes to the first in focus order: the name box.
    box.setWantsKeyboardFocus(false);
    const bool chosen = ModalLoop::run(box) != 0;
    box.setVisible(false);
    return chosen ? browser.getSelectedFile(0) : juce::File();
}

} // namespace FileChooserBox
