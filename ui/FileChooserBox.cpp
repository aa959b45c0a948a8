#include "ui/FileChooserBox.h"

#include "ui/ModalLoop.h"
#include "ui/RegularFileFilter.h"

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

// Return in the name box: a typed path to a file the filter takes is taken
// as a double click would take it; anything else as the browser does.
void takeTypedPaths(juce::FileBrowserComponent& browser, const juce::FileFilter& filter)
{
    juce::TextEditor* box = filenameBox(browser);
    if (box == nullptr)
        return;
    box->onReturnKey = [&browser, &filter, box, own = box->onReturnKey] {
        const juce::String typed = box->getText().trim();
        if (typed.containsChar(juce::File::getSeparatorChar())) {
            const juce::File file = browser.getRoot().getChildFile(typed);
            if (filter.isFileSuitable(file)) {
                browser.setRoot(file.getParentDirectory());
                browser.setFileName(file.getFileName());
                browser.fileDoubleClicked(file);
                return;
            }
        }
        if (own)
            own();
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
    takeTypedPaths(browser, filter);

    juce::FileChooserDialogBox box(request.title, {}, browser,
                                   (flags & juce::FileBrowserComponent::warnAboutOverwriting) != 0,
                                   browser.findColour(juce::AlertWindow::backgroundColourId), nullptr);
    box.centreWithDefaultSize(nullptr);
    const bool chosen = ModalLoop::run(box) != 0;
    box.setVisible(false);
    return chosen ? browser.getSelectedFile(0) : juce::File();
}

} // namespace FileChooserBox
